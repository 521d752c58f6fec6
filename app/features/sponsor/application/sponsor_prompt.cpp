#include "features/sponsor/application/sponsor_prompt.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

#include <stdexcept>

namespace moravine {

QCoro::Task<SponsorState> SponsorStateStore::load() {
    warnProviderUnbound(QStringLiteral("sponsor"), QStringLiteral("sponsorStateStoreProvider"));
    throw std::runtime_error("the support prompt state is not available in this build");
    co_return SponsorState();
}

QCoro::Task<std::optional<SponsorBaseline>> SponsorBaselineApi::fetch() {
    warnProviderUnbound(QStringLiteral("sponsor"), QStringLiteral("sponsorBaselineApiProvider"));
    co_return std::nullopt;
}

const Provider<SponsorStateStore> sponsorStateStoreProvider(
    QStringLiteral("sponsorStateStoreProvider"), [](ProviderRef &) { return std::make_shared<SponsorStateStore>(); },
    ProviderLifetime::keepAlive);

const Provider<SponsorBaselineApi> sponsorBaselineApiProvider(
    QStringLiteral("sponsorBaselineApiProvider"),
    [](ProviderRef &) { return std::make_shared<SponsorBaselineApi>(); }, ProviderLifetime::keepAlive);

bool shouldShowSponsorPrompt(const SponsorState &, const std::optional<QDateTime> &) {
    warnProviderUnbound(QStringLiteral("sponsor"), QStringLiteral("shouldShowSponsorPrompt"));
    return false;
}

QCoro::Task<void> showSponsorDialog(QQuickItem *) {
    warnProviderUnbound(QStringLiteral("sponsor"), QStringLiteral("showSponsorDialog"));
    co_return;
}

}  // namespace moravine
