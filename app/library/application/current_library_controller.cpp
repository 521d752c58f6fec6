/*
 * Keeps one selected library id in memory, backed by a preference store. Restoring and selecting
 * both go through _setValue, which signals real changes only, and the provider binds that signal
 * for its watchers.
 */
#include "library/application/current_library_controller.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"

namespace moravine {

CurrentLibraryController::CurrentLibraryController(std::shared_ptr<PreferenceStore> store, QObject *parent)
    : QObject(parent), _store(std::move(store)) {
    // Nobody can be connected to changed() yet, so a restored id is seen through value().
    _restore();
}

void CurrentLibraryController::_restore() {
    try {
        const std::optional<PreferenceValue> stored = _store->value(QString(storageKey));
        const std::optional<QString> text = stored ? stored->toString() : std::nullopt;
        if (text && !text->trimmed().isEmpty() && *text != _value) _setValue(*text);
    } catch (const std::exception &) {
        // An unreadable value keeps "all".
    }
}

void CurrentLibraryController::select(const QString &libraryId) {
    const QString trimmed = libraryId.trimmed();
    _setValue(trimmed.isEmpty() ? QString(allLibraries) : trimmed);
    try {
        // Written even when the value did not change, so selecting the same id again retries a
        // save that failed.
        _store->set(QString(storageKey), _value);
    } catch (const std::exception &error) {
        DiagLog::warn(QStringLiteral("tracks"), QStringLiteral("current_library_save_failed"), {}, error);
    }
}

void CurrentLibraryController::_setValue(const QString &value) {
    // Without this test, selecting the current library again would signal a change to every
    // watcher.
    if (value == _value) return;
    _value = value;
    emit changed();
}

const Provider<CurrentLibraryController> currentLibraryIdProvider(
    QStringLiteral("currentLibraryIdProvider"),
    [](ProviderRef &ref) {
        auto controller = std::make_shared<CurrentLibraryController>(ref.read(preferenceStoreProvider));
        ref.bindChanges(controller.get(), &CurrentLibraryController::changed);
        return controller;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
