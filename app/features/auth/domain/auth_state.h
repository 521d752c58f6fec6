#pragma once
// AuthState: the published sign-in state of the whole program (held by the
// sign-in controller): whether the server has its first administrator, the
// session if any, and whether that session is confirmed by the server in
// this run (online) or only restored from storage (offline).

#include "features/auth/domain/auth_session.h"

#include <QObject>

#include <optional>

namespace moravine {

class AuthConnection {
    Q_GADGET
public:
    // offline: a stored session used without the server having confirmed it
    // since the program started (or since the account was switched).
    enum class State { online, offline };
    Q_ENUM(State)
};
using AuthConnectionState = AuthConnection::State;

QString authConnectionStateName(AuthConnectionState state);

class AuthState {
    Q_GADGET
    Q_PROPERTY(bool initialized MEMBER initialized CONSTANT)
    Q_PROPERTY(bool hasSession READ hasSession CONSTANT)
    Q_PROPERTY(moravine::AuthSession session READ qmlSession CONSTANT)
    Q_PROPERTY(moravine::AuthConnection::State connectionState MEMBER connectionState CONSTANT)
    Q_PROPERTY(bool isOfflineAuthenticated READ isOfflineAuthenticated CONSTANT)
public:
    // The server reports that its first administrator exists.
    bool initialized = true;
    // Absent: signed out.
    std::optional<AuthSession> session;
    AuthConnectionState connectionState = AuthConnectionState::online;

    bool hasSession() const { return session.has_value(); }
    // A session is present and not confirmed in this run.
    bool isOfflineAuthenticated() const {
        return session.has_value() && connectionState == AuthConnectionState::offline;
    }

    friend bool operator==(const AuthState &, const AuthState &) = default;

private:
    AuthSession qmlSession() const { return session.value_or(AuthSession()); }
};

}  // namespace moravine

Q_DECLARE_METATYPE(moravine::AuthState)
