// The library's covers keep inside their rounded corners, in the signed-in
// shell against the fake server with its demo covers, rendered offscreen
// (the software scene graph the app uses without a GPU): after the list is
// dragged to rows that were not built before, every cover on screen, and
// every placeholder of a track without one (whose disc glyph overhangs the
// lower right corner), shows the surface behind it outside the rounded
// corner, in the all-tracks rows and tiles and the album page's header.

#include "features/player/application/player_controller.h"
#include "features/tracks/presentation/tracks_page_controller.h"
#include "l10n/app_localizations.h"
#include "library/domain/track.h"
#include "support/demo_library.h"
#include "support/fake_demo_media_routes.h"
#include "support/fake_discovery_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQmlProperty>
#include <QUrl>

using namespace moravine;
using namespace moravine::test;

namespace {

constexpr int kTimeout = 30000;

int pixelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

struct Artwork {
    QQuickItem *item;
    bool picture;  // the cover shows, not the placeholder
};

// The items named `name` in the visual tree under `from` (list delegates
// are not the object children of their view).
void collectNamed(QQuickItem *from, const QString &name, QList<QQuickItem *> &out) {
    if (from->objectName() == name) out.append(from);
    for (QQuickItem *child : from->childItems()) collectNamed(child, name, out);
}

// Every library cover on screen, with whether it shows its picture.
QList<Artwork> artworksShown(RouterScene &scene) {
    QList<Artwork> out;
    QList<QQuickItem *> placeholders;
    collectNamed(scene.window().contentItem(), QStringLiteral("library-artwork-placeholder"), placeholders);
    for (QQuickItem *placeholder : std::as_const(placeholders)) {
        QQuickItem *artwork = placeholder->parentItem() ? placeholder->parentItem()->parentItem() : nullptr;
        if (!artwork || !RouterScene::effectivelyVisible(artwork) || artwork->width() < 30) continue;
        const QRectF box = artwork->mapRectToScene(QRectF(0, 0, artwork->width(), artwork->height()));
        // Whole on screen: inside the window and inside every clipping view
        // it lies in (a list's rows scrolled under the page's chrome are not).
        QRectF room(0, 0, scene.window().width(), scene.window().height());
        for (QQuickItem *up = artwork->parentItem(); up; up = up->parentItem())
            if (up->clip()) room &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
        if (!room.contains(box.adjusted(-6, -6, 6, 6))) continue;
        out.append({artwork, !placeholder->isVisible()});
    }
    return out;
}

}  // namespace

class LibraryArtworkCornersTest : public QObject {
    Q_OBJECT

    std::shared_ptr<DemoLibrary> _library;
    std::shared_ptr<PlayerController> _player;

    bool prepare(RouterScene &scene) {
        _library = registerDemoLibraryRoutes(scene.server(), 400);
        registerDemoMediaRoutes(scene.server(), _library);
        _player = bindScriptedPlayer(scene);
        return scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"));
    }

    // Drags the view up by `dy` in slow steps, as a finger would.
    static void drag(RouterScene &scene, QQuickItem *view, int dy) {
        const QPoint from = centerOf(view) + QPoint(0, 150);
        QTest::mousePress(&scene.window(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 20; ++step) QTest::mouseMove(&scene.window(), from - QPoint(0, dy * step / 20), 20);
        QTest::qWait(150);
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, from - QPoint(0, dy), 20);
    }

    // Outside the rounded corner (2 px in from the top left, 3 px in from
    // the bottom right) the surface behind the cover shows: the colour just
    // beside it. A picture also shows something else in its middle.
    static void verifyCorners(RouterScene &scene, const QList<Artwork> &artworks, const QString &where) {
        const QImage shot = scene.grab();
        QVERIFY(!shot.isNull());
        const qreal ratio = shot.devicePixelRatio();
        const auto at = [&](QPointF p) { return shot.pixel(qRound(p.x() * ratio), qRound(p.y() * ratio)); };
        int pictures = 0, placeholders = 0;
        for (const Artwork &artwork : artworks) {
            const QRectF box = artwork.item->mapRectToScene(QRectF(0, 0, artwork.item->width(), artwork.item->height()));
            const qreal radius = QQmlProperty::read(artwork.item, "cornerRadius").toReal();
            QVERIFY(radius >= 8);
            const QRgb besideLeft = at(box.topLeft() + QPointF(-3, 2));
            const QRgb topLeft = at(box.topLeft() + QPointF(2, 2));
            const QRgb bottomRight = at(box.bottomRight() + QPointF(-3, -3));
            const QRgb besideRight = at(box.bottomRight() + QPointF(3, -3));
            const QString report = QStringLiteral("%1: %2 at %3,%4 (radius %5): corner %6 beside %7, corner %8 beside %9")
                                       .arg(where, artwork.picture ? QStringLiteral("cover") : QStringLiteral("placeholder"))
                                       .arg(box.x()).arg(box.y()).arg(radius)
                                       .arg(QColor(topLeft).name(), QColor(besideLeft).name(), QColor(bottomRight).name(),
                                            QColor(besideRight).name());
            if (artwork.picture) {
                ++pictures;
                QVERIFY2(pixelDistance(at(box.center()), besideLeft) > 12, qPrintable(report));
                QVERIFY2(pixelDistance(topLeft, besideLeft) <= 12, qPrintable(report));
            } else {
                ++placeholders;
            }
            QVERIFY2(pixelDistance(bottomRight, besideRight) <= 12, qPrintable(report));
        }
        QVERIFY2(pictures > 0, qPrintable(where));
        Q_UNUSED(placeholders);
    }

