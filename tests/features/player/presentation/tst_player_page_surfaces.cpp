// What the full player page shows around its layouts, in the signed-in shell
// with real playback (libmpv, ao=null) against the fake server: the
// backdrop's cover follows the track and is empty when the new track's
// cover cannot be had (never the cover before), the collections sheet's
// surface colour, and how long the page's short messages stay.

#include "core/media/media_engine.h"
#include "features/player/application/player_controller.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/player_scene_test.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

class PlayerPageSurfacesTest : public PlayerSceneTest {
    Q_OBJECT

    QColor themeColour(const char *name) {
        QQmlComponent component(qmlEngine(_scene->root()));
        component.setData(QByteArray("import QtQuick\nimport Moravine\nQtObject { property color value: Theme.") + name + " }",
                          QUrl());
        std::unique_ptr<QObject> probe(component.create(qmlContext(_scene->root())));
        return probe ? probe->property("value").value<QColor>() : QColor();
    }

    // The picture the backdrop draws ("" for none) and whether it shows.
    static QString backdropShown(QQuickItem *backdrop) {
        auto *image = backdrop->findChild<QQuickItem *>(QStringLiteral("backdrop-artwork-image"));
        if (!image || !RouterScene::effectivelyVisible(image)) return {};
        return QQmlProperty::read(image, "source").toString();
    }

private slots:
    void initTestCase() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        MediaEngine::ensureInitialized();
    }

    void init() {
        prepareScene(5);
        auto collections = registerCollectionRoutes(_scene->server());
        collections->of().favorites = {DemoLibrary::trackId(6)};
        QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
    }

    void cleanup() { _scene.reset(); }

    // The first track's cover shows behind the page; the next track's
    // cover cannot be had (the server has none, answers with an error, or
    // sends bytes that are no picture): the backdrop is then empty.
    void backdropEmptiesWhenTheNextCoverFails_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not found") << 404 << QByteArray();
        QTest::newRow("server error") << 500 << QByteArray("boom");
        QTest::newRow("undecodable") << 200 << QByteArray("this is not a picture at all");
    }
    void backdropEmptiesWhenTheNextCoverFails() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const QString first = _queue.at(1);
        _scene->server().route("GET", QStringLiteral("/api/v1/tracks/:id/artwork"), [=](const RecordedRequest &request) {
            if (request.param(QStringLiteral("id")) == first)
                return HttpResponse::bytes(solidPng(QColor::fromHsv(coverHue(first), 200, 200)), "image/png");
            if (status == 200) return HttpResponse::bytes(body, "image/png");
            return body.isEmpty() ? HttpResponse::empty(status) : HttpResponse::text(QString::fromLatin1(body), status);
        });
        openPlayer(1400, 900);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        QQuickItem *backdrop = nullptr;
        QTRY_VERIFY((backdrop = visible(QStringLiteral("backdrop-artwork"))));
        QTRY_VERIFY_WITH_TIMEOUT(!backdropShown(backdrop).isEmpty(), 15000);
        const QString firstPicture = backdropShown(backdrop);

        QVERIFY(click(visible(QStringLiteral("player-next"))));
        QTRY_VERIFY_WITH_TIMEOUT(player()->state().currentTrack && player()->state().currentTrack->id != first, 15000);
        const QString second = player()->state().currentTrack->id;
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(backdrop, "sourceKey").toString().contains(second), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            _scene->server().requestCount(QStringLiteral("/api/v1/tracks/%1/artwork").arg(second)) > 0, 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(backdropShown(backdrop).isEmpty(),
                                  qPrintable(QStringLiteral("still shows ") + backdropShown(backdrop)), 15000);
        QVERIFY(firstPicture != backdropShown(backdrop));
        save(QStringLiteral("player_page_backdrop_without_cover.png"));
    }

    // The collections sheet lies on the theme's high surface-container
    // colour.
    void collectionsSheetSurface() {
        openPlayer(390, 844);
        QTRY_VERIFY(visible(QStringLiteral("player-collections")));
        QVERIFY(click(visible(QStringLiteral("player-collections"))));
        QQuickItem *sheet = nullptr;
        QTRY_VERIFY((sheet = visible(QStringLiteral("collections-favorites-card"))));
        QQuickItem *surface = visible(QStringLiteral("player-bottom-sheet-surface"));
        QVERIFY(surface);
        QCOMPARE(QQmlProperty::read(surface, "color").value<QColor>(), themeColour("surfaceContainerHigh"));
        QVERIFY(themeColour("surfaceContainerHigh") != themeColour("surfaceContainer"));
    }

    // "Path copied" stays two seconds, then goes.
    void copiedPathShowsTwoSeconds() {
        openPlayer(1400, 800);
        QTRY_VERIFY(visible(QStringLiteral("desktop-player-layout")));
        QVERIFY(click(visible(QStringLiteral("side-panel-info"))));
        QQuickItem *copy = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((copy = visible(QStringLiteral("player-info-copy-path"))), 20000);
        QVERIFY(click(copy));
        QElapsedTimer shown;
        shown.start();
        QTRY_COMPARE(textOf(visible(QStringLiteral("player-page-message-text"))), QStringLiteral("Path copied"));
        QTRY_VERIFY_WITH_TIMEOUT(!visible(QStringLiteral("player-page-message")), 6000);
        QVERIFY2(shown.elapsed() >= 1700 && shown.elapsed() <= 2900, qPrintable(QString::number(shown.elapsed())));
    }
};

MORAVINE_TEST_MAIN(PlayerPageSurfacesTest)
#include "tst_player_page_surfaces.moc"
