#pragma once
// The one preference store of the process. Every feature that keeps values in
// the key-value store reads it through this provider, so that all of them
// share one in-memory copy and one file (two stores on the same file would
// overwrite each other's changes).

#include "core/providers/provider.h"
#include "core/storage/preference_store.h"

namespace moravine {

// Opens PreferenceStore::defaultFilePath() on first use; lives for the
// process. Tests override it to point at a file of their own.
extern const Provider<PreferenceStore> preferenceStoreProvider;

}  // namespace moravine
