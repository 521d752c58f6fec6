/*
 * Carries playback from a song to its video and back. The hand-off plans from the song's state,
 * pauses it if needed, shows the player page over the window and, once that closes, may return the
 * position and resume the music. The page answers with text, which openMusicVideoPlayer turns into
 * a position or into nothing. Linking a video runs the same hand-off after the link is made. Items
 * are held by QPointer and tested again after waits, since the view can go while a request or the
 * page is running.
 */
#include "features/music_videos/presentation/mv_handoff.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/providers/provider_container.h"
#include "core/widgets/qml_dialog_runner.h"
#include "features/music_videos/application/moravine_video_player_controller.h"
#include "features/music_videos/application/music_video_providers.h"
#include "features/music_videos/data/music_videos_api.h"
#include "features/music_videos/presentation/music_video_player_page_model.h"
#include "features/player/application/player_controller.h"
#include "l10n/failure_text.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>

namespace moravine {

namespace {

const QString kPage = QStringLiteral("qrc:/qt/qml/Moravine/features/music_videos/presentation/MusicVideoPlayerPage.qml");

QString mvHandoffDescribe(const ApiError &error) { return FailureText::of(error); }

// Shows the page over `host` (the window's content), made in the QML
// context of `view`, and waits until it closes; the close button's answer,
// else the empty text. The page goes with the window, not with the view.
QCoro::Task<QString> runPage(QPointer<QQuickItem> view, QPointer<QQuickItem> host, QVariantMap properties) {
    // A view that has gone, or that no QML engine made, gives no engine. The empty answer then
    // reads like a page closed without a position, so the caller needs no extra case.
    QQmlEngine *engine = view ? qmlEngine(view) : nullptr;
    if (!engine || !host) co_return QString();
    // The root context belongs to the engine, so the page's context does not end with the view.
    auto showing = runQmlDialogIn(engine->rootContext(), host.data(), kPage, std::move(properties));
    co_return co_await std::move(showing);
}

void tell(const QPointer<QQuickItem> &view, const MvMessageSink &messages, const QString &text) {
    if (view && messages) messages(text);
}

}  // namespace

// Gives 0 while the links are not loaded or when none of them names this video, so callers can use
// the result without a test.
qint64 syncOffsetForLink(const QString &trackId, const QString &mvId) {
    const auto links = ProviderContainer::instance().read(trackMusicVideosProvider(trackId));
    if (!links || !links->value()) return 0;
    for (const MusicVideoLink &link : *links->value())
        if (link.mvId == mvId) return link.syncOffsetMs;
    return 0;
}

QCoro::Task<std::optional<std::chrono::milliseconds>> openMusicVideoPlayer(QPointer<QQuickItem> view, int index,
                                                                          QList<MusicVideo> videos,
                                                                          std::chrono::milliseconds startAt,
                                                                          std::optional<QString> linkedTrackId) {
    // The empty list has to be refused before the clamp, whose upper bound would be -1.
    if (videos.isEmpty() || !view || !view->window()) co_return std::nullopt;
    index = std::clamp(index, 0, int(videos.size()) - 1);
    // Over the whole window, so the page outlives the view that opened it.
    QPointer<QQuickItem> host = view->window()->contentItem();
    // The model has no parent, so it must be deleted here after the page closes. The guard notices
    // if something else deletes it during the wait.
    auto *model = new MusicVideoPlayerPageModel(std::move(videos), index, startAt, std::move(linkedTrackId));
    QPointer<MusicVideoPlayerPageModel> guard = model;
    QVariantMap properties;
    properties.insert(QStringLiteral("model"), QVariant::fromValue<QObject *>(model));
    auto showing = runPage(view, host, properties);
    const QString answer = co_await std::move(showing);
    // The page has gone: the player is released now, the model once the
    // page's bindings have let go of it.
    if (guard) {
        guard->controller()->release();
        guard->deleteLater();
    }
    bool ok = false;
    // "83500" gives 83500 ms and a negative number gives 0. Text that is not a whole number gives
    // no value, which tells the caller to leave the song's position alone.
    const qint64 position = answer.toLongLong(&ok);
    if (!ok || answer.isEmpty()) co_return std::nullopt;
    co_return std::chrono::milliseconds(std::max<qint64>(0, position));
}

QCoro::Task<void> openMusicVideoForCurrentTrack(QPointer<QQuickItem> view, MvMessageSink messages, QString mvId,
                                                QString trackId) {
    const auto player = ProviderContainer::instance().read(playerControllerProvider);
    ProviderContainer::instance().read(mvPlaybackPreferencesProvider);
    const auto api = ProviderContainer::instance().read(musicVideosApiProvider);
    if (!player) co_return;
    // Copied before the pause, because the plan depends on whether the song was playing, and the
    // pause changes that.
    const PlaybackState state = player->state();
    // Positions pass between the song and its video only while the player
    // is on that song: another song (the queue moved on while a sheet was
    // open) neither gives the video its position nor takes the video's.
    const auto onTheSong = [&player, &trackId] {
        const PlaybackState now = player->state();
        return now.currentTrack && now.currentTrack->id == trackId;
    };
    // Kept from before the first wait: it records whether the video's start position came from
    // this song.
    const bool songIsCurrent = onTheSong();
    MvHandoffPlan plan = planMvHandoff(state.status == PlaybackStatus::playing, state.position,
                                       syncOffsetForLink(trackId, mvId));
    // Only the position is dropped; the plan's pause and resume still apply to whatever the player
    // is on.
    if (!songIsCurrent) plan.position = std::chrono::milliseconds(0);
    if (plan.pauseMusic) {
        auto pause = player->pause();
        co_await std::move(pause);
    }
    try {
        auto fetchDetail = api->detail(mvId);
        const MusicVideoDetail detail = co_await std::move(fetchDetail);
        if (!view) co_return;
        QList<MusicVideo> videos;
        videos.append(detail.video);
        // A list of one leaves next, previous and autoplay without effect. The track id lets the
        // page find the saved offset and offer the primary version.
        auto watch = openMusicVideoPlayer(view, 0, std::move(videos), plan.position, std::optional<QString>(trackId));
        const std::optional<std::chrono::milliseconds> closedAt = co_await std::move(watch);
        // The song is asked for again because the queue may have moved on while the video was
        // open. A match now is not enough if the song was not current at the start, since the
        // video then began at 0 instead of the song's position.
        if (closedAt && view && songIsCurrent && onTheSong()) {
            auto seek = player->seek(*closedAt);
            co_await std::move(seek);
        }
        // Resuming comes after the seek has been awaited, so the music does not start from its old
        // position first.
        if (plan.resumeMusic) {
            auto play = player->play();
            co_await std::move(play);
        }

    } catch (const ApiError &error) {
        tell(view, messages, mvHandoffDescribe(error));
    }
}

QCoro::Task<bool> linkAndPlayMusicVideo(QPointer<QQuickItem> view, MvMessageSink messages, QString trackId,
                                        MusicVideo video) {
    const auto api = ProviderContainer::instance().read(musicVideosApiProvider);
    try {
        auto link = api->link(trackId, video.mvId);
        co_await std::move(link);
        // The hand-off below reads its offset from these links, so the list from before the link
        // is dropped first.
        ProviderContainer::instance().invalidate(trackMusicVideosProvider(trackId));
        // The link already exists at this point; false says only that no video was opened.
        if (!view) co_return false;
        auto opening = openMusicVideoForCurrentTrack(view, messages, video.mvId, trackId);
        co_await std::move(opening);
        // True means the link was made and the hand-off has ended. A failed detail request is
        // reported inside the hand-off and still ends here.
        co_return true;
    } catch (const ApiError &error) {
        tell(view, messages, mvHandoffDescribe(error));
        co_return false;
    }
}

}  // namespace moravine
