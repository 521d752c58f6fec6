#pragma once
// What the music player uses of offline downloads, the playback cache and
// local music. The downloads, the cache, the resolver chain and the two
// settings are bound in this folder (offline_providers.cpp and the two
// controllers). The local music is a port this folder owns: its provider is
// defined by the local music feature
// (features/local_music/application/local_music_source_binding.cpp), which
// reads its controller.

#include "core/providers/provider.h"
#include "library/domain/track.h"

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

// The scanned local music the player and the offline copies look "local:"
// ids up in. The base class knows no local music.
class LocalMusicSource {
public:
    virtual ~LocalMusicSource() = default;
    // The tracks the scans found.
    virtual QList<Track> tracks() const { return {}; }
    // The track of that id, when a scan found it.
    virtual std::optional<Track> scannedTrack(const QString &trackId) const;
    // The file a "local:" id plays from: only a track the scans found, whose
    // file is still a regular file there. None for every other id.
    virtual std::optional<QUrl> playableFile(const QString &trackId) const;
};

extern const Provider<OfflinePlaybackSourceResolver> offlinePlaybackSourceResolverProvider;
extern const Provider<OfflineDownloadsController> offlineDownloadsControllerProvider;
extern const Provider<PlaybackCacheController> playbackCacheControllerProvider;
extern const Provider<LocalMusicSource> localMusicSourceProvider;
// The download-while-playing and cache-while-playing settings (false while
// they load).
extern const Provider<bool> autoDownloadPlaybackProvider;
extern const Provider<bool> autoCachePlaybackProvider;

}  // namespace moravine
