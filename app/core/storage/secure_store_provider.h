#pragma once
// The one secure credential store of the process. Every value that carries a
// token or a password is read and written through it, so that all callers
// share one cache in front of the platform's secret service.

#include "core/providers/provider.h"
#include "core/storage/secure_store.h"

namespace moravine {

// The desktop's secret service (KeychainSecureStore) on first use; lives for
// the process. Tests override it with a MemorySecureStore.
extern const Provider<SecureStore> secureStoreProvider;

}  // namespace moravine
