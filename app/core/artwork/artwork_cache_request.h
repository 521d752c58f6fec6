#pragma once
// What a view asks the artwork cache for: the server URL (with the media
// token), a source key naming what the image belongs to, and the pixel size.
// Two requests are equal when their URLs without the token, their sources
// and their sizes are equal: a new media token alone is the same request.

#include <QHashFunctions>
#include <QString>

#include <chrono>
#include <optional>

namespace moravine {

struct ArtworkCacheRequest {
    // The full URL to fetch, with `access_token` and the `size` query
    // parameter as the caller put them in.
    QString url;
    // A track id, "local:" and an audio file's path, or any other stable text.
    QString source;
    // The pixel size asked for; part of the cache key.
    int size = 0;
    // Time limit for receiving the response; none means the client's own.
    std::optional<std::chrono::milliseconds> receiveTimeout;

    // The URL without its token (see stripAccessToken).
    QString urlWithoutToken() const;

    bool operator==(const ArtworkCacheRequest &other) const;
    bool operator!=(const ArtworkCacheRequest &other) const { return !(*this == other); }
    // Orders by the same three values (for maps of requests).
    bool operator<(const ArtworkCacheRequest &other) const;
};

size_t qHash(const ArtworkCacheRequest &request, size_t seed = 0);

// The URL text without its `access_token` query parameter. A text that does
// not parse, or has no `access_token`, comes back unchanged. Otherwise the
// query is rebuilt from the other parameters in their order (each name once,
// with the last value given for it) and form-encoded; a URL left with no
// parameter keeps an empty query and ends in "?".
QString stripAccessToken(const QString &url);

}  // namespace moravine
