#pragma once
// Reply of the server's setup status request (/api/v1/auth/setup).

#include <QJsonValue>
#include <QString>

#include <optional>

namespace moravine {

struct AuthStatus {
    // The server's first administrator exists.
    bool initialized = false;
    bool authenticated = false;
    std::optional<QString> username;

    // The initialised flag is the first non-null of "initialized",
    // "is_initialized", "setup_complete", "configured" and must be a boolean;
    // otherwise (or for a reply that is not a map) throws ApiError
    // "服务器返回了无效的初始化状态". "authenticated" (else
    // "is_authenticated") counts only as a boolean.
    static AuthStatus fromJson(const QJsonValue &value);

    friend bool operator==(const AuthStatus &, const AuthStatus &) = default;
};

// The reply's "username" when it is text, else the text "username" of its
// "user" map; not trimmed.
std::optional<QString> readAuthReplyUsername(const QJsonValue &value);

}  // namespace moravine
