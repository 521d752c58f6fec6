/*
 * Sends shortcut bindings to the global shortcut channel and keeps the latest answer as its state.
 * Registrations started by the constructor or a bindings change go through startSync(), which logs
 * failures, while retry() returns the bare sync() task to its caller. Both draw a token from the
 * same _generation, so a retry also outdates a registration still under way.
 */
#include "features/shortcuts/application/global_shortcut_status_controller.h"

#include "core/providers/provider_container.h"

#include "core/diagnostics/diag_log.h"

namespace moravine {

GlobalShortcutStatusController::GlobalShortcutStatusController(
    std::shared_ptr<ShortcutBindingsController> bindings, std::shared_ptr<GlobalShortcutChannel> channel)
    : _bindings(std::move(bindings)), _channel(std::move(channel)) {
    connect(_bindings.get(), &ShortcutBindingsController::stateChanged, this, [this] {
        if (_bindings->state().hasData()) startSync(_bindings->state().bindings);
    });
    // The signal reports only later changes, so bindings that were loaded before this object
    // existed are sent here.
    if (_bindings->state().hasData()) startSync(_bindings->state().bindings);
}

void GlobalShortcutStatusController::startSync(const ShortcutBindings &bindings) {
    syncLogged(sync(this, _channel, bindings, _generation.next()));
}

QCoro::Task<void> GlobalShortcutStatusController::retry() {
    // Without data the caller still gets a task it can await; it finishes at once.
    if (!_bindings->state().hasData()) return []() -> QCoro::Task<void> { co_return; }();
    return sync(this, _channel, _bindings->state().bindings, _generation.next());
}

// The channel, bindings and token are taken by value, so they live in the coroutine frame across
// the await.
QCoro::Task<void> GlobalShortcutStatusController::sync(QPointer<GlobalShortcutStatusController> self,
                                                      std::shared_ptr<GlobalShortcutChannel> channel,
                                                      ShortcutBindings bindings, Generation::Token token) {
    auto apply = channel->apply(bindings);
    const GlobalShortcutResult result = co_await std::move(apply);
    // A newer registration was sent meanwhile: its answer is the one to show.
    if (!self || !self->_generation.isCurrent(token)) co_return;
    // An equal answer emits nothing, so listeners are not refreshed in vain.
    if (self->_state == result) co_return;
    self->_state = result;
    Q_EMIT self->stateChanged();
}

QCoro::Task<void> GlobalShortcutStatusController::syncLogged(QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (const std::exception &e) {
        DiagLog::warn(QStringLiteral("shortcuts"), QStringLiteral("global_shortcut_sync_failed"), {}, e);
    }
}

const Provider<GlobalShortcutStatusController> globalShortcutStatusProvider(
    QStringLiteral("globalShortcutStatusProvider"),
    [](ProviderRef &ref) {
        auto controller = std::make_shared<GlobalShortcutStatusController>(ref.read(shortcutBindingsProvider),
                                                                           ref.read(globalShortcutChannelProvider));
        // Passes stateChanged on to the provider, so its dependants learn of a new result.
        ref.bindChanges(controller.get(), &GlobalShortcutStatusController::stateChanged);
        return controller;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
