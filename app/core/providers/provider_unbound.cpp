/*
 * Warns only on the first call for each provider name; module is not part of the key, so a second
 * module stays silent.
 */
#include "core/providers/provider_unbound.h"

#include "core/diagnostics/diag_log.h"

#include <QSet>

namespace moravine {

void warnProviderUnbound(const QString &module, const QString &providerName) {
    static QSet<QString> reported;
    if (reported.contains(providerName)) return;
    reported.insert(providerName);
    DiagLog::warn(module, QStringLiteral("provider_unbound"), {{QStringLiteral("provider"), providerName}});
}

}  // namespace moravine
