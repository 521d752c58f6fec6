/*
 * Adapts the session store to the interface through which the HTTP client reads and clears the
 * active session, reducing a stored session to its token, base URL and server scope.
 */
#include "features/auth/data/auth_http_session_source.h"

#include "core/providers/container_bound.h"
#include "core/providers/provider_container.h"

namespace moravine {

AuthHttpSessionSource::AuthHttpSessionSource(std::shared_ptr<AuthSessionStore> store) : _store(std::move(store)) {}

QCoro::Task<std::optional<HttpSessionCredentials>> AuthHttpSessionSource::readActiveSession() {
    // This local copy shares ownership, so the store outlives the await even if this object is
    // destroyed meanwhile.
    const auto store = _store;
    auto read = store->read();
    const std::optional<AuthSession> session = co_await std::move(read);
    // No active session is a normal result, not an error.
    if (!session) co_return std::nullopt;
    co_return HttpSessionCredentials{session->token, session->serverBaseUrl, session->serverScopeId};
}

QCoro::Task<void> AuthHttpSessionSource::clearActiveSession() {
    const auto store = _store;
    auto clear = store->clear();
    co_await std::move(clear);
}

// The shared HTTP client reads the signed-in session from the session store.
const Provider<HttpSessionSource> httpSessionSourceProvider(
    QStringLiteral("httpSessionSourceProvider"),
    madeOver<HttpSessionSource, AuthHttpSessionSource>(authSessionStoreProvider), ProviderLifetime::keepAlive);

}  // namespace moravine
