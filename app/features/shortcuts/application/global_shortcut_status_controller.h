#pragma once
// Keeps the host's system-wide hot keys in step with the bindings: every set
// the bindings controller publishes (and the one it holds at creation) is
// sent to the host, and the host's answer becomes this controller's state,
// which the settings card shows per action. Only the answer to the latest
// registration is kept: an older answer that arrives after a newer request
// was sent is dropped.

#include "core/async/generation.h"
#include "core/providers/provider.h"
#include "features/shortcuts/application/shortcut_bindings_controller.h"
#include "features/shortcuts/data/global_shortcut_channel.h"
#include "features/shortcuts/domain/global_shortcut_result.h"

#include <QObject>

#include <memory>

#include <qcoro/qcorotask.h>

namespace moravine {

class GlobalShortcutStatusController : public QObject {
    Q_OBJECT
public:
    GlobalShortcutStatusController(std::shared_ptr<ShortcutBindingsController> bindings,
                                   std::shared_ptr<GlobalShortcutChannel> channel);

    const GlobalShortcutResult &state() const { return _state; }

    // Registers the current set again (the card offers it when combinations
    // are taken). Does nothing while the bindings have no data. A failure of
    // the registration reaches the caller.
    QCoro::Task<void> retry();

Q_SIGNALS:
    void stateChanged();

private:
    // Starts a registration without waiting for it; failures are logged.
    void startSync(const ShortcutBindings &bindings);
    static QCoro::Task<void> sync(QPointer<GlobalShortcutStatusController> self,
                                  std::shared_ptr<GlobalShortcutChannel> channel, ShortcutBindings bindings,
                                  Generation::Token token);
    static QCoro::Task<void> syncLogged(QCoro::Task<void> task);

    std::shared_ptr<ShortcutBindingsController> _bindings;
    std::shared_ptr<GlobalShortcutChannel> _channel;
    GlobalShortcutResult _state;
    Generation _generation;
};

// Created by the shortcut host when the root view starts, which registers the
// bindings with the host program as soon as they are loaded.
extern const Provider<GlobalShortcutStatusController> globalShortcutStatusProvider;

}  // namespace moravine
