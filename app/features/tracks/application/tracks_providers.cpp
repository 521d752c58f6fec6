/*
 * Publishes track data to the interface as holders that start out loading and settle when a
 * request ends. Each provider watches the tracks API, so a replaced API rebuilds its holder and
 * loads again. The full list also follows the selected library, while single tracks and initials
 * are keyed by their argument.
 */
#include "features/tracks/application/tracks_providers.h"

#include "core/providers/provider_container.h"
#include "features/tracks/application/current_library_controller.h"

namespace moravine {

namespace {

// A holder that settles from `load`, announced to watchers on every change.
template <typename T>
std::shared_ptr<TracksAsyncValue<T>> loadingHolder(ProviderRef &ref, QCoro::Task<T> load) {
    auto holder = std::make_shared<TracksAsyncValue<T>>();
    // Bound before the load is handed over, so that even a change made straight away reaches the
    // watchers.
    ref.bindChanges(holder.get(), &TracksAsyncNotifier::changed);
    TracksAsyncValue<T>::settleFrom(holder, std::move(load));
    return holder;
}

// The arguments are copies because the coroutine outlives the provider's build call. An empty
// reply becomes an error, so the holder cannot settle on a made-up track.
QCoro::Task<Track> firstTrackOf(std::shared_ptr<TracksApi> api, QString trackId) {
    QStringList ids;
    ids.append(trackId);
    const QList<Track> tracks = co_await api->fetchTracksByIds(ids);
    if (tracks.isEmpty()) throw TrackUnavailableError();
    co_return tracks.first();
}

}  // namespace

const Provider<TracksAsyncValue<TrackList>> tracksProvider(
    QStringLiteral("tracksProvider"),
    [](ProviderRef &ref) {
        const auto api = ref.watch(tracksApiProvider);
        const QString library = ref.watch(currentLibraryIdProvider)->value();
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
        // Here the order comes before the query and the sort; the arguments are passed by
        // position, so keep this sequence.
        return loadingHolder<TrackInitialsResponse>(
            ref, api->fetchTrackInitials(request.libraryId, request.order, request.query, request.sort));
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
