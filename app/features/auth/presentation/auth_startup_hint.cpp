/*
 * Asks the session store whether a session may be stored; the object keeps the answer from its
 * construction, and a failure of any kind counts as no.
 */
#include "features/auth/presentation/auth_startup_hint.h"

#include "core/providers/provider_container.h"
#include "features/auth/data/auth_session_store.h"

namespace moravine {

AuthStartupHint::AuthStartupHint(QObject *parent) : QObject(parent), _sessionExpected(sessionExpectedNow()) {}

bool AuthStartupHint::sessionExpectedNow() {
    try {
        return ProviderContainer::instance().read(authSessionStoreProvider)->maySessionBeStored();
    } catch (...) {
        // No store: nothing can be expected.
        return false;
    }
}

}  // namespace moravine
