/*
 * Maps the player's state to the flat record a widget receives, where an unusable server address
 * costs only the artwork, not the whole snapshot.
 */
#include "features/widgets/domain/widget_snapshot.h"

#include "core/config/server_config.h"
#include "core/network/media_access_token.h"

namespace moravine {

size_t qHash(const WidgetSnapshot &s, size_t seed) {
    // The has_value flag keeps a missing address apart from an empty one, which value_or alone
    // would hash alike.
    return qHashMulti(seed, s.title, s.artist, s.album, s.artworkUrl.value_or(QString()), s.artworkUrl.has_value(),
                      s.isPlaying, s.isLoading, s.positionMs, s.durationMs, s.currentLyric, s.lyricContext, s.isFavorite,
                      s.playbackMode);
}

std::optional<QString> widgetArtworkUrl(const QString &baseUrl, const QString &trackId) {
    try {
        // For track 42 the path segments are api, v1, tracks, 42 and artwork.
        const QUrl uri = buildServerUri(
            baseUrl, {QStringLiteral("api"), QStringLiteral("v1"), QStringLiteral("tracks"), trackId, QStringLiteral("artwork")});
        return appendMediaAccessToken(uri).toString();
    } catch (const ServerUrlError &) {
        return std::nullopt;
    }
}

std::optional<WidgetSnapshot> snapshotFromPlayback(const QString &baseUrl, const QString &currentLyric,
                                                   bool isAudiobookMode, bool isFavorite,
                                                   const QString &lyricContext, const PlaybackState &state) {
    if (isAudiobookMode || !state.currentTrack) return std::nullopt;
    const Track &track = *state.currentTrack;
    WidgetSnapshot snapshot;
    snapshot.title = track.title;
    // A missing artist or album becomes an empty text, so a reader cannot tell it from an empty
    // one.
    snapshot.artist = track.artist.value_or(QString());
    snapshot.album = track.album.value_or(QString());
    snapshot.artworkUrl = widgetArtworkUrl(baseUrl, track.id);
    // At most one of these two flags is set; with another status, such as idle, both are false.
    snapshot.isPlaying = state.status == PlaybackStatus::playing;
    snapshot.isLoading = state.status == PlaybackStatus::loading;
    snapshot.positionMs = qint64(state.position.count());
    snapshot.durationMs = qint64(state.duration.count());
    snapshot.currentLyric = currentLyric;
    snapshot.lyricContext = lyricContext;
    snapshot.isFavorite = isFavorite;
    snapshot.playbackMode = playbackModeName(state.playbackMode);
    return snapshot;
}

}  // namespace moravine
