#pragma once
// Hands playback from the song to its music video and back.
//
//   openMusicVideoForCurrentTrack(view, messages, mvId, trackId);
//     pauses the song, opens the video full-window from the song's position;
//     closed with its close button the song moves to the video's position;
//     the song plays again only when it was playing before. Positions
//     pass only while the player is on `trackId`: with another song
//     current the video starts at 0 and that song is not moved.
//   openMusicVideoPlayer(view, index, videos);   // from a grid or a strip
//   linkAndPlayMusicVideo(view, messages, trackId, video);
//
// `view` is the item that starts the hand-off: the player page opens over
// its whole window and outlives it; messages are shown only while the view
// is still there.

#include "library/domain/music_video.h"
#include "features/music_videos/presentation/mv_presentation_rules.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>

#include <chrono>
#include <functional>
#include <optional>

namespace moravine {

using MvMessageSink = std::function<void(const QString &)>;

// The sync offset the track's loaded links give the video; 0 while they
// are not loaded or hold no link to it.
qint64 syncOffsetForLink(const QString &trackId, const QString &mvId);

// None when closed any other way than by the page's close button, or when
// the list is empty (nothing is shown then).
QCoro::Task<std::optional<std::chrono::milliseconds>> openMusicVideoPlayer(
    QPointer<QQuickItem> view, int index, QList<MusicVideo> videos, std::chrono::milliseconds startAt = {},
    std::optional<QString> linkedTrackId = std::nullopt);

QCoro::Task<void> openMusicVideoForCurrentTrack(QPointer<QQuickItem> view, MvMessageSink messages, QString mvId,
                                                QString trackId);

// True when the link was made and the hand-off ran.
QCoro::Task<bool> linkAndPlayMusicVideo(QPointer<QQuickItem> view, MvMessageSink messages, QString trackId,
                                        MusicVideo video);

}  // namespace moravine
