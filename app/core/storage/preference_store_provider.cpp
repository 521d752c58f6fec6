/*
 * Defines the provider whose factory default-constructs the preference store; keepAlive then holds
 * on to that instance.
 */
#include "core/storage/preference_store_provider.h"

#include "core/providers/provider_container.h"

namespace moravine {

const Provider<PreferenceStore> preferenceStoreProvider(
    QStringLiteral("preferenceStoreProvider"),
    [](ProviderRef &) { return std::make_shared<PreferenceStore>(); }, ProviderLifetime::keepAlive);

}  // namespace moravine
