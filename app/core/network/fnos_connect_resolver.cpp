#include "core/network/fnos_connect_resolver.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"

namespace moravine {

namespace {

void reportUnbound() {
    static bool reported = false;
    if (reported) return;
    reported = true;
    DiagLog::warn(QStringLiteral("network"), QStringLiteral("provider_unbound"),
                  {{QStringLiteral("provider"), QStringLiteral("fnosConnectResolverProvider")}});
}

}  // namespace

QCoro::Task<QList<FnosEndpointCandidate>> FnosConnectResolver::resolveCandidates(QString) {
    reportUnbound();
    co_return QList<FnosEndpointCandidate>{};
}

std::optional<QString> FnosConnectResolver::extractFnosId(const QString &) const {
    reportUnbound();
    return std::nullopt;
}

bool FnosConnectResolver::isFnosIdentifier(const QString &) const {
    reportUnbound();
    return false;
}

const Provider<FnosConnectResolver> fnosConnectResolverProvider(
    QStringLiteral("fnosConnectResolverProvider"),
    [](ProviderRef &) { return std::make_shared<FnosConnectResolver>(); }, ProviderLifetime::keepAlive);

}  // namespace moravine
