#pragma once
// The fnOS NAS account the user signed in with, kept in the secure store so
// that the token can be renewed without asking for the password again.
//
// Three items under "fnos_auth.host_or_id.v1", "fnos_auth.username.v1" and
// "fnos_auth.password.v1". Host and user name are stored trimmed, the
// password exactly as typed; the password goes nowhere else (no preference,
// no log line).
//
// Failures of the store never reach the callers: read() answers nothing,
// write() and clear() only log.

#include "core/providers/provider.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace moravine {

class SecureStore;

namespace fnos_credential_keys {
inline constexpr const char *hostOrId = "fnos_auth.host_or_id.v1";
inline constexpr const char *username = "fnos_auth.username.v1";
inline constexpr const char *password = "fnos_auth.password.v1";
}  // namespace fnos_credential_keys

struct FnosCredentials {
    QString hostOrId;  // the NAS address or connect id as typed; may be empty
    QString username;
    QString password;

    friend bool operator==(const FnosCredentials &, const FnosCredentials &) = default;
};

class FnosCredentialStore {
public:
    virtual ~FnosCredentialStore() = default;

    // The stored credentials; nothing when an item is missing or the user
    // name or password is empty.
    QCoro::Task<std::optional<FnosCredentials>> read();
    QCoro::Task<void> write(FnosCredentials credentials);
    QCoro::Task<void> clear();

    // Counts write() and clear() calls: a new value means the user signed in
    // (or out) since the count was taken.
    quint64 revision() const { return _revision; }

protected:
    virtual QCoro::Task<std::optional<FnosCredentials>> readStored() = 0;
    virtual QCoro::Task<void> writeStored(FnosCredentials credentials) = 0;
    virtual QCoro::Task<void> clearStored() = 0;

private:
    quint64 _revision = 0;
};

class SecureFnosCredentialStore : public FnosCredentialStore {
public:
    explicit SecureFnosCredentialStore(std::shared_ptr<SecureStore> store);

protected:
    QCoro::Task<std::optional<FnosCredentials>> readStored() override;
    QCoro::Task<void> writeStored(FnosCredentials credentials) override;
    QCoro::Task<void> clearStored() override;

private:
    std::shared_ptr<SecureStore> _store;
};

// Over the process's secure store.
extern const Provider<FnosCredentialStore> fnosCredentialStoreProvider;

}  // namespace moravine
