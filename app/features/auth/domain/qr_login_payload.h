#pragma once
// QRLoginPayload: a sign-in code that is not a LAN offer: a server's sign-in
// request (by URL or JSON), a plain server address, a server or config code,
// or a mobile sign-in code with a ready token.
//
//   https://host/api/v1/auth/qr/sessions/<id>          request URL
//   http(s)://host[:port][/path]                        plain address
//   {"type":"moravine-mobile-login","server_url","token","username"?,"expires_at"?}
//   {"type":"moravine-server"|"moravine-config","server_url"}
//   {"type":"moravine-login"|"moravine-auth","server_url","qr_token","expires_at"?}

#include "features/auth/domain/auth_session.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace moravine {

struct QRLoginPayload {
    QString serverUrl;
    // The server's sign-in request id; empty when the code carries none.
    QString sessionId;
    std::optional<QString> token;
    std::optional<QString> username;
    bool isMobileLogin = false;

    // Reads a code text; throws AuthFormatError with a Chinese message.
    static QRLoginPayload parse(const QString &text, UtcTimestamp now);
    static QRLoginPayload parse(const QString &text) { return parse(text, utcNow()); }

    friend bool operator==(const QRLoginPayload &, const QRLoginPayload &) = default;
};

// Whether the code's server URL is the session's server or one of the
// configured endpoints (all compared normalised; a URL that does not
// normalise never matches).
bool qrLoginServerMatches(const QStringList &endpointUrls, const QString &codeServerUrl,
                          const QString &sessionServerBaseUrl);

}  // namespace moravine
