/*
 * Supplies the keychain-backed store under the abstract SecureStore type, which lets an override
 * return a different implementation.
 */
#include "core/storage/secure_store_provider.h"

#include "core/providers/provider_container.h"
#include "core/storage/keychain_secure_store.h"

namespace moravine {

const Provider<SecureStore> secureStoreProvider(
    QStringLiteral("secureStoreProvider"),
    [](ProviderRef &) -> std::shared_ptr<SecureStore> { return std::make_shared<KeychainSecureStore>(); },
    ProviderLifetime::keepAlive);

}  // namespace moravine
