/*
 * Turns the offline records into JSON text and back, and derives from response headers what a
 * download needs for resuming and for checking its content. Each toJson builds its bytes by hand
 * through the offline_json writers, which keeps the member order fixed, and each fromJson goes
 * through the matching readers, where a missing member becomes an absent value or a default. The
 * larger records nest the smaller ones, so a type error deep inside a stored entry surfaces from
 * the outermost fromJson. Times pass through formatOfflineTime and parseOfflineTime, which have to
 * stay in step.
 */
#include "features/offline/domain/offline_records.h"

#include "core/json/json_text.h"
#include "features/offline/domain/offline_errors.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QUrlQuery>

namespace moravine {

using namespace std::chrono;

// Cut to microseconds, the finest unit formatOfflineTime writes, so a time equals itself after
// being stored and read back.
OfflineTime offlineNow() { return time_point_cast<microseconds>(system_clock::now()); }

QString formatOfflineTime(OfflineTime time) {
    const qint64 us = time.time_since_epoch().count();
    // Rounds down for times before 1970 as well, so the fraction below is never negative. For us =
    // -1 this gives -((1 + 999999) / 1000000) = -1 second and a fraction of 999999, written as
    // 23:59:59.999999 on the last day of 1969.
    const qint64 seconds = us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
    const qint64 fraction = us - seconds * 1000000;
    const QDateTime dateTime = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    const QString base = dateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Whole milliseconds take the short form: a fraction of 678000 is written ".678Z", but 678900
    // is written ".678900Z". The zero padding matters, since 5000 has to become ".005" and not
    // ".5".
    if (fraction % 1000 == 0) return base + QStringLiteral(".%1Z").arg(fraction / 1000, 3, 10, QLatin1Char('0'));
    return base + QStringLiteral(".%1Z").arg(fraction, 6, 10, QLatin1Char('0'));
}

OfflineTime parseOfflineTime(const std::optional<QString> &text) {
    // Seconds, fraction and zone may each be missing, but a date alone does not match. The
    // fraction can only follow seconds and has one to nine digits.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,9}))?)?\\s*(Z|[+-]\\d{2}(?::?\\d{2})?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    if (!text) return OfflineTime{};
    const auto match = pattern.match(text->trimmed());
    if (!match.hasMatch()) return OfflineTime{};
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    // The pattern checks only digit counts, so impossible dates such as 30 February and hours such
    // as 24 are caught here. A leap second written as 60 is refused too and gives the epoch.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59) return OfflineTime{};
    // Pads or cuts the fraction to exactly six digits so that it reads as microseconds: "5"
    // becomes "500000", and "123456789" becomes "123456", cut and not rounded.
    const QString fractionText = (match.captured(7) + QStringLiteral("000000")).left(6);
    qint64 us = QDateTime(date, QTime(hour, minute, second), Qt::UTC).toSecsSinceEpoch() * 1000000 +
                fractionText.toLongLong();
    const QString zone = match.captured(8);
    if (!zone.isEmpty() && zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
        // Without its colon "+05:30" is "0530", which is 5 * 60 + 30 = 330 minutes; "+05" has two
        // digits and counts no minutes. The offset is subtracted to reach UTC, so 03:00+05:30 is
        // 21:30 on the day before, while a "-" zone moves the time forward.
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int offsetMinutes = digits.left(2).toInt() * 60 + (digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0);
        us -= (zone.startsWith(QLatin1Char('-')) ? -1 : 1) * qint64(offsetMinutes) * 60 * 1000000;
    }
    return OfflineTime{microseconds(us)};
}

namespace offline_json {

// The result is a finished JSON value with its quotes, ready to be passed to object or array;
// callers must not quote it again.
QByteArray text(const std::optional<QString> &value) {
    return value ? compactJsonString(*value).toUtf8() : QByteArrayLiteral("null");
}

QByteArray integer(const std::optional<qint64> &value) {
    return value ? QByteArray::number(*value) : QByteArrayLiteral("null");
}

// The members in the given order.
static QByteArray objectOf(const QList<std::pair<const char *, QByteArray>> &members) {
    // Keys are written without escaping, so they have to be plain names, and each value must
    // already be valid JSON. A raw string passed as a value would break the record.
    QByteArray out = "{";
    bool first = true;
    for (const auto &[key, value] : members) {
        if (!first) out += ',';
        first = false;
        out += '"';
        out += key;
        out += "\":";
        out += value;
    }
    return out + '}';
}

QByteArray object(std::initializer_list<std::pair<const char *, QByteArray>> members) {
    return objectOf(QList<std::pair<const char *, QByteArray>>(members));
}

QByteArray array(const QList<QByteArray> &items) { return '[' + items.join(',') + ']'; }

std::optional<QString> readText(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString())
        throw OfflineTypeError(QStringLiteral("\"%1\" must be a string").arg(QLatin1String(key)));
    return value.toString();
}

// JSON numbers arrive here as doubles, so whole numbers are exact up to 2^53.
std::optional<qint64> readInteger(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isDouble()) throw OfflineTypeError(QStringLiteral("\"%1\" must be an integer").arg(QLatin1String(key)));
    const double number = value.toDouble();
    // The cast drops the fraction, and comparing it with the original finds one: 12.5 becomes 12
    // and is refused, while 12.0 passes as 12.
    if (number != double(qint64(number)))
        throw OfflineTypeError(QStringLiteral("\"%1\" must be an integer").arg(QLatin1String(key)));
    return qint64(number);
}

