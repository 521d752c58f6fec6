#pragma once
// Values that belong in the secure store (tokens, passwords, account maps)
// were kept in the preference store by earlier installations, under the same
// key. readSecretOrMigrate moves such a value over the first time it is read.

#include "core/storage/preference_store.h"
#include "core/storage/secure_store.h"

#include <QCoroTask>

namespace moravine {

// Reads `key` from the secure store. When it holds nothing there but the
// preference store holds a text under the same key, that text is written to
// the secure store, removed from the preference store and answered.
// - When the secure store cannot take it, the text stays in the preference
//   store (it is moved on a later run) and is still answered.
// - When the secure store already holds a value, a leftover copy in the
//   preference store is removed.
// - A leftover that is not text is left alone and not answered.
// Failures are logged, never thrown. Both stores must outlive the call.
QCoro::Task<std::optional<QString>> readSecretOrMigrate(SecureStore &secure, PreferenceStore &preferences,
                                                       QString key);

}  // namespace moravine
