/*
 * Builds provider values on first use, caches them and tears them down along a dependency graph.
 * Each provider has one Element that outlasts its value: disposal empties the value side but
 * leaves listeners in place, so a later rebuild still reaches them. Reads, watches and listens go
 * through ensureBuilt; invalidation disposes an element, then its dependents, and rebuilds at once
 * just those with listeners. Unused auto-dispose values go later, from the event loop. instance()
 * picks the innermost ProviderScope's container, or a lazily created default.
 */
#include "core/providers/provider_container.h"

#include "core/diagnostics/diag_log.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace moravine {

// A provider's record in one container. The dependency and dependent sets mirror each other, so
// both sides must be updated together.
struct ProviderContainer::Element {
    const ProviderBase *provider = nullptr;
    std::shared_ptr<void> value;
    bool built = false;
    bool building = false;
    // Set by the factory through its ref and cleared on disposal, so each rebuild has to ask for
    // it again.
    bool keptAlive = false;
    int builds = 0;
    // Position in the order in which builds finished; disposeAll sorts by it.
    quint64 sequence = 0;
    std::unordered_set<const ProviderBase *> dependencies;  // what this value watches
    std::unordered_set<const ProviderBase *> dependents;    // who watches this value
    std::map<quint64, Listener> listeners;
    // Listeners this value's factory placed on other providers, removed when this value is
    // disposed.
    std::vector<std::pair<const ProviderBase *, quint64>> ownedListens;
    std::vector<std::function<void()>> disposers;
    // Created on demand and destroyed with the value, which cuts the connections that use it as
    // context object.
    std::unique_ptr<QObject> context;
};

// ---- subscription -------------------------------------------------------------

ProviderSubscription::ProviderSubscription(ProviderContainer *container, const ProviderBase *provider, quint64 id)
    : _container(container), _provider(provider), _id(id) {}

// The source is emptied so that its destructor doesn't remove the listener now owned here.
ProviderSubscription::ProviderSubscription(ProviderSubscription &&other) noexcept
    : _container(other._container), _provider(other._provider), _id(other._id) {
    other._container = nullptr;
    other._id = 0;
}

ProviderSubscription &ProviderSubscription::operator=(ProviderSubscription &&other) noexcept {
    if (this != &other) {
        // The listener held so far is removed before the new one is taken over.
        reset();
        _container = other._container;
        _provider = other._provider;
        _id = other._id;
        other._container = nullptr;
        other._id = 0;
    }
    return *this;
}

ProviderSubscription::~ProviderSubscription() { reset(); }

// Safe to repeat: the id is zeroed after removal, and id 0 means no subscription.
void ProviderSubscription::reset() {
    if (_container && _id) _container->removeListener(_provider, _id);
    _container = nullptr;
    _id = 0;
}

bool ProviderSubscription::active() const { return _container && _id; }

// ---- ref ------------------------------------------------------------------------

void ProviderRef::onDispose(std::function<void()> callback) {
    _container->elementFor(*_self).disposers.push_back(std::move(callback));
}

// Holds off the unused check only; invalidation still disposes the value.
void ProviderRef::keepAlive() { _container->elementFor(*_self).keptAlive = true; }

void ProviderRef::notifyChanged() { _container->notifyChanged(*_self); }

void ProviderRef::invalidateSelf() { _container->invalidate(*_self); }

QObject *detail::providerValueContext(ProviderContainer &container, const ProviderBase *provider) {
    auto &element = container.elementFor(*provider);
    if (!element.context) element.context = std::make_unique<QObject>();
    return element.context.get();
}

// ---- container ------------------------------------------------------------------

namespace {
ProviderContainer *g_current = nullptr;
ProviderContainer *g_default = nullptr;
}  // namespace

ProviderContainer::ProviderContainer() = default;

ProviderContainer::~ProviderContainer() { disposeAll(); }

// A live scope's container wins. The default one is made on first use and, when an application
// object exists by then, deleted as that object shuts down.
ProviderContainer &ProviderContainer::instance() {
    if (g_current) return *g_current;
    if (!g_default) {
        g_default = new ProviderContainer;
        // Values go while the application object still exists.
        if (QCoreApplication::instance()) {
            qAddPostRoutine([] {
                delete g_default;
                g_default = nullptr;
            });
        }
    }
    return *g_default;
}

// Creates the record without building a value. Records live on the heap, so the returned reference
// stays valid while further providers are added to the map.
ProviderContainer::Element &ProviderContainer::elementFor(const ProviderBase &provider) {
    auto it = _elements.find(&provider);
    if (it != _elements.end()) return *it->second;
    auto element = std::make_unique<Element>();
    element->provider = &provider;
    Element &ref = *element;
    _elements.emplace(&provider, std::move(element));
    return ref;
}

