/*
 * Keeps one process-wide pair of relay domains, starting from the built-in defaults; host checks
 * and relay URLs use the pair in effect at the moment of the call.
 */
#include "core/config/fnos_relay_domains.h"

#include <QUrl>

namespace moravine {

namespace {

FnosRelayDomains &current() {
    static FnosRelayDomains domains = defaultFnosRelayDomains();
    return domains;
}

bool endsWithRelaySuffix(const QString &lowerHost) {
    const FnosRelayDomains &domains = fnosRelayDomains();
    for (const QString &domain : {domains.primary, domains.secondary}) {
        // The leading dot keeps "xrelay.fnos.example" and the bare domain from matching. A blank
        // domain leaves just ".", which the size test skips, or any host ending in a dot would
        // count as a relay.
        const QString suffix = QLatin1Char('.') + domain.trimmed().toLower();
        if (suffix.size() > 1 && lowerHost.endsWith(suffix)) return true;
    }
    return false;
}

}  // namespace

FnosRelayDomains defaultFnosRelayDomains() {
    return {QStringLiteral("relay.fnos.example"), QStringLiteral("relay-alt.fnos.example")};
}

const FnosRelayDomains &fnosRelayDomains() { return current(); }

void setFnosRelayDomains(const FnosRelayDomains &domains) { current() = domains; }

void resetFnosRelayDomains() { current() = defaultFnosRelayDomains(); }

bool isFnosRelayHost(const QString &host) { return endsWithRelaySuffix(host.trimmed().toLower()); }

bool isFnosRelayUrl(const QString &url) {
    const QUrl parsed(url.trimmed());
    if (parsed.isValid() && !parsed.host().isEmpty()) return isFnosRelayHost(parsed.host());
    // Without a scheme, "nas.relay.fnos.example" parses as a path and has no host, so the text
    // itself is tested.
    return endsWithRelaySuffix(url.trimmed().toLower());
}

QString fnosRelayUrlForId(const QString &fnosId) {
    return QStringLiteral("https://") + fnosId.trimmed() + QLatin1Char('.') + fnosRelayDomains().primary +
           QLatin1String(kFnosAppPath);
}

}  // namespace moravine
