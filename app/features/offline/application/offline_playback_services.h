#pragma once
// What the music player uses of offline downloads, the playback cache and
// local music. The downloads, the cache, the resolver chain and the two
// settings are bound in this folder (offline_providers.cpp and the two
// controllers); localMusicTracksProvider reads the local music controller.

#include "core/providers/provider.h"
#include "features/tracks/domain/track.h"

#include <QList>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

// The controllers' full types, for the callers of the providers below.
#include "features/offline/application/offline_downloads_controller.h"
#include "features/offline/application/playback_cache_controller.h"

namespace moravine {

// Finds a playable file for a track id: a local file ("local:" ids that a
// scan found, whose file exists), an offline download, or the playback
// cache, in that order.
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

class OfflineDownloadsController;
class PlaybackCacheController;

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
