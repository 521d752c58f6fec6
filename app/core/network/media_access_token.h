#pragma once
// The credential that media URLs carry in their query as `access_token`.
//
// The audio engine, the library event stream and the artwork cache open URLs
// that cannot carry a bearer header, so the token travels in the query. The
// server issues a short-lived media token for this; while none is available
// the session token stands in. MediaAccessToken holds, for the whole process,
// the media token and the session it belongs to; the free functions below put
// the current token into media URLs or renew it in URLs built earlier.
//
// Who changes what:
// - the session store calls useSession() whenever it reads, writes or
//   activates a session, and clear() when there is none;
// - the sign-in controller's refresh cycle sets or drops the media token with
//   setMediaToken() and clears everything on sign-out.
//
// A token in a URL is never part of a cache key and never logged (DiagLog
// redacts `access_token`).

#include <QString>
#include <QUrl>

#include <optional>

namespace moravine {

class MediaAccessToken {
public:
    // Binds the state to the active session. The token is trimmed, the URL
    // trimmed and stripped of every trailing "/". When either differs from
    // what is recorded (absent differs from any text) the media token is
    // dropped. Empty texts are recorded as absent.
    static void useSession(const QString &serverBaseUrl, const QString &sessionToken);

    // Forgets the media token, the session token and the session base URL.
    static void clear();

    // The refresh cycle's result: the trimmed token, or absent (a blank
    // token or std::nullopt drops it so URLs fall back to the session token).
    static void setMediaToken(const std::optional<QString> &token);

    static std::optional<QString> mediaToken();
    static std::optional<QString> sessionToken();
    static std::optional<QString> sessionBaseUrl();

    // The media token when it is not blank, else the session token when it
    // is not blank, else none; trimmed.
    static std::optional<QString> effectiveToken();
};

// Sets the query parameter `access_token` to `token` (or, without one, to the
// effective token), replacing an existing one and keeping the other
// parameters. Without any token an existing `access_token` is removed and a
// URL without one comes back unchanged.
QUrl appendMediaAccessToken(const QUrl &uri, const std::optional<QString> &token = std::nullopt);

// Renews the token in a URL built earlier: track stream, artwork and lyric
// URLs (/api/v1/tracks/.../stream|artwork|lyrics) and every URL that already
// has `access_token` get the effective token; other URLs come back unchanged.
QUrl refreshMediaAccessToken(const QUrl &uri);

// The same on a URL text; a text that does not parse comes back unchanged.
QString refreshMediaAccessTokenUrl(const QString &url);

}  // namespace moravine