// The empty object lets the nested fromJson run as usual and find every member missing, so an
// older or shorter record needs no special case in the callers.
QJsonObject readObject(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isObject()) throw OfflineTypeError(QStringLiteral("\"%1\" must be an object").arg(QLatin1String(key)));
    return value.toObject();
}

// Returns the top-level object or array as a value. Callers still have to check which of the two
// they got, as tryDecode does.
QJsonValue parse(const QByteArray &text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) throw OfflineFormatError(error.errorString());
    if (document.isObject()) return document.object();
    if (document.isArray()) return document.array();
    return QJsonValue();
}

}  // namespace offline_json

namespace {

// `name` must be lower case, since only the received key is lowered. The first header of that name
// decides: if it is blank the result is absent, and a later header of the same name is not looked
// at.
std::optional<QString> headerValue(const QList<std::pair<QByteArray, QByteArray>> &headers, QByteArrayView name) {
    for (const auto &[key, value] : headers) {
        if (key.toLower() != name) continue;
        const QString trimmed = QString::fromUtf8(value).trimmed();
        if (trimmed.isEmpty()) return std::nullopt;
        return trimmed;
    }
    return std::nullopt;
}

// Accepts just the 64 hex digits of a SHA-256, blanks around them aside, and returns them in lower
// case so that results from different sources compare equal as text.
std::optional<QString> normalizedHex(const std::optional<QString> &value) {
    if (!value) return std::nullopt;
    const QString text = value->trimmed().toLower();
    static const QRegularExpression hex(QStringLiteral("^[a-f0-9]{64}$"));
    if (!hex.match(text).hasMatch()) return std::nullopt;
    return text;
}

std::optional<QString> unquote(const std::optional<QString> &value) {
    if (!value) return std::nullopt;
    const QString text = value->trimmed();
    // The size check matters for a lone quote, which both starts and ends the text. A weak tag
    // starts with W and therefore keeps its quotes, so normalizedHex refuses it afterwards.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

// The metadata's fields: the stored key, the response header it comes from
// (none for the checksum the download computed) and the member.
struct MetadataField {
    const char *key;
    // Written in lower case because headerValue compares it with the lowered header name; null
    // keeps the field out of fromHeaders.
    const char *header;
    std::optional<QString> OfflineMediaMetadata::*member;
};

// In the stored record's order.
const MetadataField kMetadataFields[] = {
    {"contentType", "content-type", &OfflineMediaMetadata::contentType},
    {"digest", "digest", &OfflineMediaMetadata::digest},
    {"eTag", "etag", &OfflineMediaMetadata::eTag},
    {"lastModified", "last-modified", &OfflineMediaMetadata::lastModified},
    {"mediaVersion", "x-media-version", &OfflineMediaMetadata::mediaVersion},
    {"sha256", nullptr, &OfflineMediaMetadata::sha256},
};

}  // namespace

// Walks the same table as toJson and fromJson, so one new row there covers header, writing and
// reading. `sha256` has no header and stays absent until withSha256 sets it.
OfflineMediaMetadata OfflineMediaMetadata::fromHeaders(const QList<std::pair<QByteArray, QByteArray>> &headers) {
    OfflineMediaMetadata metadata;
    for (const MetadataField &field : kMetadataFields)
        if (field.header) metadata.*field.member = headerValue(headers, field.header);
    return metadata;
}

// The tag is returned with its quotes, as If-Range requires. Blanks are checked again because
// values read by fromJson, unlike those from headers, have not been trimmed. With only a weak tag
// the date is tried next.
std::optional<QByteArray> OfflineMediaMetadata::resumeValidator() const {
    // A weak ETag ("W/...") may not be used with If-Range.
    if (eTag && !eTag->trimmed().isEmpty() && !eTag->trimmed().startsWith(QLatin1String("W/")))
        return eTag->trimmed().toUtf8();
    if (lastModified && !lastModified->trimmed().isEmpty()) return lastModified->trimmed().toUtf8();
    return std::nullopt;
}

std::optional<QString> offlineSha256FromDigest(const QString &digest) {
    // The name must stand at the start or after a comma, so "md5=..., sha-256=..." finds its
    // second part and a longer name that merely ends in sha-256 is not taken. The value runs to
    // the next quote, comma or blank.
    static const QRegularExpression pattern(QStringLiteral("(?:^|,)\\s*sha-256\\s*=\\s*\"?([^\",\\s]+)\"?"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(digest);
    if (!match.hasMatch()) return std::nullopt;
    QByteArray value = match.captured(1).toLatin1();
    // "-" and "_" occur only in the URL-safe Base64 alphabet. The right one must be chosen up
    // front, because decoding stops with an error at the first foreign character.
    const auto options = value.contains('-') || value.contains('_') ? QByteArray::Base64UrlEncoding
                                                                      : QByteArray::Base64Encoding;
    const auto decoded =
        QByteArray::fromBase64Encoding(value, options | QByteArray::AbortOnBase64DecodingErrors);
    // A SHA-256 has 32 bytes, which become 64 hex digits, the same form normalizedHex returns. A
    // value that decodes to another length counts as no digest.
    if (!decoded || decoded.decoded.size() != 32) return std::nullopt;
    return QString::fromLatin1(decoded.decoded.toHex());
}

// A media version or ETag that is not a hash, such as "v12", is passed over without error. When
// the digest does not decode either, the result is absent and gives nothing to compare a download
// with.
std::optional<QString> OfflineMediaMetadata::expectedSha256() const {
    if (auto value = normalizedHex(mediaVersion)) return value;
    if (auto value = normalizedHex(unquote(eTag))) return value;
    if (digest) return offlineSha256FromDigest(*digest);
    return std::nullopt;
}

QByteArray OfflineMediaMetadata::toJson() const {
    QList<std::pair<const char *, QByteArray>> members;
    for (const MetadataField &field : kMetadataFields) members.append({field.key, offline_json::text(this->*field.member)});
    return offline_json::objectOf(members);
}

OfflineMediaMetadata OfflineMediaMetadata::fromJson(const QJsonObject &json) {
    OfflineMediaMetadata metadata;
    for (const MetadataField &field : kMetadataFields) metadata.*field.member = offline_json::readText(json, field.key);
    return metadata;
}

namespace {
// Treats blank text as absent, so the display methods do not show an empty title, artist or album.
std::optional<QString> trimmedOrNone(const std::optional<QString> &value) {
    if (!value || value->trimmed().isEmpty()) return std::nullopt;
    return value->trimmed();
}
}  // namespace

// Values are copied as they are, untrimmed; tidying is left to the display methods, so the stored
// record keeps the original text.
OfflineTrackSnapshot OfflineTrackSnapshot::fromTrack(const Track &track) {
    OfflineTrackSnapshot snapshot;
    snapshot.title = track.title;
    snapshot.artist = track.artist;
    snapshot.album = track.album;
    if (track.durationSeconds) snapshot.durationSeconds = *track.durationSeconds;
    snapshot.genres = track.genres;
    snapshot.artworkUrl = track.artworkUrl;
    snapshot.fileName = track.fileName;
    snapshot.extension = track.extension;
    snapshot.format = track.format;
    return snapshot;
}

QString OfflineTrackSnapshot::displayTitle() const {
    return trimmedOrNone(title).value_or(QString(Track::untitledTitle));
}
std::optional<QString> OfflineTrackSnapshot::displayArtist() const { return trimmedOrNone(artist); }
std::optional<QString> OfflineTrackSnapshot::displayAlbum() const { return trimmedOrNone(album); }

// Not an exact reverse of fromTrack: title, artist and album go through the display methods, so "
// Song " comes back as "Song" and a blank title as the untitled text.
Track OfflineTrackSnapshot::toTrack(const QString &trackId) const {
    Track track(trackId, displayTitle());
    track.artist = displayArtist();
    track.album = displayAlbum();
    track.genres = genres;
    // The record holds 64 bits and the track takes an int, hence the explicit narrowing.
    if (durationSeconds) track.durationSeconds = int(*durationSeconds);
    track.artworkUrl = artworkUrl;
    track.fileName = fileName;
    track.extension = extension;
    track.format = format;
    return track;
}

QByteArray OfflineTrackSnapshot::toJson() const {
    using namespace offline_json;
    QList<QByteArray> genreItems;
    for (const QString &genre : genres) genreItems << text(genre);
    return object({{"album", text(album)},
                   {"artist", text(artist)},
                   {"durationSeconds", integer(durationSeconds)},
                   {"extension", text(extension)},
                   {"fileName", text(fileName)},
                   {"format", text(format)},
                   {"genres", array(genreItems)},
                   {"artworkUrl", text(artworkUrl)},
                   {"title", text(title)}});
}

OfflineTrackSnapshot OfflineTrackSnapshot::fromJson(const QJsonObject &json) {
    using namespace offline_json;
    OfflineTrackSnapshot snapshot;
    snapshot.album = readText(json, "album");
    snapshot.artist = readText(json, "artist");
    snapshot.durationSeconds = readInteger(json, "durationSeconds");
    snapshot.extension = readText(json, "extension");
    snapshot.fileName = readText(json, "fileName");
    snapshot.format = readText(json, "format");
    const QJsonValue genres = json.value(QLatin1String("genres"));
    // Genres are read more leniently than the other members: items that are not strings are
    // skipped, so ["Rock", 3] gives only "Rock". A value that is neither a list nor null still
    // throws.
    if (genres.isArray()) {
        for (const QJsonValue &item : genres.toArray())
            if (item.isString()) snapshot.genres << item.toString();
    } else if (!genres.isUndefined() && !genres.isNull()) {
        throw OfflineTypeError(QStringLiteral("\"genres\" must be a list"));
    }
    snapshot.artworkUrl = readText(json, "artworkUrl");
    snapshot.title = readText(json, "title");
    return snapshot;
}

QByteArray OfflineSupplementalResources::toJson() const {
    using namespace offline_json;
    return object({{"artworkContentType", text(artworkContentType)},
                   {"artworkFileName", text(artworkFileName)},
                   {"lyricsFileName", text(lyricsFileName)}});
}

OfflineSupplementalResources OfflineSupplementalResources::fromJson(const QJsonObject &json) {
    using namespace offline_json;
    OfflineSupplementalResources resources;
    resources.artworkContentType = readText(json, "artworkContentType");
    resources.artworkFileName = readText(json, "artworkFileName");
    resources.lyricsFileName = readText(json, "lyricsFileName");
    return resources;
}

QByteArray OfflineCachedLyrics::encode() const {
    using namespace offline_json;
    return object({{"content", text(content)}, {"encoding", text(encoding)}, {"path", text(path)}});
}

// Works without readText, so a member of the wrong type counts as missing and does not throw. An
// empty object still yields a record, with empty content; only text that is not JSON or not an
// object yields nothing.
std::optional<OfflineCachedLyrics> OfflineCachedLyrics::tryDecode(const QByteArray &text) {
    QJsonValue value;
    try {
        value = offline_json::parse(text);
    } catch (const OfflineFormatError &) {
        return std::nullopt;
    }
    if (!value.isObject()) return std::nullopt;
    const QJsonObject json = value.toObject();
    const QJsonValue content = json.value(QLatin1String("content"));
    const QJsonValue path = json.value(QLatin1String("path"));
    const QJsonValue encoding = json.value(QLatin1String("encoding"));
    std::optional<OfflineCachedLyrics> lyrics(std::in_place);
    lyrics->content = content.isString() ? content.toString() : QString();
    if (path.isString()) lyrics->path = path.toString();
    if (encoding.isString()) lyrics->encoding = encoding.toString();
    return lyrics;
}

QByteArray OfflineCacheEntry::toJson() const {
    using namespace offline_json;
    return object({{"bytes", integer(bytes)},
                   {"completedAt", text(formatOfflineTime(completedAt))},
                   {"fileName", text(fileName)},
                   {"lastAccessedAt", text(formatOfflineTime(lastAccessedAt))},
                   {"metadata", metadata.toJson()},
                   {"resources", resources.toJson()},
                   {"trackSnapshot", trackSnapshot.toJson()},
                   {"trackId", text(trackId)}});
}

// Missing members do not fail: the count becomes 0, the names empty and the times the epoch, so
// callers have to be ready for an entry without a track id or file name. Unparseable time text
// also gives the epoch, but a time stored as a number throws.
OfflineCacheEntry OfflineCacheEntry::fromJson(const QJsonObject &json) {
    using namespace offline_json;
    OfflineCacheEntry entry;
    entry.bytes = readInteger(json, "bytes").value_or(0);
    entry.completedAt = parseOfflineTime(readText(json, "completedAt"));
    entry.fileName = readText(json, "fileName").value_or(QString());
    entry.lastAccessedAt = parseOfflineTime(readText(json, "lastAccessedAt"));
    entry.metadata = OfflineMediaMetadata::fromJson(readObject(json, "metadata"));
    entry.resources = OfflineSupplementalResources::fromJson(readObject(json, "resources"));
    entry.trackSnapshot = OfflineTrackSnapshot::fromJson(readObject(json, "trackSnapshot"));
    entry.trackId = readText(json, "trackId").value_or(QString());
    return entry;
}

QByteArray OfflinePartialDownload::toJson() const {
    using namespace offline_json;
    // The address is written as it stands, so credentials have to be removed with
    // offlineStoredSourceUri before it gets here. Full encoding keeps it acceptable to the strict
    // parser in fromJson.
    return object({{"downloadedBytes", integer(downloadedBytes)},
                   {"metadata", metadata.toJson()},
                   {"trackSnapshot", trackSnapshot.toJson()},
                   {"scope", scope.toJson()},
                   {"sourceUri", text(sourceUri.toString(QUrl::FullyEncoded))},
                   {"totalBytes", integer(totalBytes)},
                   {"trackId", text(trackId)},
                   {"updatedAt", text(formatOfflineTime(updatedAt))}});
}

OfflinePartialDownload OfflinePartialDownload::fromJson(const QJsonObject &json) {
    using namespace offline_json;
    const QString source = readText(json, "sourceUri").value_or(QString());
    const QUrl uri(source, QUrl::StrictMode);
    // An empty QUrl also counts as invalid, so a missing address is let through first and leaves
    // `uri` empty.
    if (!source.isEmpty() && !uri.isValid()) throw OfflineFormatError(QStringLiteral("Invalid sourceUri: ") + uri.errorString());
    // The values are given by position and must follow the order of the members in the struct.
    // They are evaluated in that order too, so a bad scope is reported before a bad member further
    // down.
    return OfflinePartialDownload{
        OfflineCacheScope::fromJson(readObject(json, "scope")),
        readText(json, "trackId").value_or(QString()),
        uri,
        readInteger(json, "downloadedBytes").value_or(0),
        readInteger(json, "totalBytes"),
        OfflineMediaMetadata::fromJson(readObject(json, "metadata")),
        OfflineTrackSnapshot::fromJson(readObject(json, "trackSnapshot")),
        parseOfflineTime(readText(json, "updatedAt")),
    };
}

// Works on a copy and rewrites the query only when the token is present, so other queries keep
// their exact text. For example "?id=7&access_token=abc" is stored as "?id=7".
QUrl offlineStoredSourceUri(const QUrl &uri) {
    QUrl stored = uri;
    stored.setUserInfo(QString());
    QUrlQuery query(stored);
    if (query.hasQueryItem(QStringLiteral("access_token"))) {
        query.removeAllQueryItems(QStringLiteral("access_token"));
        // A null QString removes the query along with its "?", which matters when the token was
        // the only item.
        stored.setQuery(query.isEmpty() ? QString() : query.query(QUrl::FullyEncoded), QUrl::StrictMode);
        if (query.isEmpty()) stored.setQuery(QString());
    }
    return stored;
}

}  // namespace moravine
