#pragma once
// The signed-in shell with music videos: the fake server serves the demo
// library, its songs (played for real by libmpv, ao=null) and a short video
// made once per program with ffmpeg. The test classes of the music-video
// screens derive from this one and reach the shell's items as a user sees
// them.

#include "core/media/media_engine.h"
#include "core/providers/provider_container.h"
#include "features/music_videos/application/moravine_video_player_controller.h"
#include "features/player/application/player_controller.h"
#include "l10n/app_localizations.h"
#include "mv_test_scene.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_stream_routes.h"
#include "support/playing_scene.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QQmlProperty>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace moravine::test {

// An open popup (sheet, dialog) of that name under `item`: a popup belongs to
// the item it was declared or created in.
inline QObject *openPopupUnder(QQuickItem *item, const QString &name) {
    for (QObject *child : item->children())
        if (!qobject_cast<QQuickItem *>(child) && child->objectName() == name && child->property("visible").toBool())
            return child;
    for (QQuickItem *child : item->childItems())
        if (QObject *found = openPopupUnder(child, name)) return found;
    return nullptr;
}

class MvShellTest : public QObject {
protected:
    static constexpr int kWait = 30000;

    QTemporaryDir _files;
    QString _videoPath;
    int _videoSeconds = 0;
    std::unique_ptr<RouterScene> _scene;
    std::shared_ptr<FakeStreamBackend> _streams;
    std::shared_ptr<FakeVideoBackend> _videos;
    QStringList _queue;

    // For initTestCase: the Chinese texts, the engine, and the video file
    // (the test is skipped where ffmpeg cannot make one).
    void prepareVideo(int seconds) {
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        MediaEngine::ensureInitialized();
        QVERIFY(_files.isValid());
        _videoSeconds = seconds;
        QString error;
        _videoPath = makeTestVideo(_files.path(), seconds, &error);
        if (_videoPath.isEmpty()) QSKIP(qPrintable(QStringLiteral("no test video: ") + error));
    }

    // For init: a new shell whose server serves the songs and the videos, a
    // queue of five demo songs; the song at index 1 has the videos `links`.
    void startShell(QList<FakeVideoLink> links) {
        _scene = std::make_unique<RouterScene>();
        _streams = preparePlayingScene(*_scene);
        _scene->container().overrideWithValue(mvEngineOptionsProvider,
                                              std::make_shared<MvEngineOptions>(MvEngineOptions{{{"ao", "null"}}}));
        _videos = registerVideoRoutes(_scene->server());
        _videos->videoFilePath = _videoPath;
        for (FakeVideo &entry : _videos->videos) entry.video.insert("duration_ms", _videoSeconds * 1000);
        _queue.clear();
        for (int i = 0; i < 5; ++i) _queue << DemoLibrary::trackId(i);
        for (FakeVideoLink &link : links)
            if (link.trackId.isEmpty()) link.trackId = _queue.at(1);
        _videos->links = links;
    }
    void signIn() { QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo"))); }

    QQuickItem *visible(const QString &name) { return findShown(_scene->window().contentItem(), name); }
    std::shared_ptr<PlayerController> player() { return _scene->container().read(playerControllerProvider); }
    qint64 songMs() { return player()->state().position.count(); }
    QObject *playerPage() { return _scene->window().contentItem()->findChild<QObject *>(QStringLiteral("mv-player-page")); }
    QObject *pageModel() {
        QObject *page = playerPage();
        return page ? QQmlProperty::read(page, "model").value<QObject *>() : nullptr;
    }
    MoravineVideoPlayerController *video() {
        QObject *model = pageModel();
        return model ? QQmlProperty::read(model, "controller").value<MoravineVideoPlayerController *>() : nullptr;
    }
    // Whether `item` or a shown item below it shows exactly `text`.
    static bool showsText(QQuickItem *item, const QString &text) {
        if (!item->isVisible() || item->opacity() <= 0) return false;
        if (item->property("text").toString() == text) return true;
        for (QQuickItem *child : item->childItems())
            if (showsText(child, text)) return true;
        return false;
    }
    bool showsAnywhere(const QString &text) { return showsText(_scene->window().contentItem(), text); }
    bool sheetOpen(const QString &name) { return openPopupUnder(_scene->window().contentItem(), name) != nullptr; }
    QString textOf(const QString &name) {
        QQuickItem *item = visible(name);
        return item ? item->property("text").toString() : QStringLiteral("<%1 not shown>").arg(name);
    }

    static QPointF centreOf(QQuickItem *item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }
    void click(QQuickItem *item) {
        QVERIFY(item);
        QTest::mouseClick(&_scene->window(), Qt::LeftButton, {}, centreOf(item).toPoint());
    }
    void clickNamed(const QString &name) {
        QQuickItem *item = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((item = visible(name)), qPrintable(name), kWait);
        click(item);
    }

    QList<RecordedRequest> requestsTo(const QByteArray &method, const QString &path) {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : _scene->server().requests())
            if (request.method == method && request.path == path) found.append(request);
        return found;
    }

    // The window shown, the library page on its music-video section.
    void openVideoSection(int width = 1000, int height = 700) {
        QVERIFY(_scene->show(width, height));
        _scene->router().go(QStringLiteral("/tracks"));
        _scene->settle();
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = visible(QStringLiteral("tracks-page"))));
        QObject *sections = QQmlProperty::read(page, "controller").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(sections, "selectSection", Q_ARG(QString, QStringLiteral("musicVideos"))));
    }

    // The music-video grid of the library page, then the card of `mvId`.
    void openFromGrid(const QString &mvId, int width = 1000, int height = 700) {
        openVideoSection(width, height);
        if (QTest::currentTestFailed()) return;
        clickNamed(QStringLiteral("mv-card-") + mvId);
        QTRY_VERIFY_WITH_TIMEOUT(video() && video()->isReady(), kWait);
    }

    // The song at queue index 1 plays (past `playedMs`, paused unless
    // `keepPlaying`); then its player page.
    void openSongPage(bool keepPlaying = true, qint64 playedMs = 0) {
        QVERIFY(_scene->show(960, 700));
        _scene->router().go(QStringLiteral("/tracks"));
        _scene->settle();
        awaitTask(player()->setQueueTrackIds(_queue, _queue.at(1)));
        QTRY_COMPARE_WITH_TIMEOUT(player()->state().status, PlaybackStatus::playing, kWait);
        if (playedMs > 0) QTRY_VERIFY_WITH_TIMEOUT(songMs() > playedMs, kWait);
        if (!keepPlaying) {
            awaitTask(player()->pause());
            QTRY_COMPARE_WITH_TIMEOUT(player()->state().status, PlaybackStatus::paused, 10000);
        }
        _scene->router().push(QStringLiteral("/player"));
        _scene->settle();
        QTRY_VERIFY(visible(QStringLiteral("player-page")));
    }
};

}  // namespace moravine::test
