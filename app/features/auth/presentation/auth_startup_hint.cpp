#include "features/auth/presentation/auth_startup_hint.h"

#include "core/providers/provider_container.h"
#include "features/auth/data/auth_session_store.h"

namespace moravine {

AuthStartupHint::AuthStartupHint(QObject *parent) : QObject(parent) {
    try {
        _sessionExpected = ProviderContainer::instance().read(authSessionStoreProvider)->maySessionBeStored();
    } catch (...) {
        // No store: nothing can be expected.
        _sessionExpected = false;
    }
}

}  // namespace moravine
