/*
 * Builds the queue add sheet's list in two cached stages: the unqueued library tracks in sorted
 * order, then the rows that pass the query. Getters fill the caches when asked, and change
 * handlers drop them through invalidate(), whose signal makes views read again. A new query costs
 * a filter pass, while library, queue, favourites and language changes also cost a sort. Appending
 * runs as a coroutine that hands the player a whole new id list and can outlive the model.
 */
#include "features/player/presentation/queue_add_model.h"

#include "core/diagnostics/diag_log.h"
#include "features/collections/application/collections_controller.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_helpers.h"

#include <algorithm>

namespace moravine {

QueueAddModel::QueueAddModel(QObject *parent) : QObject(parent) {
    ProviderContainer &c = ProviderContainer::instance();
    // The listener may be called after the model is gone; the guard turns such a call into a
    // no-op.
    QPointer<QueueAddModel> guard(this);
    const auto libraryChanged = [guard]() {
        if (guard) guard->invalidate(true);
    };
    // Listening keeps the library list alive (and loading) while the sheet is open.
    _librarySubscription = c.listen<TracksAsyncValue<TrackList>>(tracksProvider, [guard, libraryChanged](const auto &value) {
        if (!guard) return;
        guard->_library = value;
        // The provider may hand over a new notifier; without this, the old one's changes would
        // still invalidate the caches.
        disconnect(guard->_libraryConnection);
        guard->_libraryConnection = connect(value.get(), &TracksAsyncNotifier::changed, guard.data(), libraryChanged);
        guard->invalidate(true);
    });
    _library = c.read(tracksProvider);
    if (_library) _libraryConnection = connect(_library.get(), &TracksAsyncNotifier::changed, this, libraryChanged);
    auto player = c.read(playerControllerProvider);
    // The starting point for queueMayHaveChanged(), so that a first state change with the same
    // queue drops nothing.
    _queued = player->state().effectiveQueueTrackIds();
    _playerConnection = connect(player.get(), &PlayerController::stateChanged, this, &QueueAddModel::queueMayHaveChanged);
    auto collections = c.read(collectionsControllerProvider);
    _favoritesConnection = connect(collections.get(), &CollectionsController::stateChanged, this, libraryChanged);
    connect(AppLocalizations::notifier(), &ActiveLocaleNotifier::activeChanged, this, libraryChanged);
}

void QueueAddModel::invalidate(bool candidates) {
    // Ends the life of the list candidates() returned by reference, so callers must not keep that
    // reference across a change. Both caches are dropped before the signal because views may read
    // again while it is being emitted.
    if (candidates) _candidates.reset();
    _rows.reset();
    Q_EMIT changed();
}

void QueueAddModel::queueMayHaveChanged() {
    const QStringList queued =
        ProviderContainer::instance().read(playerControllerProvider)->state().effectiveQueueTrackIds();
    // The shared-data test is a cheap way out; equal lists held separately are still compared id
    // by id.
    if (queued.isSharedWith(_queued) || queued == _queued) return;
    _queued = queued;
    invalidate(true);
}

void QueueAddModel::setQuery(const QString &query) {
    if (query == _query) return;
    _query = query;
    invalidate(false);
}

QList<Track> QueueAddModel::libraryTracks() const {
    // A library that is still loading counts as empty, so there are no candidates until its value
    // arrives.
    if (!_library || !_library->value()) return {};
    return _library->value()->tracks;
}

bool QueueAddModel::isFavorite(const QString &trackId) const {
    return ProviderContainer::instance().read(collectionsControllerProvider)->isFavoriteTrack(trackId);
}

const QList<Track> &QueueAddModel::candidates() const {
    if (_candidates) return *_candidates;
    const auto player = ProviderContainer::instance().read(playerControllerProvider);
    const QStringList queued = player->state().effectiveQueueTrackIds();
    const QSet<QString> queuedSet(queued.begin(), queued.end());
    struct Entry {
        bool favorite;
        Track track;
    };
    QList<Entry> entries;
    for (const Track &track : libraryTracks())
        if (!queuedSet.contains(track.id)) entries.append({isFavorite(track.id), track});
    // Favourites "Zoo" and others "apple", "Beat" give Zoo, Beat, apple: the favourite wins, then
    // "B" (66) sorts before "a" (97). Equal titles keep their library order. The stored title is
    // compared, not the localized one a row shows.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.favorite != b.favorite) return a.favorite;
        return QString::compare(a.track.title, b.track.title, Qt::CaseSensitive) < 0;
    });
    QList<Track> result;
    result.reserve(entries.size());
    for (const Entry &e : entries) result.append(e.track);
    _candidates = std::move(result);
    return *_candidates;
}

