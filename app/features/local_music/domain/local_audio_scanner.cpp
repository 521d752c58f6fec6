/*
 * Builds local tracks from folder trees. Scanning all folders calls the single-folder scan for
 * each one in turn, handing the same duplicate sets along, then merges and sorts the parts again.
 * Within a folder the files are listed first; each is then filtered by extension, read for tags
 * with the file name as fallback, tested against the minimum length and registered as unique.
 * Paths are normalised before they are compared or put into an id, so all steps agree on what the
 * same file is.
 */
#include "features/local_music/domain/local_audio_scanner.h"
#include "features/local_music/domain/audio_tags.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace moravine {

namespace {

std::optional<QString> localAudioScannerNonEmpty(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// Relaxed order is enough because the flag carries no other data with it. A null pointer means the
// scan cannot be stopped.
bool stopped(const std::atomic<bool> *stop) { return stop && stop->load(std::memory_order_relaxed); }

// Sets no size, so registerUniqueLocalTrack can compare such a track by path only.
Track nameOnlyTrack(const QString &path, const QString &extension) {
    const QString fileName = basenameOfLocalPath(path);
    const LocalAudioMetadata facts = LocalAudioScanner::parseFromFileName(fileName);
    Track track(QStringLiteral("local:") + path, facts.title);
    track.artist = facts.artist;
    track.fileName = fileName;
    track.extension = extension.mid(1);
    track.format = extension.mid(1).toUpper();
    track.path = path;
    return track;
}

}  // namespace

QString normalizeLocalAudioPath(const QString &path) {
    QString normalized = path.trimmed();
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return normalized;
}

QString basenameOfLocalPath(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString localAudioExtension(const QString &path) {
    const QString name = basenameOfLocalPath(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // ".mp3" is a hidden file without an extension and "song." has an empty one; both give
    // nothing. "a.b.MP3" gives ".mp3".
    if (dot < 1 || dot == name.size() - 1) return {};
    return name.mid(dot).toLower();
}

const QStringList &localAudioExtensions() {
    static const QStringList extensions{
        QStringLiteral(".mp3"), QStringLiteral(".flac"), QStringLiteral(".wav"),  QStringLiteral(".m4a"),
        QStringLiteral(".aac"), QStringLiteral(".ogg"),  QStringLiteral(".opus"), QStringLiteral(".ape"),
        QStringLiteral(".dsf"), QStringLiteral(".dff"),  QStringLiteral(".wma"),
    };
    return extensions;
}

LocalAudioMetadata LocalAudioScanner::parseFromFileName(const QString &fileName) {
    // Needs at least one space, dot, dash or underscore after the digits: "01 - Ann - Blue"
    // becomes "Ann - Blue", while "99Songs" stays whole.
    static const QRegularExpression leadingNumber(QStringLiteral("^\\d+[\\s\\.\\-_]+"));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    QString name = dot >= 1 ? fileName.left(dot) : fileName;
    const QRegularExpressionMatch match = leadingNumber.match(name);
    if (match.hasMatch()) name.remove(match.capturedStart(), match.capturedLength());
    name = name.trimmed();

    LocalAudioMetadata facts;
    const QString separator = QStringLiteral(" - ");
    if (name.contains(separator)) {
        // Only the first separator divides: "Ann - Blue - Live" gives the artist "Ann" and the
        // title "Blue - Live".
        QStringList parts = name.split(separator);
        const QString artist = parts.takeFirst().trimmed();
        const QString title = parts.join(separator).trimmed();
        if (!title.isEmpty()) {
            facts.title = title;
            facts.artist = localAudioScannerNonEmpty(artist);
            return facts;
        }
    }
    // A name made up of just a number and separators is empty by now, so "01 -.mp3" keeps its full
    // file name as title.
    facts.title = name.isEmpty() ? fileName : name;
    return facts;
}

LocalAudioMetadata LocalAudioScanner::extractMetadata(const QString &filePath, const QString &extension) {
    const QString fileName = basenameOfLocalPath(normalizeLocalAudioPath(filePath));
    const std::optional<AudioTags> tags = readAudioTags(filePath, extension);
    LocalAudioMetadata fromName = parseFromFileName(fileName);
    // A duration alone is enough to go on: the title and artist then come from the name, but the
    // length is kept for the minimum-duration filter.
    if (!tags || (tags->title.isEmpty() && tags->artist.isEmpty() && tags->album.isEmpty() && !tags->durationSeconds))
        return fromName;
    LocalAudioMetadata facts;
    // Each field falls back by itself: "Ann - Red.mp3" tagged only with the title "Blue" becomes
    // "Blue" by "Ann". The album has no fallback, as the name never supplies one.
    facts.title = tags->title.isEmpty() ? fromName.title : tags->title;
    facts.artist = tags->artist.isEmpty() ? fromName.artist : std::optional<QString>(tags->artist);
    facts.album = localAudioScannerNonEmpty(tags->album);
    facts.durationSeconds = tags->durationSeconds;
    return facts;
}

bool LocalAudioScanner::registerUniqueLocalTrack(const Track &track, LocalScanSeen &seen) {
    // A track without a path is keyed by its id.
    const QString key = normalizeLocalAudioPath(track.path.value_or(track.id));
    if (seen.paths.contains(key)) return false;
    seen.paths.insert(key);
    // Without a known positive size the second test would say nothing, so the new path alone
    // decides.
    if (!track.sizeBytes || *track.sizeBytes <= 0) return true;
    // Catches copies in different folders: "/a/x.mp3" and "/b/x.mp3" of 5000 bytes share the key
    // "x.mp3_5000", and the first one registered wins.
    const QString sizeKey = basenameOfLocalPath(key) + QLatin1Char('_') + QString::number(*track.sizeBytes);
    if (!seen.sizeKeys.contains(sizeKey)) {
        seen.sizeKeys.insert(sizeKey);
        return true;
    }
    // Takes back the insert above, so that `paths` holds just the paths of tracks that were kept.
    seen.paths.remove(key);
    return false;
}

void LocalAudioScanner::sortByTitle(QList<Track> &tracks) {
    std::stable_sort(tracks.begin(), tracks.end(),
                     [](const Track &a, const Track &b) { return a.title.toLower() < b.title.toLower(); });
}

LocalScanResult LocalAudioScanner::scanDirectoryWithFilter(const QString &directory, int minDurationSeconds,
                                                           const FolderProgress &progress, LocalScanSeen &seen,
                                                           const std::atomic<bool> *stop) const {
    LocalScanResult result;
    const QFileInfo root(directory);
    if (!root.exists() || !root.isDir()) return result;

    // One pass over the tree first, then the slow part file by file.
    QStringList files;
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // No track has been built at this stage, so stopping here answers an empty result.
        if (stopped(stop)) return result;
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // The directory filter also lets links to files through, so they are dropped here.
        if (info.isSymLink() || !info.isFile()) continue;
        files << path;
    }

    for (const QString &listed : std::as_const(files)) {
        // Leaves the loop instead of returning, so the tracks found so far are still sorted.
        if (stopped(stop)) break;
        const QString extension = localAudioExtension(listed);
        if (!localAudioExtensions().contains(extension)) continue;
        const QString path = normalizeLocalAudioPath(listed);
        // Tested before the tags are read, which spares the slow part when folders overlap, such
        // as "/m" and "/m/jazz".
        if (seen.paths.contains(path)) continue;

        std::optional<Track> track;
        bool named = false;
        try {
            const QFileInfo info(listed);
            // The file may have gone since the listing; the throw leads to the catch below, which
            // still lists it by name.
            if (!info.exists()) throw std::runtime_error("file vanished");
            const qint64 size = info.size();
            const QDateTime modified = info.lastModified();
            const LocalAudioMetadata facts = extractMetadata(listed, extension);
            if (minDurationSeconds > 0) {
                // A known duration decides by itself, and one equal to the minimum is kept.
                if (facts.durationSeconds && *facts.durationSeconds > 0 && *facts.durationSeconds < minDurationSeconds) {
                    ++result.ignoredCount;
                    continue;
                }
                // With no usable duration the size stands in: for a minimum of 30 seconds the
                // limit is 30 * 16384 = 491520 bytes, so 400000 bytes are ignored and 491520 are
                // kept. An empty file is not judged and stays.
                if ((!facts.durationSeconds || *facts.durationSeconds <= 0) && size > 0 &&
                    size < qint64(minDurationSeconds) * bytesPerSecondEstimate) {
                    ++result.ignoredCount;
                    continue;
                }
            }
            const QString fileName = basenameOfLocalPath(path);
            // LocalPlaybackSourceResolver cuts the same prefix off and compares the rest with the
            // track's path, so the id and `path` must hold the same normalised text.
            Track made(QStringLiteral("local:") + path, facts.title.isEmpty() ? fileName : facts.title);
            made.artist = facts.artist && !facts.artist->isEmpty() ? facts.artist : std::nullopt;
            made.album = facts.album && !facts.album->isEmpty() ? facts.album : std::nullopt;
            made.durationSeconds = facts.durationSeconds;
            made.fileName = fileName;
            made.extension = extension.mid(1);
            made.format = extension.mid(1).toUpper();
            made.path = path;
            made.sizeBytes = size;
            if (modified.isValid()) made.addedAt = modified.toLocalTime();
            track = std::move(made);
        } catch (...) {
            // Still listed, from its name alone.
            track = nameOnlyTrack(path, extension);
            named = true;
        }
        if (!registerUniqueLocalTrack(*track, seen)) continue;
        result.tracks.append(std::move(*track));
        // Tracks listed by name alone are not reported, but they do count in the next number
        // reported.
        if (!named && progress) progress(listed, int(result.tracks.size()));
    }
    sortByTitle(result.tracks);
    return result;
}

LocalScanResult LocalAudioScanner::scanAllDeviceAudio(const QStringList &folders, int minDurationSeconds,
                                                      const ScanProgress &progress,
                                                      const QStringList &standardDirectories,
                                                      const std::atomic<bool> *stop,
                                                      const QString &scanningText) const {
    QStringList all;
    // Standard folders go first, so of two duplicates the one found there is kept. Only identical
    // texts are merged here; overlapping folders are left to the shared `seen`.
    for (const QString &folder : standardDirectories + folders)
        if (!all.contains(folder)) all << folder;
    LocalScanSeen seen;
    LocalScanResult total;
    for (const QString &folder : std::as_const(all)) {
        if (stopped(stop)) break;
        const int before = int(total.tracks.size());
        const QString text =
            QString(scanningText).replace(QStringLiteral("{name}"), basenameOfLocalPath(normalizeLocalAudioPath(folder)));
        const LocalScanResult part = scanDirectoryWithFilter(
            folder, minDurationSeconds,
            [&](const QString &, int count) {
                // The folder's own count starts again from one: with 40 tracks from earlier
                // folders, its third is reported as 43.
                if (progress) progress(text, before + count);
            },
            seen, stop);
        total.tracks += part.tracks;
        total.ignoredCount += part.ignoredCount;
    }
    // Each part is sorted only within itself. Because the sort is stable, equal titles stay in the
    // order of their folders.
    sortByTitle(total.tracks);
    return total;
}

QStringList LocalAudioScanner::getStandardAudioDirectories() {
    const QString home = qEnvironmentVariable("HOME");
    // An empty HOME would otherwise yield "/Music" and "/Downloads" at the root of the file
    // system.
    if (home.isEmpty()) return {};
    return {home + QStringLiteral("/Music"), home + QStringLiteral("/Downloads")};
}

}  // namespace moravine
