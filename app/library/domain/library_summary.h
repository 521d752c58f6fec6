#pragma once
// The server's libraries: LibrarySummary (one library of a kind, music,
// audiobook or music video, with the server directories that feed it) and
// LibraryDirectory, read from the server's JSON, and the helpers that pick
// the music and music-video libraries out of a list.
//
// The kind is kept exactly as the server sent it. Every comparison goes
// through normalizedLibraryKind(), so a library has the same kind on every
// screen (" Music_Video " is a music-video library everywhere).
//
// Reading is strict where the server's record would otherwise be misread:
// a track count, directory id or sort order that is present but not a JSON
// number, or a directory list that is not a list, fails the whole read with
// LibraryFormatError. Text fields take the text form of any value.

#include "core/network/api_error.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace moravine {

// A library record (or another administration record) could not be read:
// an ApiError with the failure's text and no status code.
class LibraryFormatError : public ApiError {
public:
    explicit LibraryFormatError(const QString &message) : ApiError(message) {}
};

struct LibraryDirectory {
    qint64 id = 0;
    QString path;
    bool missing = false;  // the directory is gone from the server's disk

    // "id" a JSON number (truncated; missing or null: 0), "path" as text,
    // "missing" only for the literal true. A "sort_order" that is present
    // and not a number fails the read too.
    static LibraryDirectory fromJson(const QJsonObject &json);
};

struct LibrarySummary {
    QString id;
    QString name;
    int trackCount = 0;
    QString kind;  // as received; compare through normalizedLibraryKind
    QList<LibraryDirectory> directories;

    // "id", "name" and "kind" in their text form (a number 7 reads as "7",
    // missing or null as empty), "track_count" a JSON number (truncated;
    // missing or null: 0), "directories" a list of maps (missing or null:
    // none; items that are not maps skipped).
    static LibrarySummary fromJson(const QJsonObject &json);
};

// The kind names of the server.
inline constexpr QLatin1StringView kMusicLibraryKind{"music"};
inline constexpr QLatin1StringView kAudiobookLibraryKind{"audiobook"};
inline constexpr QLatin1StringView kMusicVideoLibraryKind{"music_video"};

// The kind trimmed and lower-cased; "music" for a blank kind.
QString normalizedLibraryKind(const QString &kind);
bool isMusicVideoLibrary(const LibrarySummary &library);
bool isAudiobookLibrary(const LibrarySummary &library);
// The libraries of kind music (a blank kind included), in list order.
QList<LibrarySummary> musicLibraries(const QList<LibrarySummary> &libraries);
// The music-video libraries, in list order.
QList<LibrarySummary> musicVideoLibraries(const QList<LibrarySummary> &libraries);
// False for an all-libraries id and a blank one; otherwise whether a
// music-video library of the list has exactly the trimmed id.
bool isMusicVideoLibraryId(const std::optional<QString> &libraryId, const QList<LibrarySummary> &libraries);
// "all" for an all-libraries id; the trimmed id when a music library of the
// list has it; "all" otherwise.
QString resolveMusicLibrarySelection(const std::optional<QString> &libraryId,
                                     const QList<LibrarySummary> &libraries);

// The items of a "libraries" value: missing or null gives none, a value that
// is not a list fails, items that are not maps are skipped.
QList<LibrarySummary> readLibrarySummaries(const QJsonValue &list);

}  // namespace moravine
