/*
 * Turns a "local:" track id into a file URL in three steps: the prefix is cut off, the rest is
 * checked against the track the lookup gives for the same id, and the file itself is examined
 * last.
 */
#include "features/local_music/application/local_playback_source_resolver.h"

#include "core/diagnostics/diag_log.h"
#include "features/local_music/domain/local_audio_scanner.h"

#include <QFileInfo>

namespace moravine {

namespace {
const QLatin1StringView kLocalPrefix{"local:"};
}  // namespace

LocalPlaybackSourceResolver::LocalPlaybackSourceResolver(Lookup lookup) : _lookup(std::move(lookup)) {}

QCoro::Task<std::optional<QUrl>> LocalPlaybackSourceResolver::resolve(QString trackId) {
    co_return resolveNow(trackId);
}

std::optional<QUrl> LocalPlaybackSourceResolver::resolveNow(const QString &trackId) const {
    if (!trackId.startsWith(kLocalPrefix)) return std::nullopt;
    const QString path = normalizeLocalAudioPath(trackId.mid(kLocalPrefix.size()));
    const std::optional<Track> track = _lookup ? _lookup(trackId) : std::nullopt;
    // Both sides are normalised, so a stored "\m\a.mp3" matches the id "local:/m/a.mp3". A track
    // without a path passes on its id alone; an empty lookup refuses every local id.
    if (!track || normalizeLocalAudioPath(track->path.value_or(path)) != path) {
        DiagLog::warn(QStringLiteral("local_music"), QStringLiteral("local_source_not_scanned"));
        return std::nullopt;
    }
    const QFileInfo info(path);
    // exists() and isFile() follow links, so a link needs its own test.
    if (!info.exists() || info.isSymLink() || !info.isFile()) return std::nullopt;
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

}  // namespace moravine
