/*
 * Provides the default session source, which reports no session and has nothing to clear, so its
 * callers proceed as signed out. Both methods share one flag, so an instance logs its warning on
 * the first call only.
 */
#include "core/network/http_session_source.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"

namespace moravine {

namespace {

// Until the session store is bound: signed out.
class NoHttpSession : public HttpSessionSource {
public:
    QCoro::Task<std::optional<HttpSessionCredentials>> readActiveSession() override {
        warnOnce();
        co_return std::nullopt;
    }
    QCoro::Task<void> clearActiveSession() override {
        warnOnce();
        co_return;
    }

private:
    void warnOnce() {
        if (_warned) return;
        _warned = true;
        DiagLog::warn(QStringLiteral("auth"), QStringLiteral("provider_unbound"),
                      {{"provider", "httpSessionSourceProvider"}});
    }
    bool _warned = false;
};

}  // namespace

const Provider<HttpSessionSource> httpSessionSourceProvider("httpSessionSourceProvider", [](ProviderRef &) {
    // The cast makes the lambda return the interface's pointer type.
    return std::static_pointer_cast<HttpSessionSource>(std::make_shared<NoHttpSession>());
});

}  // namespace moravine
