#pragma once
// LocalAudioScanner: turns folders on this computer into local tracks.
//
// It walks a folder tree (symbolic links are not followed), keeps the files
// with one of the eleven audio extensions, reads title, artist, album and
// duration through TagLib (falling back to the file name), drops clips
// shorter than a minimum and duplicates, and answers the tracks sorted by
// lower-cased title.
//
// Every call here blocks on the disk: callers run scans off the UI thread
// (LocalMusicController uses a worker of the global thread pool). The
// scanner keeps no state; the duplicate sets belong to the caller so that
// several folders of one scan share them. A scan may be stopped early
// through `stop`; it then answers what it found so far.

#include "library/domain/track.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

namespace moravine {

// The path trimmed, with every "\" turned into "/".
QString normalizeLocalAudioPath(const QString &path);
// The text after the last "/", or the whole path.
QString basenameOfLocalPath(const QString &path);
// ".flac" for "a/Song.FLAC"; empty when the base name has no dot at index 1
// or later, or ends in its dot.
QString localAudioExtension(const QString &path);
// The eleven audio extensions, lower case with the dot.
const QStringList &localAudioExtensions();

struct LocalAudioMetadata {
    QString title;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<int> durationSeconds;
};

struct LocalScanResult {
    QList<Track> tracks;  // sorted by lower-cased title
    int ignoredCount = 0;  // files dropped by the minimum-duration rule
};

// Shared by all folders of one scan.
struct LocalScanSeen {
    QSet<QString> sizeKeys;  // "<file name>_<bytes>"
    QSet<QString> paths;     // normalised paths
};

class LocalAudioScanner {
public:
    // (path as listed, tracks this call has added so far)
    using FolderProgress = std::function<void(const QString &path, int count)>;
    // (progress text, tracks found so far over all folders)
    using ScanProgress = std::function<void(const QString &text, int count)>;

    // A file of this many bytes per second of the minimum counts as long
    // enough when its duration is unknown.
    static constexpr qint64 bytesPerSecondEstimate = 16384;

    // Scans one folder tree. `minDurationSeconds` <= 0 switches the filter
    // off. A missing folder, or one that cannot be listed, gives nothing.
    LocalScanResult scanDirectoryWithFilter(const QString &directory, int minDurationSeconds,
                                            const FolderProgress &progress, LocalScanSeen &seen,
                                            const std::atomic<bool> *stop = nullptr) const;

    // The standard folders (see standardDirectories) followed by `folders`,
    // each distinct text once, with one pair of duplicate sets. The progress
    // text of a folder is `scanningText` with "{name}" replaced by the
    // folder's name (the caller's language).
    LocalScanResult scanAllDeviceAudio(const QStringList &folders, int minDurationSeconds,
                                       const ScanProgress &progress, const QStringList &standardDirectories,
                                       const std::atomic<bool> *stop = nullptr,
                                       const QString &scanningText = QStringLiteral("Scanning {name}...")) const;

    // "<HOME>/Music" and "<HOME>/Downloads" when HOME is set and not empty.
    static QStringList getStandardAudioDirectories();

    // Never fails: a file whose tags cannot be read gets its file-name facts.
    static LocalAudioMetadata extractMetadata(const QString &filePath, const QString &extension);
    static LocalAudioMetadata parseFromFileName(const QString &fileName);
    // True when the track is new (and now recorded), false for a duplicate
    // by path, or by file name and size.
    static bool registerUniqueLocalTrack(const Track &track, LocalScanSeen &seen);

    // Sorts by lower-cased title (code-unit order); stable for equal titles.
    static void sortByTitle(QList<Track> &tracks);
};

}  // namespace moravine
