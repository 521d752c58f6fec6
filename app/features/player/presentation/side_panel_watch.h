#pragma once
// Follows one provider value that settles asynchronously (a
// TracksAsyncValue or any QObject with a changed() signal) for a view
// model: listens to the provider, reconnects to each new value's changed()
// and calls `onChange` for either. The listen keeps an auto-dispose
// provider alive while the model watches it; clear() (or destruction) lets
// it go.
//
//   SidePanelWatch<TrackVisualizerValue> _visualizer;
//   _visualizer.watch(this, trackVisualizerProvider(id), [this] { refresh(); });
//   if (_visualizer.value() && _visualizer.value()->value()) ...

#include "core/providers/provider_container.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace moravine {

template <typename V>
class SidePanelWatch {
public:
    SidePanelWatch() = default;
    SidePanelWatch(const SidePanelWatch &) = delete;
    SidePanelWatch &operator=(const SidePanelWatch &) = delete;
    ~SidePanelWatch() { clear(); }

    // `owner` holds this watch as a member; nothing runs once it is gone.
    void watch(QObject *owner, const Provider<V> &provider, std::function<void()> onChange) {
        clear();
        ProviderContainer &c = ProviderContainer::instance();
        QPointer<QObject> guard(owner);
        _onChange = std::move(onChange);
        _subscription = c.listen<V>(provider, [this, guard](const std::shared_ptr<V> &value) {
            // The subscription is a member of the owner: a live owner means a live watch.
            if (!guard) return;
            attach(guard, value);
            if (_onChange) _onChange();
        });
        attach(guard, c.read(provider));
    }

    void clear() {
        QObject::disconnect(_connection);
        _subscription.reset();
        _value.reset();
        _onChange = nullptr;
    }

    const std::shared_ptr<V> &value() const { return _value; }

private:
    void attach(const QPointer<QObject> &owner, std::shared_ptr<V> value) {
        QObject::disconnect(_connection);
        _value = std::move(value);
        if (!_value || !owner) return;
        auto *self = this;
        _connection = QObject::connect(_value.get(), &V::changed, owner.data(), [self]() {
            if (self->_onChange) self->_onChange();
        });
    }

    std::shared_ptr<V> _value;
    ProviderSubscription _subscription;
    QMetaObject::Connection _connection;
    std::function<void()> _onChange;
};

}  // namespace moravine
