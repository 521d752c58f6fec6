#pragma once
// What the music player uses of offline downloads, the playback cache and
// local music. Until those are built, each provider below holds a value that
// does the least it may (no file, nothing downloaded or cached, no local
// tracks, both settings off) and says once in the diagnostic log that it is
// unbound.

#include "core/providers/provider.h"
#include "features/tracks/domain/track.h"

#include <QList>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

// Finds a playable file for a track id: a local file ("local:" ids whose file
// exists), an offline download, or the playback cache, in that order.
class OfflinePlaybackSourceResolver {
public:
    virtual ~OfflinePlaybackSourceResolver() = default;
    virtual QCoro::Task<std::optional<QUrl>> resolve(QString trackId) = 0;
};

// Answers none for every track id.
class NoopOfflinePlaybackSourceResolver : public OfflinePlaybackSourceResolver {
public:
    QCoro::Task<std::optional<QUrl>> resolve(QString trackId) override;
};

// Starts the offline download of a track unless one already runs.
class OfflineDownloadsController {
public:
    virtual ~OfflineDownloadsController() = default;
    virtual QCoro::Task<void> downloadTrack(Track track);
};

// Starts caching a track in the playback cache unless it is being cached.
class PlaybackCacheController {
public:
    virtual ~PlaybackCacheController() = default;
    virtual QCoro::Task<void> cacheTrack(Track track);
};

// The scanned local music the player looks "local:" ids up in.
class LocalMusicTracks {
public:
    virtual ~LocalMusicTracks() = default;
    virtual QList<Track> tracks() const { return {}; }
};

extern const Provider<OfflinePlaybackSourceResolver> offlinePlaybackSourceResolverProvider;
extern const Provider<OfflineDownloadsController> offlineDownloadsControllerProvider;
extern const Provider<PlaybackCacheController> playbackCacheControllerProvider;
extern const Provider<LocalMusicTracks> localMusicTracksProvider;
// The download-while-playing and cache-while-playing settings (false while
// they load).
extern const Provider<bool> autoDownloadPlaybackProvider;
extern const Provider<bool> autoCachePlaybackProvider;

}  // namespace moravine
