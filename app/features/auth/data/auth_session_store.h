#pragma once
// AuthSessionStore: the saved sign-in sessions. Per server any number of
// accounts are kept, one of them active; the active account across servers
// is mirrored under six keys of its own so that it survives restarts.
//
// Every operation that changes which session is active also tells
// MediaAccessToken (useSession with the session's base URL and token, or
// clear() when none is active).

#include "core/providers/provider.h"
#include "features/auth/domain/auth_session.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace moravine {

class AuthSessionStore {
public:
    virtual ~AuthSessionStore() = default;

    // The active session of the server the mirror names, or nothing.
    virtual QCoro::Task<std::optional<AuthSession>> read() = 0;
    // Stores the session as a saved account, makes it its server's active
    // account and the mirror.
    virtual QCoro::Task<void> write(AuthSession session) = 0;
    // Makes a saved account active again; nothing (and nothing written)
    // when no such account is saved.
    virtual QCoro::Task<std::optional<AuthSession>> activate(QString serverBaseUrl,
                                                             std::optional<QString> serverScopeId,
                                                             QString username) = 0;
    // Deletes a saved account (and the mirror when it held that account).
    virtual QCoro::Task<void> removeSavedAccount(AuthSession session) = 0;
    // Every saved account, by base URL, then lower-cased user name.
    virtual QCoro::Task<QList<AuthSession>> listAll() = 0;
    // Forgets the current session (sign-out): its saved account, its
    // server's active entry and the mirror.
    virtual QCoro::Task<void> clear() = 0;

    // Whether the active session lives in this process only (no secret
    // service took it), so that the next start will not find it.
    virtual bool activeSessionHeldInMemoryOnly() const { return false; }

    // Whether read() may find a session, answered at once from what is at
    // hand (never asking the secret service); true when unsure. The start-up
    // page uses it to draw the shell's outline while a session is read.
    virtual bool maySessionBeStored() const { return true; }
};

// The one store of the process (StoredAuthSessionStore over the preference
// and secure stores); lives as long as the process.
extern const Provider<AuthSessionStore> authSessionStoreProvider;

}  // namespace moravine
