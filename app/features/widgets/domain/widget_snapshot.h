#pragma once
// What a home-screen widget would show of the music player: the current
// track, its artwork address, play state, position, lyric, favourite flag
// and play order. None (an empty optional) means there is nothing to show:
// no current track, or audiobook playback.

#include "features/player/domain/playback_state.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace moravine {

struct WidgetSnapshot {
    QString title;
    QString artist;
    QString album;
    std::optional<QString> artworkUrl;
    bool isPlaying = false;
    bool isLoading = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    QString currentLyric;
    QString lyricContext;
    bool isFavorite = false;
    QString playbackMode;  // "sequential", "repeatOne", "shuffle" or "repeatAll"

    friend bool operator==(const WidgetSnapshot &, const WidgetSnapshot &) = default;
};

size_t qHash(const WidgetSnapshot &snapshot, size_t seed = 0);

// The artwork address of `trackId` on the server at `baseUrl`, with the
// media access token; none when the base address cannot be used.
std::optional<QString> widgetArtworkUrl(const QString &baseUrl, const QString &trackId);

std::optional<WidgetSnapshot> snapshotFromPlayback(const QString &baseUrl, const QString &currentLyric,
                                                   bool isAudiobookMode, bool isFavorite,
                                                   const QString &lyricContext, const PlaybackState &state);

}  // namespace moravine
