/*
 * Supplies the fallback token refresher behind the provider: it renews nothing and answers false,
 * even when forced.
 */
#include "core/fnos/fnos_silent_token_refresher.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"

namespace moravine {

namespace {

class UnboundFnosSilentTokenRefresher : public FnosSilentTokenRefresher {
public:
    QCoro::Task<bool> refresh(bool) override {
        if (!_warned) {
            // The flag belongs to the instance, so a second instance would warn once more.
            _warned = true;
            DiagLog::warn(QStringLiteral("auth"), QStringLiteral("provider_unbound"),
                          {{"provider", "fnosSilentTokenRefresherProvider"}});
        }
        co_return false;
    }

private:
    bool _warned = false;
};

}  // namespace

const Provider<FnosSilentTokenRefresher> fnosSilentTokenRefresherProvider(
    "fnosSilentTokenRefresherProvider", [](ProviderRef &) {
        // The factory hands out the interface type, which keeps the concrete class private to this
        // unit.
        return std::static_pointer_cast<FnosSilentTokenRefresher>(
            std::make_shared<UnboundFnosSilentTokenRefresher>());
    });

}  // namespace moravine
