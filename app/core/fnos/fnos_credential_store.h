#pragma once
// FnosCredentialStore: the fnOS NAS account's credentials, kept so that the
// account token can be renewed without asking for the NAS password again.
// Store failures never reach callers: reads give nothing, writes and
// removals are only logged.
//
// This is the interface the sign-in flows use. Until the store over the
// secure credential store is in place, the provider hands out this base
// class, which keeps nothing: reads give nothing, writes and clears do
// nothing. It says so once in the diagnostic log.

#include "core/providers/provider.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace moravine {

struct FnosCredentials {
    // The NAS address or connect id as typed; may be empty.
    QString hostOrId;
    QString username;
    QString password;

    friend bool operator==(const FnosCredentials &, const FnosCredentials &) = default;
};

class FnosCredentialStore {
public:
    virtual ~FnosCredentialStore() = default;

    // Nothing when an item is missing or the user name or password is empty.
    virtual QCoro::Task<std::optional<FnosCredentials>> read();
    virtual QCoro::Task<void> write(FnosCredentials credentials);
    virtual QCoro::Task<void> clear();
};

extern const Provider<FnosCredentialStore> fnosCredentialStoreProvider;

}  // namespace moravine
