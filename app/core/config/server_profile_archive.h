#pragma once
// ServerProfileArchive: where the configuration controller archives the
// server being left before it saves another one. The archive itself (the
// saved profiles with their accounts) belongs to the sign-in feature, which
// binds serverProfileArchiveProvider at start-up (see app/main).

#include "core/providers/provider.h"

#include <QCoroTask>

namespace moravine {

class ServerProfileArchive {
public:
    virtual ~ServerProfileArchive() = default;

    // Captures the configuration still saved (and the account signed in to
    // it) as a profile. Failures are the archive's own errors.
    virtual QCoro::Task<void> snapshotActive() = 0;
};

// Unbound: archives nothing and says so once in the log.
extern const Provider<ServerProfileArchive> serverProfileArchiveProvider;

}  // namespace moravine
