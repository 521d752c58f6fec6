#pragma once
// The session store as the shared HTTP client sees it: the active session's
// token and server before every request, and sign-out when the server
// rejects the session.

#include "core/network/http_session_source.h"
#include "features/auth/data/auth_session_store.h"

#include <memory>

namespace moravine {

class AuthHttpSessionSource : public HttpSessionSource {
public:
    explicit AuthHttpSessionSource(std::shared_ptr<AuthSessionStore> store);

    QCoro::Task<std::optional<HttpSessionCredentials>> readActiveSession() override;
    QCoro::Task<void> clearActiveSession() override;

private:
    std::shared_ptr<AuthSessionStore> _store;
};

}  // namespace moravine