ProviderContainer::Element *ProviderContainer::find(const ProviderBase *provider) const {
    auto it = _elements.find(provider);
    return it == _elements.end() ? nullptr : it->second.get();
}

// Runs the override's factory if there is one, else the provider's own. A factory that throws
// leaves the element unbuilt, so the next read tries again.
void ProviderContainer::ensureBuilt(Element &element) {
    if (element.built) return;
    // Reached when a factory reads its own provider, directly or through others: A watches B, B
    // watches A, and A is still building.
    if (element.building) {
        throw std::logic_error("provider depends on itself: " + element.provider->name().toStdString());
    }
    element.building = true;
    const auto override = _overrides.find(element.provider);
    const ProviderBase::ErasedFactory &factory =
        override != _overrides.end() ? override->second : element.provider->_factory;
    ProviderRef ref(this, element.provider);
    try {
        element.value = factory(ref);
    } catch (...) {
        element.building = false;
        element.built = true;  // so dispose() releases what the factory set up
        dispose(element);
        throw;
    }
    element.building = false;
    element.built = true;
    element.builds += 1;
    // Taken after the factory returns, so whatever it built on the way has a lower number: if A
    // watches an unbuilt B, B gets 1 and A gets 2.
    element.sequence = ++_buildSequence;
}

void ProviderContainer::dispose(Element &element) {
    if (!element.built) return;
    // Cleared first, so a callback below that leads back here returns at once instead of disposing
    // twice.
    element.built = false;
    element.keptAlive = false;
    auto disposers = std::move(element.disposers);
    element.disposers.clear();
    // Last registered runs first, while the value is still held; one failing callback doesn't stop
    // the others.
    for (auto it = disposers.rbegin(); it != disposers.rend(); ++it) {
        try {
            (*it)();
        } catch (const std::exception &e) {
            DiagLog::warn(QStringLiteral("providers"), QStringLiteral("dispose_callback_failed"),
                          {{QStringLiteral("provider"), element.provider->name()}}, e);
        }
    }
    element.context.reset();
    auto owned = std::move(element.ownedListens);
    element.ownedListens.clear();
    for (const auto &[provider, id] : owned) removeListener(provider, id);
    auto dependencies = std::move(element.dependencies);
    element.dependencies.clear();
    // Unlinks this element from what it watched, which may leave an auto-dispose dependency
    // unused. Its own dependents are left for the caller to deal with.
    for (const ProviderBase *dependency : dependencies) {
        if (Element *d = find(dependency)) {
            d->dependents.erase(element.provider);
            scheduleAutoDisposeCheck(dependency);
        }
    }
    element.value.reset();
    Q_EMIT disposed(element.provider->name());
}

void ProviderContainer::notifyListeners(Element &element) {
    if (!element.built) return;
    const auto listeners = element.listeners;  // a listener may unsubscribe
    // The copy keeps the value alive for the whole round, even if a listener invalidates the
    // provider.
    const auto value = element.value;
    for (const auto &[id, listener] : listeners) {
        // Skips a listener that an earlier one in this round has removed.
        if (!element.listeners.count(id)) continue;
        try {
            listener(value);
        } catch (const std::exception &e) {
            DiagLog::warn(QStringLiteral("providers"), QStringLiteral("listener_failed"),
                          {{QStringLiteral("provider"), element.provider->name()}}, e);
        }
    }
}

// Ignored while the factory runs. Without listeners, the element stays unbuilt until somebody
// reads it.
void ProviderContainer::invalidateElement(Element &element) {
    if (element.building) return;
    // Copied because each dependent erases itself from the set as it is disposed.
    const auto dependents = element.dependents;
    dispose(element);
    for (const ProviderBase *dependent : dependents) {
        if (Element *d = find(dependent)) invalidateElement(*d);
    }
    if (!element.listeners.empty()) {
        try {
            // Does nothing if a dependent's rebuild above has already built this element again by
            // watching it. With A watched by B and both listened to, invalidating A rebuilds A
            // inside B's factory.
            ensureBuilt(element);
        } catch (const std::exception &e) {
            DiagLog::warn(QStringLiteral("providers"), QStringLiteral("rebuild_failed"),
                          {{QStringLiteral("provider"), element.provider->name()}}, e);
            return;
        }
        notifyListeners(element);
    }
}

