#pragma once
// What the shared HTTP client needs of the signed-in session: the active
// session's token and the server it belongs to, and a way to forget it when
// the server rejects it. The provider is defined next to the session store
// (features/auth/data/auth_http_session_source.cpp), which it reads.

#include "core/providers/provider.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

struct HttpSessionCredentials {
    QString token;
    // The server endpoint the session was written for.
    QString serverBaseUrl;
    // The server's cacheScopeId when the session was written.
    std::optional<QString> serverScopeId;
};

class HttpSessionSource {
public:
    virtual ~HttpSessionSource() = default;
    // The active session, or none when signed out.
    virtual QCoro::Task<std::optional<HttpSessionCredentials>> readActiveSession() = 0;
    // Forgets the active session (the server rejected it).
    virtual QCoro::Task<void> clearActiveSession() = 0;
};

extern const Provider<HttpSessionSource> httpSessionSourceProvider;

}  // namespace moravine
