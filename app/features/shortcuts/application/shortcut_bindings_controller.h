#pragma once
// Owns the user's shortcut bindings for the process: loads them once, and
// changes them only through assign, clear, clearAll and resetToDefaults. Each
// change publishes the new set first and then writes it; a failed write
// throws to the caller and leaves the new set published for this run.

#include "core/providers/provider.h"
#include "features/shortcuts/data/shortcut_bindings_repository.h"
#include "features/shortcuts/domain/shortcut_bindings.h"

#include <QObject>
#include <QString>

#include <memory>

namespace moravine {

struct ShortcutBindingsState {
    enum class Status { loading, error, data };
    Status status = Status::loading;
    ShortcutBindings bindings;  // meaningful with data only
    QString error;              // with error only

    bool hasData() const { return status == Status::data; }
};

class ShortcutBindingsController : public QObject {
    Q_OBJECT
public:
    // Loads at once; a failed load becomes the error state.
    explicit ShortcutBindingsController(std::shared_ptr<ShortcutBindingsRepository> repository);

    const ShortcutBindingsState &state() const { return _state; }
    // The loaded set, or an empty set while there is none (loading, error).
    ShortcutBindings current() const;

    // Binds `action`, taking the binding away from any other action that
    // had it, in one write. Re-assigning the same binding writes nothing.
    void assign(ShortcutAction action, const ShortcutBinding &binding);
    void clear(ShortcutAction action);
    // Stores an empty set (which reloads as no bindings).
    void clearAll();
    // Publishes the defaults and removes the stored key.
    void resetToDefaults();

Q_SIGNALS:
    void stateChanged();

private:
    void publish(const ShortcutBindings &bindings);

    std::shared_ptr<ShortcutBindingsRepository> _repository;
    ShortcutBindingsState _state;
};

extern const Provider<ShortcutBindingsController> shortcutBindingsProvider;

}  // namespace moravine
