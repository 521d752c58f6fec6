/*
 * Keeps the artwork index in memory as a hash for lookup plus a list for order, and turns it into
 * JSON text and back. Reading is strict about types: one value of the wrong type empties the whole
 * result, while a missing or unfit file name drops just its own entry. Nothing here touches the
 * disk.
 */
#include "core/artwork/artwork_cache_index.h"

#include "core/artwork/artwork_cache_scope.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>

namespace moravine {

ArtworkCacheEntry ArtworkCacheEntry::copyWith(qint64 newHits, const QDateTime &lastAccess,
                                              const std::optional<QDateTime> &expiry) const {
    ArtworkCacheEntry copy = *this;
    copy.hits = newHits;
    copy.lastAccessedAt = lastAccess;
    // Without a new expiry the old one stays, so counting a hit does not make a stale image fresh
    // again.
    if (expiry) copy.expiresAt = *expiry;
    return copy;
}

const ArtworkCacheEntry *ArtworkEntryMap::find(const QString &key) const {
    const auto it = _entries.constFind(key);
    // The pointer leads into the hash and holds only until the map next changes, so copy what is
    // needed before an insert or remove.
    return it == _entries.cend() ? nullptr : &it.value();
}

void ArtworkEntryMap::insert(const QString &key, const ArtworkCacheEntry &entry) {
    // The check has to come before the insert, which would make the key look known. Inserting a, b
    // and then a again leaves the order a, b.
    if (!_entries.contains(key)) _order.append(key);
    _entries.insert(key, entry);
}

std::optional<ArtworkCacheEntry> ArtworkEntryMap::remove(const QString &key) {
    const auto it = _entries.find(key);
    if (it == _entries.end()) return std::nullopt;
    // Copied out first, as erase() ends the iterator and the caller still needs the file name and
    // size.
    ArtworkCacheEntry entry = it.value();
    _entries.erase(it);
    _order.removeOne(key);
    return entry;
}

void ArtworkEntryMap::clear() {
    _order.clear();
    _entries.clear();
}

QString formatArtworkTime(const QDateTime &time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QDateTime parseArtworkTime(const QString &text) {
    const QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    // The epoch lies in the past, so an unreadable expiry means the image is revalidated at its
    // next use, and an unreadable last access sorts as very old.
    return parsed.isValid() ? parsed : QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
}

bool isSafeArtworkFileName(const QString &name) {
    // The name can come from index.json and is later used to serve and delete files, so it must
    // not lead to another folder. Dots inside a name are fine: "a..b" passes.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QByteArray encodeArtworkIndex(const ArtworkEntryMap &entries) {
    // Written by hand so that the members keep their documented order.
    QString out = QStringLiteral("{\"version\":1,\"entries\":{");
    bool first = true;
    for (const QString &key : entries.keys()) {
        // The dereference relies on the list and the hash holding the same keys, which insert(),
        // remove() and clear() keep true.
        const ArtworkCacheEntry &e = *entries.find(key);
        if (!first) out += QLatin1Char(',');
        first = false;
        out += compactJsonString(key);
        out += QStringLiteral(":{\"fileName\":") + compactJsonString(e.fileName);
        out += QStringLiteral(",\"etag\":") + (e.etag ? compactJsonString(*e.etag) : QStringLiteral("null"));
        out += QStringLiteral(",\"bytes\":") + QString::number(e.bytes);
        out += QStringLiteral(",\"lastAccessedAt\":") + compactJsonString(formatArtworkTime(e.lastAccessedAt));
        out += QStringLiteral(",\"hits\":") + QString::number(e.hits);
        out += QStringLiteral(",\"expiresAt\":") + compactJsonString(formatArtworkTime(e.expiresAt));
        out += QLatin1Char('}');
    }
    out += QStringLiteral("}}");
    return out.toUtf8();
}

namespace {

// Reads one entry; false when a member has the wrong type (the whole index
// is then ignored). `keep` is false for an entry to drop.
bool readEntry(const QJsonObject &json, ArtworkCacheEntry &entry, bool &keep) {
    keep = true;
    const QJsonValue fileName = json.value(QLatin1String("fileName"));
    if (fileName.isUndefined() || fileName.isNull()) {
        // No early return here: the other members are still checked, so
        // {"fileName":null,"bytes":"12"} rejects the whole index and does not just drop this
        // entry.
        keep = false;
    } else if (!fileName.isString()) {
        return false;
    } else {
        entry.fileName = fileName.toString();
    }

    const QJsonValue etag = json.value(QLatin1String("etag"));
    if (etag.isString())
        entry.etag = etag.toString();
    else if (!etag.isUndefined() && !etag.isNull())
        return false;

    const auto readInteger = [&json](const char *name, qint64 &target) {
        const QJsonValue value = json.value(QLatin1String(name));
        if (value.isUndefined() || value.isNull()) {
            target = 0;
            return true;
        }
        if (!value.isDouble()) return false;
        // JSON numbers arrive as doubles; a fraction is cut off, so 12.7 becomes 12.
        target = qint64(value.toDouble());
        return true;
    };
    if (!readInteger("bytes", entry.bytes) || !readInteger("hits", entry.hits)) return false;

    const auto readTime = [&json](const char *name, QDateTime &target) {
        const QJsonValue value = json.value(QLatin1String(name));
        if (value.isUndefined() || value.isNull()) {
            target = parseArtworkTime(QString());
            return true;
        }
        if (!value.isString()) return false;
        target = parseArtworkTime(value.toString());
        return true;
    };
    if (!readTime("lastAccessedAt", entry.lastAccessedAt) || !readTime("expiresAt", entry.expiresAt)) return false;

    if (keep && !isSafeArtworkFileName(entry.fileName)) keep = false;
    return true;
}

}  // namespace

ArtworkEntryMap decodeArtworkIndex(const QByteArray &text) {
    ArtworkEntryMap map;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return map;
    const QJsonObject root = document.object();
    const QJsonValue version = root.value(QLatin1String("version"));
    if (!version.isDouble() || version.toDouble() != 1) return map;
    const QJsonValue entries = root.value(QLatin1String("entries"));
    if (!entries.isObject()) return map;

    // QJsonObject keeps its members sorted by key, so the order of the file
    // is not kept; it has no meaning for reading.
    const QJsonObject members = entries.toObject();
    for (auto it = members.begin(); it != members.end(); ++it) {
        // Returns a new empty map, not the one filled so far, so a bad third entry also discards
        // the first two.
        if (!it.value().isObject()) return {};
        ArtworkCacheEntry entry;
        bool keep = true;
        if (!readEntry(it.value().toObject(), entry, keep)) return {};
        if (keep) map.insert(it.key(), entry);
    }
    return map;
}

}  // namespace moravine
