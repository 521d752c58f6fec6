/*
 * Holds the binding set in memory and mirrors it to the repository. The constructor fills `_state`
 * once; after that a change builds a complete new set, passes it to publish(), and then tells the
 * repository. assign() and clear() start from current(), so after a failed load they edit an empty
 * set, and publish() moves the state from error to data.
 */
#include "features/shortcuts/application/shortcut_bindings_controller.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"

#include <exception>

namespace moravine {

ShortcutBindingsController::ShortcutBindingsController(std::shared_ptr<ShortcutBindingsRepository> repository)
    : _repository(std::move(repository)) {
    try {
        _state.bindings = _repository->load();
        _state.status = ShortcutBindingsState::Status::data;
    } catch (const std::exception &e) {
        // The failure is kept in the state instead of thrown, so the object still gets built. No
        // signal is emitted, because nothing can be connected during construction.
        _state.status = ShortcutBindingsState::Status::error;
        _state.error = QString::fromUtf8(e.what());
        DiagLog::warn(QStringLiteral("shortcuts"), QStringLiteral("bindings_unreadable"), {}, e);
    }
}

ShortcutBindings ShortcutBindingsController::current() const {
    return _state.hasData() ? _state.bindings : ShortcutBindings();
}

void ShortcutBindingsController::publish(const ShortcutBindings &bindings) {
    // Replaces the whole state, so the error text of a failed load goes away together with its
    // status.
    _state = ShortcutBindingsState{ShortcutBindingsState::Status::data, bindings, {}};
    Q_EMIT stateChanged();
}

void ShortcutBindingsController::assign(ShortcutAction action, const ShortcutBinding &binding) {
    ShortcutBindings set = current();
    bool tookFromOther = false;
    // If next holds Ctrl+N and Ctrl+N is assigned to previous, the set first loses the entry of
    // next and then gains the one of previous; listeners see both edits at once.
    if (const auto other = set.conflictOf(binding, action)) {
        set = set.withBinding(*other, std::nullopt);
        tookFromOther = true;
    }
    const ShortcutBindings next = set.withBinding(action, binding);
    // `set` has already lost the other action's entry here, so comparing with it cannot reveal
    // that removal. The flag makes sure it is still published and saved.
    if (next == set && !tookFromOther) return;
    publish(next);
    _repository->save(next);
}

void ShortcutBindingsController::clear(ShortcutAction action) {
    const ShortcutBindings next = current().withBinding(action, std::nullopt);
    publish(next);
    _repository->save(next);
}

void ShortcutBindingsController::clearAll() {
    publish(ShortcutBindings());
    _repository->save(ShortcutBindings());
}

void ShortcutBindingsController::resetToDefaults() {
    publish(ShortcutBindings::defaults());
    _repository->reset();
}

const Provider<ShortcutBindingsController> shortcutBindingsProvider(
    QStringLiteral("shortcutBindingsProvider"),
    [](ProviderRef &ref) {
        auto controller = std::make_shared<ShortcutBindingsController>(ref.read(shortcutBindingsRepositoryProvider));
        ref.bindChanges(controller.get(), &ShortcutBindingsController::stateChanged);
        return controller;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