    // Waits until every cover on screen has settled: its picture decoded,
    // or its placeholder kept for a track without one.
    static QList<Artwork> settledArtworks(RouterScene &scene, int expectPictures) {
        QList<Artwork> artworks;
        (void)QTest::qWaitFor([&] {
            artworks = artworksShown(scene);
            int pictures = 0;
            for (const Artwork &a : artworks) pictures += a.picture ? 1 : 0;
            return pictures >= expectPictures;
        }, kTimeout);
        scene.settle(300);
        return artworksShown(scene);
    }

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _library.reset();
    }

    void coversKeepInsideTheirCorners_data() {
        QTest::addColumn<QString>("style");
        QTest::newRow("detailed rows") << "detailed";
        QTest::newRow("grid tiles") << "grid";
    }
    void coversKeepInsideTheirCorners() {
        QFETCH(QString, style);
        RouterScene scene;
        QVERIFY(prepare(scene));
        QVERIFY(scene.show(1100, 800));
        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("all-tracks-view")), kTimeout);
        auto *controller = qobject_cast<TracksPageController *>(
            QQmlProperty::read(shown(scene, QStringLiteral("tracks-page")), "controller").value<QObject *>());
        QVERIFY(controller);
        controller->setViewStyle(style);
        QTRY_VERIFY_WITH_TIMEOUT(controller->allTracks()->count() == 100, kTimeout);
        scene.settle(500);
        QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
        QVERIFY(view);
        // Rows built by the drag, not the first ones.
        drag(scene, view, 420);
        QTRY_VERIFY_WITH_TIMEOUT(!QQmlProperty::read(view, "moving").toBool(), kTimeout);
        const QList<Artwork> artworks = settledArtworks(scene, 3);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/library_artwork_corners_%1.png").arg(style)));
        QVERIFY(artworks.size() >= 4);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/library_artwork_corners_%1.png").arg(style)));
        verifyCorners(scene, artworks, style);
    }

    // The album page's header cover and its rows.
    void albumHeaderKeepsInsideItsCorners() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        int index = 0;
        while (!hasDemoArtwork(index)) ++index;
        const Track track = Track::fromJson(_library->track(index));
        QVERIFY(scene.show(1100, 800));
        scene.router().go(QStringLiteral("/albums/") + QString::fromLatin1(QUrl::toPercentEncoding(track.album.value_or(QString()))));
        const QList<Artwork> artworks = settledArtworks(scene, 1);
        bool header = false;
        for (const Artwork &a : artworks) header = header || (a.item->width() >= 150 && a.picture);
        QVERIFY(header);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/library_artwork_corners_album.png")));
        verifyCorners(scene, artworks, QStringLiteral("album"));
    }

    // The discovery page's posters are taller than wide: their covers keep
    // the rounded corners of the box, not of a square cut into it.
    void discoveryPostersKeepInsideTheirCorners() {
        RouterScene scene;
        QVERIFY(prepare(scene));
        QJsonArray withCovers;
        for (int index = 0; withCovers.size() < 4; ++index)
            if (hasDemoArtwork(index)) withCovers.append(_library->track(index));
        registerDiscoveryRoutes(scene.server())->discoveryBody = QJsonObject{{"guess_you_like", withCovers}};
        QVERIFY(scene.show(1100, 900));
        scene.router().go(QStringLiteral("/discover"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(scene, QStringLiteral("discover-poster-madeForYou-0")), kTimeout);
        // The rail's list clips at the posters' own top, so they are taken
        // by name rather than as whole-on-screen covers.
        QList<Artwork> posters;
        (void)QTest::qWaitFor([&] {
            posters.clear();
            for (int index = 0; index < 4; ++index) {
                QQuickItem *poster = shown(scene, QStringLiteral("discover-poster-madeForYou-%1").arg(index));
                auto *placeholder = poster ? poster->findChild<QQuickItem *>(QStringLiteral("library-artwork-placeholder")) : nullptr;
                if (placeholder && !placeholder->isVisible())
                    posters.append({placeholder->parentItem()->parentItem(), true});
            }
            return posters.size() == 4;
        }, kTimeout);
        scene.settle(300);
        for (const Artwork &a : std::as_const(posters)) QVERIFY(a.item->height() > a.item->width() + 20);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/library_artwork_corners_posters.png")));
        QVERIFY2(posters.size() >= 4, qPrintable(QString::number(posters.size())));
        verifyCorners(scene, posters, QStringLiteral("posters"));
    }
};

MORAVINE_TEST_MAIN(LibraryArtworkCornersTest)
#include "tst_library_artwork_corners.moc"
