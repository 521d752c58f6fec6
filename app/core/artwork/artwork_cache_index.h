#pragma once
// The artwork cache's index: one entry per cache key, kept in insertion
// order, and its file form "index.json":
//
//   {"version":1,"entries":{"<key>":{"fileName":...,"etag":...,"bytes":...,
//    "lastAccessedAt":...,"hits":...,"expiresAt":...},...}}
//
// Times are local times without a zone ("2025-03-01T08:15:30.123").

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace moravine {

struct ArtworkCacheEntry {
    QString fileName;             // inside the cache folder
    std::optional<QString> etag;  // the response's ETag, trimmed
    qint64 bytes = 0;             // length of the stored body
    QDateTime lastAccessedAt;     // last served or stored
    qint64 hits = 0;              // times served or stored
    QDateTime expiresAt;          // served without asking the server until then

    // Same file, tag and size; new hits, last access and (optionally) expiry.
    ArtworkCacheEntry copyWith(qint64 newHits, const QDateTime &lastAccess,
                               const std::optional<QDateTime> &expiry = std::nullopt) const;

    bool operator==(const ArtworkCacheEntry &other) const = default;
};

// Entries by cache key, in the order keys were first added.
class ArtworkEntryMap {
public:
    const ArtworkCacheEntry *find(const QString &key) const;
    // Replaces the entry of an existing key in place, or adds it at the end.
    void insert(const QString &key, const ArtworkCacheEntry &entry);
    std::optional<ArtworkCacheEntry> remove(const QString &key);
    const QStringList &keys() const { return _order; }
    qsizetype size() const { return _order.size(); }
    bool isEmpty() const { return _order.isEmpty(); }
    void clear();

private:
    QStringList _order;
    QHash<QString, ArtworkCacheEntry> _entries;
};

// The compact JSON text of the index.
QByteArray encodeArtworkIndex(const ArtworkEntryMap &entries);
// The entries of an index text. Anything but a version-1 index whose every
// entry has the right types gives an empty map; entries without a file name
// or with one that is not a plain name inside the folder are dropped.
ArtworkEntryMap decodeArtworkIndex(const QByteArray &text);

// "yyyy-MM-ddTHH:mm:ss.zzz" in local time.
QString formatArtworkTime(const QDateTime &time);
// Parses an ISO-8601 time (local without a zone); the Unix epoch when the
// text is empty or does not parse.
QDateTime parseArtworkTime(const QString &text);

// A single plain file name: not empty, not "." or "..", no slash or backslash.
bool isSafeArtworkFileName(const QString &name);

}  // namespace moravine
