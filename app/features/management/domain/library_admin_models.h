#pragma once
// The records of the library administration calls: the scanner's status,
// a scan's result, the file-system watcher, the directory roots the server
// may use and one level of a root's directory tree, and a directory chosen
// for assignment.
//
// Two reading styles, as the server's answers deserve:
// - status, watcher and scan result are read leniently: a body that is not a
//   map reads as a map without keys; numbers may come as numeric text;
//   booleans as JSON booleans or the text "true" in any case; times as
//   ISO-8601 text; a snake_case key falls back to its camelCase form when it
//   is missing or null. Only a scan result without a readable scan time, or
//   a status whose "libraries" is present and not a list, fails.
// - roots and listings take the text form of ids, names and paths, and the
//   JSON literal true for flags; a "directories" value that is present and
//   not a list fails.
// Failures throw LibraryFormatError.

#include "core/json/json_text.h"
#include "library/domain/library_summary.h"
#include "library/domain/track.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace moravine {

// One library inside the scanner's status.
struct LibraryStatusLibrary {
    QString id;  // "id" in its text form; empty when the server gives none
    QString name;
    int trackCount = 0;
    QList<LibraryDirectory> directories;

    static LibraryStatusLibrary fromJson(const QJsonObject &json);
};

struct LibraryStatus {
    QString directory;  // the server's music directory; empty when none
    int trackCount = 0;
    bool scanning = false;
    std::optional<QDateTime> lastScannedAt;
    std::optional<QString> lastError;  // trimmed, never blank
    QList<LibraryStatusLibrary> libraries;

    static LibraryStatus fromJson(const QJsonValue &body);
};

struct LibraryScanResult {
    QList<Track> tracks;
    int total = 0;  // "total", else the number of tracks read
    QDateTime scannedAt;

    // Throws LibraryFormatError "Invalid library scan timestamp" without a
    // readable scan time.
    static LibraryScanResult fromJson(const QJsonValue &body);
};

struct LibraryWatchStatus {
    bool enabled = false;
    bool active = false;
    std::optional<QString> lastError;  // trimmed, never blank

    static LibraryWatchStatus fromJson(const QJsonValue &body);
};

// A directory root the server is authorised to use.
struct LibraryRoot {
    QString id;
    QString name;

    static LibraryRoot fromJson(const QJsonObject &json);
};

// A child directory in a root listing.
struct LibraryRootEntry {
    QString name;
    QString path;  // relative to the root, as the server gives it
    bool occupied = false;
    std::optional<QString> libraryName;
    bool hasChildren = false;

    static LibraryRootEntry fromJson(const QJsonObject &json);
};

// One level of a root's tree. `occupied` and `libraryName` describe the
// browsed directory itself.
struct LibraryRootBrowse {
    QList<LibraryRootEntry> entries;
    bool occupied = false;
    std::optional<QString> libraryName;

    static LibraryRootBrowse fromJson(const QJsonObject &json);
};

// A directory chosen for assignment: a root and a path inside it (empty for
// the root itself).
struct LibraryDirectorySelection {
    QString root;
    QString path;

    // {"root": ..., "path": ...}, in this order.
    OrderedJsonObject toJson() const;
    friend bool operator==(const LibraryDirectorySelection &, const LibraryDirectorySelection &) = default;
};

// The lenient readers the records above share, for tests and other records.
namespace library_json {
// A JSON object as it is; anything else an empty map.
QJsonObject asMap(const QJsonValue &body);
// Integer: a JSON number truncated, decimal text; nullopt otherwise.
std::optional<int> lenientInt(const QJsonValue &value);
// Boolean: a JSON boolean, or text equal to "true" once lower-cased (not
// trimmed); false otherwise.
bool lenientBool(const QJsonValue &value);
// Time: ISO-8601 text (not blank; surrounding blanks make it unreadable).
std::optional<QDateTime> lenientTime(const QJsonValue &value);
// The value under `key`, or under `fallback` when that is missing or null.
QJsonValue valueOf(const QJsonObject &json, const char *key, const char *fallback = nullptr);
}  // namespace library_json

}  // namespace moravine
