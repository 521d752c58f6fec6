#pragma once
// The container that holds every provider's value. See provider.h.

#include "core/providers/provider.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace moravine {

class ProviderContainer;

namespace detail {
// Owned by one built value; deleting it cuts the connections made for it.
QObject *providerValueContext(ProviderContainer &container, const ProviderBase *provider);
}  // namespace detail

// Ends a listen() when destroyed (or on reset()). Move-only.
class ProviderSubscription {
public:
    ProviderSubscription() = default;
    ProviderSubscription(ProviderContainer *container, const ProviderBase *provider, quint64 id);
    ProviderSubscription(ProviderSubscription &&other) noexcept;
    ProviderSubscription &operator=(ProviderSubscription &&other) noexcept;
    ProviderSubscription(const ProviderSubscription &) = delete;
    ProviderSubscription &operator=(const ProviderSubscription &) = delete;
    ~ProviderSubscription();

    void reset();
    bool active() const;

private:
    QPointer<ProviderContainer> _container;
    const ProviderBase *_provider = nullptr;
    quint64 _id = 0;
};

// Handed to a factory while it builds one provider's value.
class ProviderRef {
public:
    ProviderContainer &container() const { return *_container; }

    // Reads `provider` and rebuilds this provider whenever it changes.
    template <typename T>
    std::shared_ptr<T> watch(const Provider<T> &provider);

    // Reads without a dependency.
    template <typename T>
    std::shared_ptr<T> read(const Provider<T> &provider);

    // Calls `callback` with every new value of `provider` while this
    // provider's current value lives.
    template <typename T>
    void listen(const Provider<T> &provider, std::function<void(const std::shared_ptr<T> &)> callback);

    // Runs when this value is disposed (before a rebuild, on invalidation,
    // auto-dispose, or when the container goes).
    void onDispose(std::function<void()> callback);

    // Keeps an auto-dispose provider alive even when nobody watches it.
    void keepAlive();

    // Announce that the value changed in place: dependents are rebuilt and
    // listeners called.
    void notifyChanged();

    // notifyChanged() whenever `sender` emits `signal`, while this value lives.
    template <typename Sender, typename Signal>
    void bindChanges(Sender *sender, Signal signal);

    // Drops this provider's value; it is built again when next needed.
    void invalidateSelf();

private:
    friend class ProviderContainer;
    ProviderRef(ProviderContainer *container, const ProviderBase *self)
        : _container(container), _self(self) {}
    ProviderContainer *_container;
    const ProviderBase *_self;
};

class ProviderContainer : public QObject {
    Q_OBJECT
public:
    ProviderContainer();
    ~ProviderContainer() override;

    // The process-wide container (the innermost ProviderScope while one
    // exists). Created on first use.
    static ProviderContainer &instance();

    template <typename T>
    std::shared_ptr<T> read(const Provider<T> &provider) {
        return std::static_pointer_cast<T>(readErased(provider));
    }

    // Calls `callback` with each new value (and at once when fireImmediately).
    // Listening keeps an auto-dispose provider alive.
    template <typename T>
    [[nodiscard]] ProviderSubscription listen(const Provider<T> &provider,
                                              std::function<void(const std::shared_ptr<T> &)> callback,
                                              bool fireImmediately = false) {
        auto erased = [callback = std::move(callback)](const std::shared_ptr<void> &v) {
            callback(std::static_pointer_cast<T>(v));
        };
        return listenErased(provider, std::move(erased), fireImmediately);
    }

    // Disposes the value; dependents are disposed too; listened providers
    // are built again at once, others when next read.
    void invalidate(const ProviderBase &provider);

    // The value changed in place: rebuild dependents, call listeners.
    void notifyChanged(const ProviderBase &provider);

