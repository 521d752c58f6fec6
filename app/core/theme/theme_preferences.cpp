/*
 * Supplies the fallback for the theme preferences: reading the provider unbound logs a warning and
 * yields a default-constructed record, kept alive afterwards.
 */
#include "core/theme/theme_preferences.h"

#include "core/providers/provider_unbound.h"

namespace moravine {

const Provider<ThemePreferences> themePreferencesProvider(
    QStringLiteral("themePreferencesProvider"),
    [](ProviderRef &) {
        warnProviderUnbound(QStringLiteral("theme"), QStringLiteral("themePreferencesProvider"));
        return std::make_shared<ThemePreferences>();
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
