/*
 * Builds three auto-disposed state holders, which differ only in the answer type and the API call
 * that fills them. Each provider passes its fetch to one shared helper, which obtains the
 * management API and wraps the started request in a loading holder. Nothing here retries or polls,
 * so a fresh answer needs the provider to be built again.
 */
#include "features/management/application/library_admin_providers.h"

#include "core/providers/provider_container.h"
#include "features/management/data/library_management_api.h"
#include "library/application/loading_holder.h"

namespace moravine {

namespace {

// A holder that settles with `load` of the watched API.
template <typename T, typename Load>
std::shared_ptr<TracksAsyncValue<T>> loadedHolder(ProviderRef &ref, Load load) {
    // Watching, not just reading, ties the holder to this API object: if the API provider yields
    // another one, the holder is rebuilt and the request is sent again.
    const auto api = ref.watch(libraryManagementApiProvider);
    return loadingHolder<T>(ref, load(api));
}

}  // namespace

const Provider<TracksAsyncValue<QList<LibrarySummary>>> adminLibrariesProvider(
    QStringLiteral("adminLibrariesProvider"),
    [](ProviderRef &ref) {
        return loadedHolder<QList<LibrarySummary>>(
            ref, [](const std::shared_ptr<LibraryManagementApi> &api) { return api->fetchLibraries(); });
    },
    ProviderLifetime::autoDispose);

const Provider<TracksAsyncValue<LibraryStatus>> libraryStatusProvider(
    QStringLiteral("libraryStatusProvider"),
    [](ProviderRef &ref) {
        return loadedHolder<LibraryStatus>(
            ref, [](const std::shared_ptr<LibraryManagementApi> &api) { return api->fetchStatus(); });
    },
    ProviderLifetime::autoDispose);

const Provider<TracksAsyncValue<LibraryWatchStatus>> libraryWatchStatusProvider(
    QStringLiteral("libraryWatchStatusProvider"),
    [](ProviderRef &ref) {
        return loadedHolder<LibraryWatchStatus>(
            ref, [](const std::shared_ptr<LibraryManagementApi> &api) { return api->fetchWatchStatus(); });
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
