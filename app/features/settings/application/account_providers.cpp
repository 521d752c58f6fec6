/*
 * Builds each list the same way: the provider watches its source, hands it to a small coroutine
 * that performs the read, and passes that task to loadingHolder, which supplies the async value
 * the pages observe.
 */
#include "features/settings/application/account_providers.h"

#include "core/providers/provider_container.h"
#include "features/auth/data/auth_session_store.h"
#include "library/application/loading_holder.h"
#include "library/data/tracks_api.h"

namespace moravine {

namespace {
// The store is taken by value, so the coroutine frame holds a share of it and it outlives the read
// even if the provider is released meanwhile; listHidden relies on the same.
QCoro::Task<QList<AuthSession>> listAccounts(std::shared_ptr<AuthSessionStore> store) {
    auto listAll = store->listAll();
    co_return co_await std::move(listAll);
}
QCoro::Task<QList<Track>> listHidden(std::shared_ptr<TracksApi> api) {
    auto fetchHiddenTracks = api->fetchHiddenTracks();
    co_return co_await std::move(fetchHiddenTracks);
}

}  // namespace

const Provider<TracksAsyncValue<QList<AuthSession>>> savedAccountsProvider(
    QStringLiteral("savedAccountsProvider"),
    [](ProviderRef &ref) { return loadingHolder<QList<AuthSession>>(ref, listAccounts(ref.watch(authSessionStoreProvider))); },
    ProviderLifetime::autoDispose);

const Provider<TracksAsyncValue<QList<Track>>> hiddenTrackDetailsProvider(
    QStringLiteral("hiddenTrackDetailsProvider"),
    [](ProviderRef &ref) { return loadingHolder<QList<Track>>(ref, listHidden(ref.watch(tracksApiProvider))); },
    ProviderLifetime::autoDispose);

}  // namespace moravine
