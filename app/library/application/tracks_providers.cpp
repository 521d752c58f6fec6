#include "library/application/tracks_providers.h"

#include "core/async/on_worker.h"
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

// The tracks of the group `key` names: its rows' ids, fetched by id.
QCoro::Task<QList<Track>> groupTracksOf(std::shared_ptr<TracksAsyncValue<LibraryGroupIndex>> index,
                                        std::shared_ptr<TracksApi> api, QString key) {
    if (!index->value()) {
        // Not read yet: its settling builds this value again (the index is
        // watched), so this one only waits for a failure to pass on.
        auto first = index->future();
        static_cast<void>(co_await std::move(first));
        co_return QList<Track>();
    }
    std::optional<LibraryGroupIndex> library = index->value();
    const bool album = key.startsWith(QLatin1Char('a'));
    const QString wanted = key.mid(2).trimmed().toLower();
    QStringList ids;
    if (!wanted.isEmpty()) {
        // Each text is compared once, not once a row.
        QList<bool> matches(library->texts.size());
        for (qsizetype i = 0; i < library->texts.size(); ++i)
            matches[i] = library->texts.at(i).trimmed().toLower() == wanted;
        for (qsizetype row = 0; row < library->size(); ++row) {
            const qint32 text = library->textOf(library->rows.at(row), album);
            if (text != LibraryGroupIndex::none && matches.at(text)) ids.append(library->idAt(row));
        }
    }
    library.reset();
    auto fetching = api->fetchAllTracksByIds(ids);
    co_return co_await std::move(fetching);
}

// Drops a library value when the account or the server changes under it.
void dropWhenOwnerChanges(ProviderRef &ref, const ProviderBase &provider) {
    QPointer<ProviderContainer> container(&ref.container());
    const QString owner = libraryOwner(*container);
    auto drop = [container, owner, &provider]() {
        if (container && libraryOwner(*container) != owner) container->invalidate(provider);
    };
    ref.read(libraryAccountSourceProvider)->followChanges(ref, drop);
    ref.listen<ServerConfigController>(serverConfigControllerProvider,
                                       [drop](const std::shared_ptr<ServerConfigController> &) { drop(); });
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
        dropWhenOwnerChanges(ref, tracksProvider);
        return loadingHolder<TrackList>(ref, api->fetchAllTracks(library));
    },
    ProviderLifetime::autoDispose);

const Provider<TracksAsyncValue<LibraryGroupIndex>> libraryGroupIndexProvider(
    QStringLiteral("libraryGroupIndexProvider"),
    [](ProviderRef &ref) {
        const auto api = ref.watch(tracksApiProvider);
        const QString library = ref.watch(currentLibraryIdProvider)->value();
        dropWhenOwnerChanges(ref, libraryGroupIndexProvider);
        return loadingHolder<LibraryGroupIndex>(ref, api->fetchLibraryGroupIndex(library));
    },
    ProviderLifetime::keepAlive);

QString groupTracksKey(bool album, const QString &name) {
    return (album ? QStringLiteral("a\n") : QStringLiteral("r\n")) + name;
}

const ProviderFamily<TracksAsyncValue<QList<Track>>, QString> libraryGroupTracksProvider(
    QStringLiteral("libraryGroupTracksProvider"),
    [](ProviderRef &ref, const QString &key) {
        auto index = ref.watch(libraryGroupIndexProvider);
        auto api = ref.watch(tracksApiProvider);
        return loadingHolder<QList<Track>>(ref, groupTracksOf(std::move(index), std::move(api), key));
    },
    ProviderLifetime::autoDispose);

void invalidateLibraryTracks(ProviderContainer &container) {
    container.invalidate(tracksProvider);
    container.invalidate(libraryGroupIndexProvider);
}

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
