#pragma once
// The records kept with offline downloads and their JSON forms: validators
// of the media (OfflineMediaMetadata), the track's facts
// (OfflineTrackSnapshot), stored lyrics and artwork, a finished download
// (OfflineCacheEntry) and an unfinished one (OfflinePartialDownload).
//
// JSON members are written in a fixed order, absent values as null, times
// as ISO-8601 UTC text with three fractional digits (six when the time has
// microseconds). Reading is lenient about missing members and strict about
// types: a member of the wrong JSON type throws OfflineTypeError.

#include "features/offline/domain/offline_cache_scope.h"
#include "library/domain/track.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <utility>

namespace moravine {

// A point in time with microseconds, always UTC.
using OfflineTime = std::chrono::sys_time<std::chrono::microseconds>;

OfflineTime offlineNow();
// "2026-01-02T03:04:05.678Z", or six fractional digits when the time has microseconds.
QString formatOfflineTime(OfflineTime time);
// ISO-8601 text (any number of fractional digits, "Z" or an offset; no
// zone means UTC). Missing or unparseable text gives the epoch.
OfflineTime parseOfflineTime(const std::optional<QString> &text);

// Small writers and readers for the stored records.
namespace offline_json {
QByteArray text(const std::optional<QString> &value);
QByteArray integer(const std::optional<qint64> &value);
QByteArray object(std::initializer_list<std::pair<const char *, QByteArray>> members);
QByteArray array(const QList<QByteArray> &items);
// Absent when missing or null; throws OfflineTypeError for another type.
std::optional<QString> readText(const QJsonObject &json, const char *key);
std::optional<qint64> readInteger(const QJsonObject &json, const char *key);
// A missing or null member is an empty object.
QJsonObject readObject(const QJsonObject &json, const char *key);
// Parses compact JSON text; throws OfflineFormatError when it is not JSON.
QJsonValue parse(const QByteArray &text);
}  // namespace offline_json

struct OfflineMediaMetadata {
    std::optional<QString> eTag;
    std::optional<QString> digest;
    std::optional<QString> mediaVersion;
    std::optional<QString> sha256;
    std::optional<QString> contentType;
    std::optional<QString> lastModified;  // the HTTP date of "Last-Modified"

    // "etag", "digest", "x-media-version", "content-type" and "last-modified"
    // from the first header of each name (any case), trimmed; empty counts as
    // absent.
    static OfflineMediaMetadata fromHeaders(const QList<std::pair<QByteArray, QByteArray>> &headers);

    // The SHA-256 a download must have: the media version, else the
    // unquoted ETag, when either is 64 hexadecimal digits, else the sha-256
    // of the Digest header. `sha256` is never consulted.
    std::optional<QString> expectedSha256() const;

    OfflineMediaMetadata withSha256(const std::optional<QString> &value) const {
        OfflineMediaMetadata copy = *this;
        copy.sha256 = value;
        return copy;
    }

    // What a resumed download sends as "If-Range", so that the server sends
    // the rest only of the very bytes already stored: a strong ETag, else
    // the Last-Modified date; none (no resume) without either.
    std::optional<QByteArray> resumeValidator() const;

    QByteArray toJson() const;
    static OfflineMediaMetadata fromJson(const QJsonObject &json);
    friend bool operator==(const OfflineMediaMetadata &, const OfflineMediaMetadata &) = default;
};

// The sha-256 value of a Digest header as lower-case hex, when it holds
// exactly 32 bytes.
std::optional<QString> offlineSha256FromDigest(const QString &digest);

struct OfflineTrackSnapshot {
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<qint64> durationSeconds;
    QStringList genres;
    std::optional<QString> artworkUrl;
    std::optional<QString> fileName;
    std::optional<QString> extension;
    std::optional<QString> format;

    static OfflineTrackSnapshot fromTrack(const Track &track);
    QString displayTitle() const;
    std::optional<QString> displayArtist() const;
    std::optional<QString> displayAlbum() const;
    Track toTrack(const QString &trackId) const;

    QByteArray toJson() const;
    static OfflineTrackSnapshot fromJson(const QJsonObject &json);
    friend bool operator==(const OfflineTrackSnapshot &, const OfflineTrackSnapshot &) = default;
};

struct OfflineSupplementalResources {
    std::optional<QString> lyricsFileName;
    std::optional<QString> artworkFileName;
    std::optional<QString> artworkContentType;

    QByteArray toJson() const;
    static OfflineSupplementalResources fromJson(const QJsonObject &json);
    friend bool operator==(const OfflineSupplementalResources &, const OfflineSupplementalResources &) = default;
};

// The lyric file kept with a download (also what the lyric read path gets
// from offlineCachedLyricsProvider).
struct OfflineCachedLyrics {
    QString content;
    std::optional<QString> encoding;
    std::optional<QString> path;  // the lyric file's path as the server reported it

    QByteArray encode() const;
    // The record, or nothing when the text is not a JSON object.
    static std::optional<OfflineCachedLyrics> tryDecode(const QByteArray &text);
    friend bool operator==(const OfflineCachedLyrics &, const OfflineCachedLyrics &) = default;
};

struct OfflineCacheEntry {
    QString trackId;
    QString fileName;
    qint64 bytes = 0;
    OfflineMediaMetadata metadata;
    OfflineTrackSnapshot trackSnapshot;
    OfflineSupplementalResources resources;
    OfflineTime completedAt{};
    OfflineTime lastAccessedAt{};

    QByteArray toJson() const;
    static OfflineCacheEntry fromJson(const QJsonObject &json);
    friend bool operator==(const OfflineCacheEntry &, const OfflineCacheEntry &) = default;
};

struct OfflinePartialDownload {
    OfflineCacheScope scope;
    QString trackId;
    QUrl sourceUri;
    qint64 downloadedBytes = 0;
    std::optional<qint64> totalBytes;
    OfflineMediaMetadata metadata;
    OfflineTrackSnapshot trackSnapshot;
    OfflineTime updatedAt{};

    QByteArray toJson() const;
    // Throws OfflineArgumentError for an invalid scope, OfflineTypeError for
    // a member of the wrong type and OfflineFormatError for a source that is
    // not a URI.
    static OfflinePartialDownload fromJson(const QJsonObject &json);
};

// Source addresses kept on disk carry no credential: user info and
// `access_token` are dropped (the token is added again for each request).
QUrl offlineStoredSourceUri(const QUrl &uri);

}  // namespace moravine
