#pragma once
// For providers whose subsystem is not built yet: their default value does
// the least it may and reports once per process that nothing real is bound.

#include <QString>

namespace moravine {

// Logs (once per provider name) a warning with action "provider_unbound".
void warnProviderUnbound(const QString &module, const QString &providerName);

}  // namespace moravine
