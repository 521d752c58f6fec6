#pragma once
// The user as the server describes it (reply of /api/v1/auth/me and part of
// a sign-in reply), read leniently from JSON.

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace moravine {

struct AuthLibraryIdentity {
    QString id;          // not empty
    QString name;        // not empty
    QString permission;  // may be empty
    QString kind;        // may be empty

    // Nothing unless the value is a map whose "id" and "name" have a
    // non-empty text form (numbers are accepted).
    static std::optional<AuthLibraryIdentity> fromJson(const QJsonValue &value);

    friend bool operator==(const AuthLibraryIdentity &, const AuthLibraryIdentity &) = default;
};

struct AuthIdentity {
    QString id;        // not empty
    QString username;  // not empty
    QString role;      // may be empty
    QString status;    // may be empty
    QList<AuthLibraryIdentity> libraries;
    bool transcodingAvailable = true;

    // Reads the map itself, or its "user" map when it has one. Throws
    // ApiError "服务器返回了无效的账户信息" for a value that is not a map and
    // "服务器返回的账户缺少 ID 或用户名" when the text "id" (or "user_id") or
    // "username" is missing.
    static AuthIdentity fromJson(const QJsonValue &value);

    friend bool operator==(const AuthIdentity &, const AuthIdentity &) = default;
};

}  // namespace moravine