std::shared_ptr<void> ProviderContainer::readErased(const ProviderBase &provider) {
    Element &element = elementFor(provider);
    ensureBuilt(element);
    // A read leaves no link behind, so an auto-dispose value may go on the next event loop pass;
    // the caller's shared pointer still keeps the object alive.
    scheduleAutoDisposeCheck(&provider);
    return element.value;
}

// Records the link on both sides, so a change here reaches the dependent and the dependent's
// disposal can undo it.
std::shared_ptr<void> ProviderContainer::watchErased(const ProviderBase *dependent, const ProviderBase &provider) {
    Element &element = elementFor(provider);
    ensureBuilt(element);
    element.dependents.insert(dependent);
    elementFor(*dependent).dependencies.insert(&provider);
    return element.value;
}

ProviderSubscription ProviderContainer::listenErased(const ProviderBase &provider, Listener listener,
                                                     bool fireImmediately) {
    Element &element = elementFor(provider);
    ensureBuilt(element);
    const quint64 id = _nextId++;
    element.listeners.emplace(id, std::move(listener));
    if (fireImmediately) element.listeners.at(id)(element.value);
    return ProviderSubscription(this, &provider, id);
}

// Like listenErased without the immediate call, but the listener belongs to the owner's value and
// ends with it instead of with a subscription object.
void ProviderContainer::listenFromProvider(const ProviderBase *owner, const ProviderBase &provider,
                                           Listener listener) {
    Element &element = elementFor(provider);
    ensureBuilt(element);
    const quint64 id = _nextId++;
    element.listeners.emplace(id, std::move(listener));
    elementFor(*owner).ownedListens.emplace_back(&provider, id);
}

void ProviderContainer::removeListener(const ProviderBase *provider, quint64 id) {
    if (Element *element = find(provider)) {
        element->listeners.erase(id);
        scheduleAutoDisposeCheck(provider);
    }
}

void ProviderContainer::scheduleAutoDisposeCheck(const ProviderBase *provider) {
    if (provider->lifetime() != ProviderLifetime::autoDispose) return;
    // Queued, so a value that is read and then listened to in the same turn survives; the
    // conditions are checked when the call arrives.
    QMetaObject::invokeMethod(this, [this, provider]() { autoDisposeIfUnused(provider); }, Qt::QueuedConnection);
}

void ProviderContainer::autoDisposeIfUnused(const ProviderBase *provider) {
    Element *element = find(provider);
    if (!element || !element->built || element->building || element->keptAlive) return;
    if (!element->listeners.empty() || !element->dependents.empty()) return;
    dispose(*element);
}

void ProviderContainer::invalidate(const ProviderBase &provider) {
    if (Element *element = find(&provider)) invalidateElement(*element);
}

// The value itself stays: dependents are invalidated, then listeners receive the same object
// again. Announcements made during the build are dropped.
void ProviderContainer::notifyChanged(const ProviderBase &provider) {
    Element *element = find(&provider);
    if (!element || !element->built || element->building) return;
    const auto dependents = element->dependents;
    for (const ProviderBase *dependent : dependents) {
        if (Element *d = find(dependent)) invalidateElement(*d);
    }
    notifyListeners(*element);
}

void ProviderContainer::overrideErased(const ProviderBase &provider, ProviderBase::ErasedFactory factory) {
    _overrides[&provider] = std::move(factory);
    // A provider with listeners is rebuilt at once with the new factory, others on their next
    // read.
    invalidate(provider);
}

void ProviderContainer::removeOverride(const ProviderBase &provider) {
    if (_overrides.erase(&provider)) invalidate(provider);
}

bool ProviderContainer::exists(const ProviderBase &provider) const {
    const Element *element = find(&provider);
    return element && element->built;
}

// Counts successful builds in this container; disposal doesn't reset it, and failed builds don't
// count.
int ProviderContainer::buildCount(const ProviderBase &provider) const {
    const Element *element = find(&provider);
    return element ? element->builds : 0;
}

void ProviderContainer::disposeAll() {
    std::vector<Element *> built;
    for (auto &[provider, element] : _elements)
        if (element->built) built.push_back(element.get());
    // Newest first, so a dependent goes before the values its factory watched.
    std::sort(built.begin(), built.end(), [](Element *a, Element *b) { return a->sequence > b->sequence; });
    for (Element *element : built) dispose(*element);
    _elements.clear();
}

// ---- scope ----------------------------------------------------------------------

ProviderScope::ProviderScope() : _container(std::make_unique<ProviderContainer>()), _previous(g_current) {
    g_current = _container.get();
}

ProviderScope::~ProviderScope() {
    // Restored before the container is destroyed, so disposal callbacks that call instance() get
    // the outer container and not the dying one.
    g_current = _previous;
    _container.reset();
}

}  // namespace moravine
