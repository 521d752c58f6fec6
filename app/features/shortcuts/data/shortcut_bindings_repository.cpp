/*
 * Translates between binding sets and the text kept in the preference store. Nothing is cached
 * here, so each load() reads the store again and errors from the store pass to the caller.
 */
#include "features/shortcuts/data/shortcut_bindings_repository.h"

#include "core/providers/container_bound.h"
#include "core/providers/provider_container.h"

#include "core/storage/preference_store_provider.h"

namespace moravine {

const QString ShortcutBindingsRepository::storageKey = QStringLiteral("player_shortcuts.bindings.v1");

ShortcutBindingsRepository::ShortcutBindingsRepository(std::shared_ptr<PreferenceStore> store)
    : _store(std::move(store)) {}

ShortcutBindings ShortcutBindingsRepository::load() const {
    // An absent key gets no special case here: what getString() gives for it goes to decode(),
    // which supplies the defaults.
    return ShortcutBindings::decode(_store->getString(storageKey));
}

void ShortcutBindingsRepository::save(const ShortcutBindings &bindings) {
    _store->set(storageKey, bindings.encode());
}

void ShortcutBindingsRepository::reset() { _store->remove(storageKey); }

const Provider<ShortcutBindingsRepository> shortcutBindingsRepositoryProvider(
    QStringLiteral("shortcutBindingsRepositoryProvider"),
    madeOver<ShortcutBindingsRepository, ShortcutBindingsRepository>(preferenceStoreProvider),
    ProviderLifetime::keepAlive);

}  // namespace moravine
