#pragma once
// What the test programs of the all-tracks list share: the tracks page in
// the signed-in shell against the fake server's 1,000-track library with a
// scripted player, opened on /tracks, and the finders, scrolls and presses
// its cases use.

#include "library/application/current_library_controller.h"
#include "library/application/paginated_tracks_controller.h"
#include "core/providers/provider_container.h"
#include "features/collections/application/collections_controller.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "library/data/tracks_api.h"
#include "library/domain/track_sorting.h"
#include "features/tracks/presentation/tracks_page_controller.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_collection_routes.h"
#include "support/fake_remote_output_routes.h"
#include "support/fake_video_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlProperty>

#include <QObject>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <memory>

namespace moravine::test {

class AllTracksListTest : public QObject {
    Q_OBJECT

protected:
    static constexpr int kTimeout = 30000;

    static void longPress(RouterScene &scene, QQuickItem *item) {
        QVERIFY(item);
        QTest::mousePress(&scene.window(), Qt::LeftButton, Qt::NoModifier, centerOf(item));
        QTest::qWait(1200);
        QTest::mouseRelease(&scene.window(), Qt::LeftButton, Qt::NoModifier, centerOf(item));
    }

    // The offsets of the page requests, in the order sent.
    // The pages the tracks list asked for (the discovery rails' own small page
    // of the library is not one of them).
    static QList<int> pageOffsets(RouterScene &scene) {
        QList<int> offsets;
        for (const RecordedRequest &r : scene.server().requestsTo(QStringLiteral("/api/v1/tracks")))
            if (r.queryValue(QStringLiteral("limit")) == QString::number(PaginatedTracksController::pageSize))
                offsets << r.queryValue(QStringLiteral("offset")).toInt();
        return offsets;
    }

    // The row is on screen inside the list's viewport.
    static bool rowInView(RouterScene &scene, const QString &trackId) {
        QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
        QQuickItem *row = shown(scene, QStringLiteral("track-card-") + trackId);
        if (!view || !row) return false;
        const QRectF box = row->mapRectToItem(view, QRectF(0, 0, row->width(), row->height()));
        return box.bottom() > 0 && box.top() < view->height();
    }

    static QString scrollReport(RouterScene &scene, const QString &trackId) {
        QQuickItem *view = shown(scene, QStringLiteral("all-tracks-view"));
        QQuickItem *row = shown(scene, QStringLiteral("track-card-") + trackId);
        QQuickItem *list = shown(scene, QStringLiteral("all-tracks-list"));
        QString out = QStringLiteral("view=%1 row=%2").arg(view != nullptr).arg(row != nullptr);
        if (view)
            out += QStringLiteral(" contentY=%1 originY=%2 contentHeight=%3 height=%4 count=%5")
                       .arg(view->property("contentY").toReal())
                       .arg(view->property("originY").toReal())
                       .arg(view->property("contentHeight").toReal())
                       .arg(view->height())
                       .arg(view->property("count").toInt());
        if (list) out += QStringLiteral(" scrollTarget=%1").arg(list->property("scrollTarget").toReal());
        if (row && view) out += QStringLiteral(" rowTop=%1").arg(row->mapRectToItem(view, QRectF(0, 0, 1, 1)).top());
        return out;
    }

    // The item's box in the coordinates of `view`.
    static QRectF boxIn(QQuickItem *item, QQuickItem *view) {
        return item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
    }

    // The largest difference of one colour channel between two pixels.
    static int pixelDistance(QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    }

    static QString snackText(RouterScene &scene) {
        if (!shown(scene, QStringLiteral("library-snack"))) return {};
        return QQmlProperty::read(scene.find(QStringLiteral("library-snack-text")), "text").toString();
    }

    std::shared_ptr<DemoLibrary> _library;
    std::shared_ptr<PlayerController> _player;
    std::shared_ptr<FakeCollectionsBackend> _collections;

    bool prepare(RouterScene &scene) {
        _library = registerDemoLibraryRoutes(scene.server(), 1000);
        _collections = registerCollectionRoutes(scene.server());
        _player = bindScriptedPlayer(scene);
        return scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"));
    }

    // Opens /tracks and waits for the first page on screen.
    TracksPageController *open(RouterScene &scene, int width = 1100, int height = 900) {
        if (!scene.show(width, height)) return nullptr;
        scene.router().go(QStringLiteral("/tracks"));
        if (!QTest::qWaitFor([&] { return shown(scene, QStringLiteral("all-tracks-view")) != nullptr; }, kTimeout))
            return nullptr;
        auto *page = shown(scene, QStringLiteral("tracks-page"));
        auto *controller =
            qobject_cast<TracksPageController *>(QQmlProperty::read(page, "controller").value<QObject *>());
        if (!controller) return nullptr;
        (void)QTest::qWaitFor([&] { return controller->allTracks()->count() == 100; }, kTimeout);
        scene.settle();
        return controller;
    }

    // The track at `index` of the whole library sorted by title, ascending.
    Track libraryTrack(int index) const {
        const int position = _library->select(QString(), QString(), "title", "asc").at(index);
        return Track::fromJson(_library->track(position));
    }

    void play(const Track &track) {
        auto task = _player->setQueueTrackIds({track.id}, track.id, {track});
        awaitTask(std::move(task));
        QVERIFY(_player->state().currentTrack);
    }

    // Plays the track, jumps to it and waits until the window starts at
    // `offset`.
    void jumpToPlaying(TracksPageController *controller, const Track &playing, int offset) {
        play(playing);
        if (QTest::currentTestFailed()) return;
        controller->jumpToNowPlaying();
        QTRY_COMPARE_WITH_TIMEOUT(controller->allOffset(), offset, kTimeout);
    }

    // The row comes into view and is still there once the list has settled.
    static void verifyRowStaysInView(RouterScene &scene, const QString &trackId) {
        QTRY_VERIFY2_WITH_TIMEOUT(rowInView(scene, trackId), qPrintable(scrollReport(scene, trackId)), kTimeout);
        scene.settle();
        QVERIFY2(rowInView(scene, trackId), qPrintable(scrollReport(scene, trackId)));
    }

    static void scrollTo(QQuickItem *view, double position) {
        const double originY = QQmlProperty::read(view, "originY").toDouble();
        QQmlProperty::write(view, "contentY", originY + position);
    }

    static void scrollToEnd(QQuickItem *view) {
        const double contentHeight = QQmlProperty::read(view, "contentHeight").toDouble();
        scrollTo(view, std::max(0.0, contentHeight - view->height()));
    }

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _library.reset();
        _collections.reset();
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }
};

}  // namespace moravine::test
