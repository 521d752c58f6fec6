#pragma once
// Where the user's shortcut bindings live: their text form under one key of
// the preference store. The key is absent until the user changes a binding,
// and is removed again by a reset to the defaults.

#include "core/providers/provider.h"
#include "core/storage/preference_store.h"
#include "features/shortcuts/domain/shortcut_bindings.h"

#include <memory>

namespace moravine {

class ShortcutBindingsRepository {
public:
    static const QString storageKey;  // "player_shortcuts.bindings.v1"

    explicit ShortcutBindingsRepository(std::shared_ptr<PreferenceStore> store);

    // The stored set; the defaults when nothing is stored. Throws
    // PreferenceTypeError when the key holds something other than text.
    ShortcutBindings load() const;
    // Each throws PreferenceWriteError when the store cannot be written.
    void save(const ShortcutBindings &bindings);
    void reset();

private:
    std::shared_ptr<PreferenceStore> _store;
};

extern const Provider<ShortcutBindingsRepository> shortcutBindingsRepositoryProvider;

}  // namespace moravine
