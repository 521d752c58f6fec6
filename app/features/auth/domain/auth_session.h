#pragma once
// AuthSession: one signed-in account, the server's bearer token and what the
// server said about the user when it was last reachable. Immutable value;
// sessions are kept by the session store (AuthSessionStore) and published by
// the sign-in controller inside AuthState.
//
// QML sees the descriptive fields through Q_PROPERTYs; the token and the
// offline credential are never exposed to views.

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace moravine {

// A point in time in UTC with microsecond precision (the stored form keeps
// microseconds when they are there).
using UtcTimestamp = std::chrono::sys_time<std::chrono::microseconds>;

// Now, in UTC.
UtcTimestamp utcNow();
// ISO-8601 UTC text: "2025-03-01T08:15:30.123Z", with six fractional digits
// ("2025-03-01T08:15:30.123456Z") when the time has microseconds.
QString formatUtcTimestamp(UtcTimestamp time);
// Parses an ISO-8601 date-time (with "Z", an offset, or none for local time)
// and converts it to UTC; up to six fractional digits are kept. Nothing for
// text that does not parse.
std::optional<UtcTimestamp> parseUtcTimestamp(const QString &text);

// One library the user may use. All four fields are text, empty when the
// server gave none.
struct AuthLibraryAccess {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString permission MEMBER permission CONSTANT)
    Q_PROPERTY(QString kind MEMBER kind CONSTANT)
public:
    QString id;
    QString name;
    QString permission;
    QString kind;

    friend bool operator==(const AuthLibraryAccess &, const AuthLibraryAccess &) = default;
};

class AuthSession {
    Q_GADGET
    Q_PROPERTY(QString username READ qmlUsername CONSTANT)
    Q_PROPERTY(QString serverBaseUrl READ qmlServerBaseUrl CONSTANT)
    Q_PROPERTY(QString userId READ qmlUserId CONSTANT)
    Q_PROPERTY(QString role READ qmlRole CONSTANT)
    Q_PROPERTY(QString status READ qmlStatus CONSTANT)
    Q_PROPERTY(bool transcodingAvailable READ qmlTranscodingAvailable CONSTANT)
    Q_PROPERTY(QString stableUserId READ stableUserId CONSTANT)
    Q_PROPERTY(bool isAdmin READ isAdmin CONSTANT)
public:
    QString token;
    QString username;
    // The server endpoint the session was last written for.
    QString serverBaseUrl;
    std::optional<QString> userId;
    // "admin" is the only role the client acts on.
    std::optional<QString> role;
    std::optional<QString> status;
    QList<AuthLibraryAccess> libraries;
    bool transcodingAvailable = true;
    // cacheScopeId of the server configuration when the session was written.
    std::optional<QString> serverScopeId;
    // Credential kept for offline use (the sign-in flows store the token).
    std::optional<QString> offlineCredential;
    // When the server last confirmed the session.
    std::optional<UtcTimestamp> lastOnlineValidatedAt;

    // The trimmed user id when not empty, else the trimmed, lower-cased user
    // name. Keys every per-user cache.
    QString stableUserId() const;
    // The trimmed token is not empty.
    bool canAuthenticateOffline() const;
    // The trimmed scope id when not empty, else the base URL as stored,
    // compared with `key` for exact equality.
    bool isForServer(const QString &key) const;
    bool isAdmin() const { return role && *role == QLatin1String("admin"); }

    // A copy with the new base URL; the scope id and the validation time are
    // replaced when given and kept when not.
    AuthSession copyWith(const QString &newServerBaseUrl,
                         const std::optional<QString> &newServerScopeId = std::nullopt,
                         const std::optional<UtcTimestamp> &newLastOnlineValidatedAt = std::nullopt) const;

    friend bool operator==(const AuthSession &, const AuthSession &) = default;

private:
    QString qmlUsername() const { return username; }
    QString qmlServerBaseUrl() const { return serverBaseUrl; }
    QString qmlUserId() const { return userId.value_or(QString()); }
    QString qmlRole() const { return role.value_or(QString()); }
    QString qmlStatus() const { return status.value_or(QString()); }
    bool qmlTranscodingAvailable() const { return transcodingAvailable; }
};

}  // namespace moravine

Q_DECLARE_METATYPE(moravine::AuthSession)
