#pragma once
// LocalPlaybackSourceResolver: the head of the player's resolver chain. A
// "local:" id plays from disk only when the id is one of the tracks the
// scans of the configured (or standard) folders found, and the file is
// still a regular file there. An id from anywhere else (the server, a
// synced playlist, a roamed queue) never opens an arbitrary path. Other ids
// answer none without touching the disk.

#include "features/offline/application/offline_playback_services.h"

#include <functional>

namespace moravine {

class LocalPlaybackSourceResolver : public OfflinePlaybackSourceResolver {
public:
    // The scanned track with an id, if any.
    using Lookup = std::function<std::optional<Track>(const QString &trackId)>;

    explicit LocalPlaybackSourceResolver(Lookup lookup);
    QCoro::Task<std::optional<QUrl>> resolve(QString trackId) override;

    // The same answer, synchronously.
    std::optional<QUrl> resolveNow(const QString &trackId) const;

private:
    Lookup _lookup;
};

}  // namespace moravine
