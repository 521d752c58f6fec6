/*
 * Supplies the default for a hook that account changes await: a coroutine that finishes without
 * suspending.
 */
#include "features/auth/application/auth_runtime_detach.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"

namespace moravine {

namespace {

QCoro::Task<void> detachNothing() {
    // One flag for the whole process, so later calls stay silent even when they come from another
    // container.
    static bool reported = false;
    if (!reported) {
        reported = true;
        DiagLog::warn(QStringLiteral("auth"), QStringLiteral("provider_unbound"),
                      {{QStringLiteral("provider"), QStringLiteral("authRuntimeDetachProvider")}});
    }
    co_return;
}

}  // namespace

const Provider<AuthRuntimeDetachHook> authRuntimeDetachProvider(
    QStringLiteral("authRuntimeDetachProvider"),
    [](ProviderRef &) { return std::make_shared<AuthRuntimeDetachHook>(&detachNothing); },
    ProviderLifetime::keepAlive);

}  // namespace moravine
