/*
 * The base store finishes each call at once with no result kept, after passing through one shared
 * reporting function.
 */
#include "core/fnos/fnos_credential_store.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"

namespace moravine {

namespace {

// The flag is a function-local static, so read, write and clear on any instance share it, and the
// process logs a single warning however often sign-in code calls the store.
void reportUnbound() {
    static bool reported = false;
    if (reported) return;
    reported = true;
    DiagLog::warn(QStringLiteral("auth"), QStringLiteral("provider_unbound"),
                  {{QStringLiteral("provider"), QStringLiteral("fnosCredentialStoreProvider")}});
}

}  // namespace

QCoro::Task<std::optional<FnosCredentials>> FnosCredentialStore::read() {
    reportUnbound();
    co_return std::nullopt;
}

QCoro::Task<void> FnosCredentialStore::write(FnosCredentials) {
    reportUnbound();
    co_return;
}

QCoro::Task<void> FnosCredentialStore::clear() {
    reportUnbound();
    co_return;
}

const Provider<FnosCredentialStore> fnosCredentialStoreProvider(
    QStringLiteral("fnosCredentialStoreProvider"),
    [](ProviderRef &) { return std::make_shared<FnosCredentialStore>(); }, ProviderLifetime::keepAlive);

}  // namespace moravine