// `q` must already be lower-cased, as rows() does; a capital letter in it would match nothing.
bool QueueAddModel::trackMatches(const Track &track, const QString &q) {
    if (track.title.toLower().contains(q)) return true;
    if (track.artist && track.artist->toLower().contains(q)) return true;
    if (track.album && track.album->toLower().contains(q)) return true;
    return std::any_of(track.genres.begin(), track.genres.end(),
                       [&](const QString &genre) { return genre.toLower().contains(q); });
}

QVariantList QueueAddModel::rows() const {
    if (_rows) return *_rows;
    // A query of spaces alone becomes empty here and lets all candidates through.
    const QString q = _query.trimmed().toLower();
    const AppLocalizations &l10n = AppLocalizations::of();
    QVariantList rows;
    for (const Track &track : candidates()) {
        if (!q.isEmpty() && !trackMatches(track, q)) continue;
        // The trimmed copy only decides whether the artist is blank; a real name is shown as
        // stored.
        const QString artist = track.artist.value_or(QString()).trimmed();
        rows.append(QVariantMap{
            {QStringLiteral("trackId"), track.id},
            {QStringLiteral("title"), TrackL10n::localizedTitle(track, l10n)},
            {QStringLiteral("artist"),
             artist.isEmpty() ? l10n.text(QStringLiteral("playerBar.unknownArtist")) : track.artist.value_or(QString())},
            {QStringLiteral("favorite"), isFavorite(track.id)},
        });
    }
    _rows = rows;
    return rows;
}

QString QueueAddModel::subtitle() const {
    // Any favourite at all, also one outside this library.
    const auto favorites = ProviderContainer::instance().read(favoriteTrackIdsProvider);
    const bool anyFavorite = favorites && !favorites->isEmpty();
    return AppLocalizations::of().text(anyFavorite ? QStringLiteral("playerBar.favoritesFirst")
                                                   : QStringLiteral("playerBar.yourLibrary"));
}

void QueueAddModel::append(const QString &trackId) {
    const QList<Track> tracks = libraryTracks();
    const auto it = std::find_if(tracks.begin(), tracks.end(), [&](const Track &t) { return t.id == trackId; });
    // An id that has left the library ends here, without an `appended` signal.
    if (it == tracks.end()) return;
    appendSteps(QPointer<QueueAddModel>(this), ProviderContainer::instance().read(playerControllerProvider), *it);
}

// Static, with its arguments taken by value: the coroutine frame owns the player and the track, so
// the append carries on if the sheet closes meanwhile.
QCoro::Task<void> QueueAddModel::appendSteps(QPointer<QueueAddModel> self, std::shared_ptr<PlayerController> player,
                                             Track track) {
    const PlaybackState state = player->state();
    QStringList ids = state.effectiveQueueTrackIds();
    ids.append(track.id);
    // Keeps the current track current: queue a, b at b plus c becomes a, b, c starting at b. With
    // no current track, the added one is the start.
    const QString initial = state.currentTrack ? state.currentTrack->id : track.id;
    QList<Track> known{track};
    known.append(state.effectiveQueueTrackCache().values());
    // Any status other than playing, such as paused, asks for no autoplay.
    const bool autoplay = state.status == PlaybackStatus::playing;
    bool ok = true;
    try {
        // The call sits inside the try too, so a throw before the first suspension is also
        // reported as a failure.
        auto task = player->setQueueTrackIds(ids, initial, known, autoplay);
        co_await task;
    } catch (...) {
        ok = false;
        DiagLog::warn(QStringLiteral("player"), QStringLiteral("queue_add_failed"), {}, std::current_exception());
    }
    // The model may have been destroyed during the wait.
    if (!self) co_return;
    Q_EMIT self->appended(ok);
}

}  // namespace moravine
