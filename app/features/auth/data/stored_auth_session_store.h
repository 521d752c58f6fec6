#pragma once
// StoredAuthSessionStore: the session store over the preference store and
// the secure credential store.
//
// Stored values (JSON values are objects written as JSON text):
//   secure  auth_sessions_by_server_user.v1   account key -> session record
//   prefs   auth_active_user_by_server.v1     server key -> user key of the active account
//   secure  auth_sessions_by_server.v1        earlier installations' map, server key ->
//                                             session record; read only, never changed
//   the mirror of the active account:
//   secure  auth_session_token, auth_session_offline_credential
//   prefs   auth_session_username, auth_session_server_base_url,
//           auth_session_server_scope_id, auth_session_last_online_validated_at
// A secure key that is empty while the preference store still holds a value
// under the same name (an earlier installation) takes that value over once.
//
// read() asks the secure store only when the preferences name a session
// (an active user for the server, a mirror's server, or a secret left in the
// preference store): without one, signed-out start-ups never reach the
// desktop's secret service.
//
// Keys: the server key is "scope:" + the trimmed scope id, else "url:" + the
// trimmed, lower-cased base URL; the user key is the trimmed, lower-cased
// user name; the account key is server key, NUL, user key.
//
// Unreadable stored values never fail an operation: they read as empty maps,
// skipped records or no mirror, and the next write replaces them. Failures
// of the stores while writing reach the caller, with one exception: a secret
// service that refuses a session being written (a locked keyring, a keyring
// prompt the user dismissed) does not fail the sign-in. The session is then
// kept for this run only (activeSessionHeldInMemoryOnly()), and forgetting a
// value the service never took does not fail either.
//
// All six operations run one after another on one queue, so that a sign-out
// forced by the server (clear) and a sign-in (write) that overlap cannot
// interleave their reads and writes and leave a mix of both behind.

#include "core/async/serial_queue.h"
#include "core/storage/preference_store.h"
#include "core/storage/secure_store.h"
#include "features/auth/data/auth_session_store.h"

#include <QJsonObject>
#include <QMap>

#include <memory>

namespace moravine {

namespace auth_session_keys {
inline constexpr const char *accountSessions = "auth_sessions_by_server_user.v1";
inline constexpr const char *activeUsers = "auth_active_user_by_server.v1";
inline constexpr const char *legacySessions = "auth_sessions_by_server.v1";
inline constexpr const char *token = "auth_session_token";
inline constexpr const char *offlineCredential = "auth_session_offline_credential";
inline constexpr const char *username = "auth_session_username";
inline constexpr const char *serverBaseUrl = "auth_session_server_base_url";
inline constexpr const char *serverScopeId = "auth_session_server_scope_id";
inline constexpr const char *lastOnlineValidatedAt = "auth_session_last_online_validated_at";
}  // namespace auth_session_keys

class StoredAuthSessionStore : public AuthSessionStore {
public:
    StoredAuthSessionStore(std::shared_ptr<PreferenceStore> preferences, std::shared_ptr<SecureStore> secure);

    QCoro::Task<std::optional<AuthSession>> read() override;
    QCoro::Task<void> write(AuthSession session) override;
    QCoro::Task<std::optional<AuthSession>> activate(QString serverBaseUrl, std::optional<QString> serverScopeId,
                                                     QString username) override;
    QCoro::Task<void> removeSavedAccount(AuthSession session) override;
    QCoro::Task<QList<AuthSession>> listAll() override;
    QCoro::Task<void> clear() override;
    bool activeSessionHeldInMemoryOnly() const override;
    bool maySessionBeStored() const override;

    // ---- key and record forms (public for tests and the profile archive) ----
    static QString sessionKey(const std::optional<QString> &serverBaseUrl, const std::optional<QString> &scopeId);
    static QString usernameKey(const QString &username);
    static QString accountKey(const QString &serverKey, const QString &userKey);
    // The session record as JSON text, keys in their fixed order, absent
    // values as null.
    static QString sessionToJson(const AuthSession &session);
    // Nothing when "token", "username" or "serverBaseUrl" is not a string
    // that is not blank.
    static std::optional<AuthSession> sessionFromJson(const QJsonObject &json);

private:
    using SessionMap = QMap<QString, AuthSession>;
    using ActiveUserMap = QMap<QString, QString>;

    // The two stores and every step of the operations. Queued operations
    // hold this (not the session store), so work still queued when the
    // session store is released runs safely to its end.
    struct Stores {
        std::shared_ptr<PreferenceStore> _preferences;
        std::shared_ptr<SecureStore> _secure;

        QCoro::Task<std::optional<AuthSession>> _read();
        QCoro::Task<void> _write(AuthSession session);
        QCoro::Task<std::optional<AuthSession>> _activate(QString serverBaseUrl, std::optional<QString> serverScopeId,
                                                          QString username);
        QCoro::Task<void> _removeSavedAccount(AuthSession session);
        QCoro::Task<QList<AuthSession>> _listAll();
        QCoro::Task<void> _clear();

        QCoro::Task<std::optional<QString>> _readSecret(QString key);
        QCoro::Task<SessionMap> _readSessions(QString key);
        QCoro::Task<SessionMap> _readAccountSessions();
        QCoro::Task<SessionMap> _readLegacySessions();
        ActiveUserMap _readActiveUsers() const;
        // Whether the preference store says a session may be stored for the
        // server: read() asks the secure store only then.
        bool _preferencesNameASession(const QString &serverKey) const;
        QCoro::Task<std::optional<AuthSession>> _readActiveMirror();
        std::optional<QString> _preferenceText(const char *key) const;

        // keepForThisRun when the key's value of this run never reached the
        // secret service, so a refused change of it needs no service either.
        SecureStore::WhenRefused _keptIfHeldInMemory(const char *key) const;
        QCoro::Task<void> _writeAccountSessions(SessionMap sessions, SecureStore::WhenRefused whenRefused);
        void _writeActiveUsers(const ActiveUserMap &users);
        QCoro::Task<void> _writeActiveMirror(AuthSession session);
        QCoro::Task<void> _removeActiveMirror();
    };

    std::shared_ptr<Stores> _stores;
    SerialQueue _queue{QStringLiteral("auth_session_store")};
};

}  // namespace moravine
