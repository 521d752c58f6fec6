#include "library/application/tracks_providers.h"

#include "core/config/server_config_controller.h"
#include "core/providers/provider_container.h"
#include "library/application/current_library_controller.h"
#include "library/application/library_account.h"
#include "library/application/loading_holder.h"

#include <QPointer>

namespace moravine {

namespace {

QCoro::Task<Track> firstTrackOf(std::shared_ptr<TracksApi> api, QString trackId) {
    QStringList ids;
    ids.append(trackId);
    auto fetchTracksByIds = api->fetchTracksByIds(ids);
    const QList<Track> tracks = co_await std::move(fetchTracksByIds);
    if (tracks.isEmpty()) throw TrackUnavailableError();
    co_return tracks.first();
}

// Whose library a list belongs to: the signed-in account on its server, and
// the server the configuration points at. Empty parts while signed out.
QString libraryOwner(ProviderContainer &container) {
    QString owner = container.read(libraryAccountSourceProvider)->currentAccount(container);
    if (const auto config = container.read(serverConfigControllerProvider); config && config->current())
        owner += QLatin1Char('\n') + config->current()->baseUrl;
    return owner;
}

}  // namespace

// The whole list, loaded when a page that needs it (albums, artists, the
// downloads list, a sheet) starts following it and let go once none does:
// with a large library it is by far the largest thing the app holds. Pages
// open at the same time share one download. The HTTP client outlives sign-outs
// and account switches, so the list is dropped whenever the account or the
// server changes (listening, not watching: a media-token refresh announces
// the auth state too and must not refetch every track).
const Provider<TracksAsyncValue<TrackList>> tracksProvider(
    QStringLiteral("tracksProvider"),
    [](ProviderRef &ref) {
        const auto api = ref.watch(tracksApiProvider);
        const QString library = ref.watch(currentLibraryIdProvider)->value();
        QPointer<ProviderContainer> container(&ref.container());
        const QString owner = libraryOwner(*container);
        auto dropWhenOwnerChanges = [container, owner]() {
            if (container && libraryOwner(*container) != owner) container->invalidate(tracksProvider);
        };
        ref.read(libraryAccountSourceProvider)->followChanges(ref, dropWhenOwnerChanges);
        ref.listen<ServerConfigController>(
            serverConfigControllerProvider,
            [dropWhenOwnerChanges](const std::shared_ptr<ServerConfigController> &) { dropWhenOwnerChanges(); });
        return loadingHolder<TrackList>(ref, api->fetchAllTracks(library));
    },
    ProviderLifetime::autoDispose);

const Provider<TracksAsyncValue<QStringList>> hiddenTracksProvider(
    QStringLiteral("hiddenTracksProvider"),
    [](ProviderRef &ref) {
        const auto api = ref.watch(tracksApiProvider);
        return loadingHolder<QStringList>(ref, api->fetchHiddenTrackIds());
    },
    ProviderLifetime::autoDispose);

const ProviderFamily<TracksAsyncValue<Track>, QString> trackByIdProvider(
    QStringLiteral("trackByIdProvider"),
    [](ProviderRef &ref, const QString &trackId) {
        return loadingHolder<Track>(ref, firstTrackOf(ref.watch(tracksApiProvider), trackId));
    },
    ProviderLifetime::autoDispose);

const ProviderFamily<TracksAsyncValue<TrackInitialsResponse>, TrackInitialsRequest> trackInitialsProvider(
    QStringLiteral("trackInitialsProvider"),
    [](ProviderRef &ref, const TrackInitialsRequest &request) {
        const auto api = ref.watch(tracksApiProvider);
        return loadingHolder<TrackInitialsResponse>(
            ref, api->fetchTrackInitials(request.libraryId, request.order, request.query, request.sort));
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
