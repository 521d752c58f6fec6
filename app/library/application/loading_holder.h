#pragma once
// The value a provider hands out for a load: it settles from `load`, and
// the provider's watchers hear of every change.

#include "core/providers/provider_container.h"
#include "library/application/tracks_async_value.h"

#include <memory>

#include <qcoro/qcorotask.h>

namespace moravine {

template <typename T>
std::shared_ptr<TracksAsyncValue<T>> loadingHolder(ProviderRef &ref, QCoro::Task<T> load) {
    auto holder = std::make_shared<TracksAsyncValue<T>>();
    ref.bindChanges(holder.get(), &TracksAsyncNotifier::changed);
    TracksAsyncValue<T>::settleFrom(holder, std::move(load));
    return holder;
}

}  // namespace moravine