    // Replace a provider's factory in this container. Disposes any value
    // built from the old definition.
    template <typename T>
    void overrideProvider(const Provider<T> &provider, typename Provider<T>::Factory factory) {
        overrideErased(provider, Provider<T>::erase(std::move(factory)));
    }
    template <typename T>
    void overrideWithValue(const Provider<T> &provider, std::shared_ptr<T> value) {
        overrideProvider(provider, [value](ProviderRef &) { return value; });
    }
    void removeOverride(const ProviderBase &provider);

    // Whether the provider currently holds a value.
    bool exists(const ProviderBase &provider) const;
    // How many times the provider's value has been built (tests, diagnostics).
    int buildCount(const ProviderBase &provider) const;

    // Disposes every value (in reverse order of creation).
    void disposeAll();

Q_SIGNALS:
    void disposed(const QString &providerName);

private:
    friend class ProviderRef;
    friend class ProviderSubscription;
    friend QObject *detail::providerValueContext(ProviderContainer &, const ProviderBase *);
    struct Element;
    using Listener = std::function<void(const std::shared_ptr<void> &)>;

    std::shared_ptr<void> readErased(const ProviderBase &provider);
    std::shared_ptr<void> watchErased(const ProviderBase *dependent, const ProviderBase &provider);
    ProviderSubscription listenErased(const ProviderBase &provider, Listener listener, bool fireImmediately);
    void listenFromProvider(const ProviderBase *owner, const ProviderBase &provider, Listener listener);
    void removeListener(const ProviderBase *provider, quint64 id);
    void overrideErased(const ProviderBase &provider, ProviderBase::ErasedFactory factory);

    Element &elementFor(const ProviderBase &provider);
    Element *find(const ProviderBase *provider) const;
    void ensureBuilt(Element &element);
    void dispose(Element &element);
    void invalidateElement(Element &element);
    void notifyListeners(Element &element);
    void scheduleAutoDisposeCheck(const ProviderBase *provider);
    void autoDisposeIfUnused(const ProviderBase *provider);

    std::unordered_map<const ProviderBase *, std::unique_ptr<Element>> _elements;
    std::unordered_map<const ProviderBase *, ProviderBase::ErasedFactory> _overrides;
    quint64 _nextId = 1;
    quint64 _buildSequence = 0;
};

// Installs a fresh container as the process-wide one for its lifetime
// (tests). Scopes nest.
class ProviderScope {
public:
    ProviderScope();
    ~ProviderScope();
    ProviderScope(const ProviderScope &) = delete;
    ProviderScope &operator=(const ProviderScope &) = delete;
    ProviderContainer &container() { return *_container; }

private:
    std::unique_ptr<ProviderContainer> _container;
    ProviderContainer *_previous;
};

// ---- ProviderRef templates --------------------------------------------------

template <typename T>
std::shared_ptr<T> ProviderRef::watch(const Provider<T> &provider) {
    return std::static_pointer_cast<T>(_container->watchErased(_self, provider));
}

template <typename T>
std::shared_ptr<T> ProviderRef::read(const Provider<T> &provider) {
    return _container->read(provider);
}

template <typename T>
void ProviderRef::listen(const Provider<T> &provider, std::function<void(const std::shared_ptr<T> &)> callback) {
    _container->listenFromProvider(_self, provider, [callback = std::move(callback)](const std::shared_ptr<void> &v) {
        callback(std::static_pointer_cast<T>(v));
    });
}

template <typename Sender, typename Signal>
void ProviderRef::bindChanges(Sender *sender, Signal signal) {
    QObject *context = detail::providerValueContext(*_container, _self);
    ProviderContainer *container = _container;
    const ProviderBase *self = _self;
    QObject::connect(sender, signal, context, [container, self]() { container->notifyChanged(*self); });
}

// Reads `provider` from a container that may be gone (a hook that outlives
// its container); null when it is.
template <typename T>
std::shared_ptr<T> readFrom(const QPointer<ProviderContainer> &container, const Provider<T> &provider) {
    if (!container) return nullptr;
    return container->read(provider);
}

}  // namespace moravine
