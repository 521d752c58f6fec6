/*
 * Binds each music-video request to a provider that screens can watch. A factory takes the API
 * from its ref, starts the request and returns what loadingHolder makes of it, so loading and
 * failure reach the reader through the TracksAsyncValue. Lists and overviews use the family that
 * remembers its members, because invalidateMusicVideoLists must reach each one; details and track
 * links are outside its reach.
 */
#include "features/music_videos/application/music_video_providers.h"

#include "core/providers/provider_container.h"
#include "features/music_videos/data/music_videos_api.h"
#include "library/application/loading_holder.h"

namespace moravine {

// The family never erases a member, so every distinct query adds an entry that stays.
const MusicVideoProviderFamily<TracksAsyncValue<MusicVideoListPage>, MusicVideoQuery> musicVideoListProvider(
    QStringLiteral("musicVideoListProvider"),
    [](ProviderRef &ref, const MusicVideoQuery &query) {
        const auto api = ref.watch(musicVideosApiProvider);
        MusicVideoListRequest request;
        request.search = query.query.value_or(QString());
        request.limit = 200;
        request.libraryId = query.libraryId;
        request.artist = query.artist;
        request.album = query.album;
        request.ktvOnly = query.ktvOnly;
        request.unlinkedOnly = query.unlinkedOnly;
        // The query's own sort only tells cached lists apart.
        request.sort = QStringLiteral("added_desc");
        return loadingHolder(ref, api->list(request));
    },
    ProviderLifetime::keepAlive);

const ProviderFamily<TracksAsyncValue<MusicVideoDetail>, QString> musicVideoDetailProvider(
    QStringLiteral("musicVideoDetailProvider"),
    [](ProviderRef &ref, const QString &mvId) { return loadingHolder(ref, ref.watch(musicVideosApiProvider)->detail(mvId)); },
    ProviderLifetime::autoDispose);

const ProviderFamily<TracksAsyncValue<QList<MusicVideoLink>>, QString> trackMusicVideosProvider(
    QStringLiteral("trackMusicVideosProvider"),
    [](ProviderRef &ref, const QString &trackId) {
        return loadingHolder(ref, ref.watch(musicVideosApiProvider)->trackLinks(trackId));
    },
    ProviderLifetime::autoDispose);

// No library id is a key of its own: nullopt gets a separate member and sorts before every id.
const MusicVideoProviderFamily<TracksAsyncValue<MusicVideoOverview>, std::optional<QString>> musicVideoOverviewProvider(
    QStringLiteral("musicVideoOverviewProvider"),
    [](ProviderRef &ref, const std::optional<QString> &libraryId) {
        return loadingHolder(ref, ref.watch(musicVideosApiProvider)->overview(libraryId));
    },
    ProviderLifetime::autoDispose);

void invalidateMusicVideoLists(ProviderContainer &container) {
    // Members belong to the global family, not to a container, so this may pass ones the given
    // container never read.
    musicVideoListProvider.forEachMember([&container](const ProviderBase &member) { container.invalidate(member); });
    musicVideoOverviewProvider.forEachMember([&container](const ProviderBase &member) { container.invalidate(member); });
}

}  // namespace moravine
