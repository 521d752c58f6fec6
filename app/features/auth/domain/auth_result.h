#pragma once
// The outcome of a sign-in: the session token, the user name and, when the
// reply described the user, their identity.

#include "features/auth/domain/auth_identity.h"

#include <QJsonValue>
#include <QString>

#include <optional>

namespace moravine {

struct AuthResult {
    QString token;
    QString username;
    std::optional<AuthIdentity> identity;

    // Reads a sign-in reply. The token is the first non-null of "token",
    // "access_token", "session_token", else "token" of a "session" map; it
    // must be text that is not blank. The user name is the reply's (trimmed)
    // or `submittedUsername`. An identity that cannot be read is left out.
    // Throws ApiError "服务器返回了无效的登录会话" for a reply that is not a
    // map and "服务器未返回登录令牌" without a usable token.
    static AuthResult fromJson(const QJsonValue &value, const QString &submittedUsername);

    friend bool operator==(const AuthResult &, const AuthResult &) = default;
};

}  // namespace moravine
