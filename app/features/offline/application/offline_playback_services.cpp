/*
 * Supplies the empty defaults: each lookup ignores its track id and answers none, without touching
 * a file or waiting.
 */
#include "features/offline/application/offline_playback_services.h"

namespace moravine {

QCoro::Task<std::optional<QUrl>> NoopOfflinePlaybackSourceResolver::resolve(QString) { co_return std::nullopt; }

std::optional<Track> LocalMusicSource::scannedTrack(const QString &) const { return std::nullopt; }

std::optional<QUrl> LocalMusicSource::playableFile(const QString &) const { return std::nullopt; }

}  // namespace moravine
