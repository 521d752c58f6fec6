#pragma once
// The value of a cache controller's provider (the downloads' and the
// playback cache's): a controller that rebuilds its state whenever the
// account's repository of its cache changes, and is disposed with the
// provider's value.

#include "core/providers/provider_container.h"
#include "features/offline/application/offline_providers.h"

#include <memory>

namespace moravine {

template <typename Controller>
std::shared_ptr<Controller> makeRepositoryController(ProviderRef &ref,
                                                     const Provider<OfflineRepositorySlot> &repositoryProvider) {
    auto controller = std::make_shared<Controller>(ref.container());
    ref.bindChanges(controller.get(), &Controller::stateChanged);
    const std::weak_ptr<Controller> weak = controller;
    ref.listen<OfflineRepositorySlot>(repositoryProvider, [weak](const auto &) {
        if (auto alive = weak.lock()) alive->rebuild();
    });
    ref.onDispose([weak]() {
        if (auto alive = weak.lock()) alive->dispose();
    });
    controller->rebuild();
    return controller;
}

}  // namespace moravine
