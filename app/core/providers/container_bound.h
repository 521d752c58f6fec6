#pragma once
// What the implementations that a provider makes with its container share:
// they read what they work on from the container they were made in, at
// every call (from the process-wide one once that is gone), and the
// provider's factory makes them with the reading container. A provider of
// an implementation over one other provider's value uses madeOver.
//
//   class PlayerTrackPlayback : public ContainerBoundPort<TrackPlayback> { ... };
//   const Provider<TrackPlayback> trackPlaybackProvider(QStringLiteral("trackPlaybackProvider"),
//       madeWithContainer<TrackPlayback, PlayerTrackPlayback>(), ProviderLifetime::keepAlive);

#include "core/providers/provider_container.h"

#include <QPointer>

#include <memory>

namespace moravine {

template <typename Port>
class ContainerBoundPort : public Port {
public:
    explicit ContainerBoundPort(ProviderContainer &container) : _container(&container) {}

protected:
    ProviderContainer &container() const { return _container ? *_container : ProviderContainer::instance(); }

private:
    QPointer<ProviderContainer> _container;
};

// The factory of a provider of `T`: an `Impl` made with the reading container.
template <typename T, typename Impl = T>
typename Provider<T>::Factory madeWithContainer() {
    return [](ProviderRef &ref) -> std::shared_ptr<T> { return std::make_shared<Impl>(ref.container()); };
}

// The factory of a provider of `T`: an `Impl` made over what `dependency`
// holds, read from the reading container.
template <typename T, typename Impl, typename Dependency>
typename Provider<T>::Factory madeOver(const Provider<Dependency> &dependency) {
    return [&dependency](ProviderRef &ref) -> std::shared_ptr<T> {
        return std::make_shared<Impl>(ref.read(dependency));
    };
}

}  // namespace moravine
