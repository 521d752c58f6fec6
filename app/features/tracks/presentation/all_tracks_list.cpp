// The all-tracks list of the tracks page: paging at both ends of the window,
// play-all, the initial-letter rail with its jumps, the jump to the playing
// track, and selection mode with its batch actions.
//
// Every asynchronous step holds the page through a QPointer and stops
// silently when the page has gone; service calls already made stand.

#include "features/tracks/presentation/tracks_page_controller.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/diagnostics/logged_task.h"
#include "core/providers/provider_unbound.h"
#include "features/collections/application/collections_controller.h"
#include "features/offline/application/offline_playback_services.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/player/application/player_controller.h"
#include "l10n/catalog_text.h"
#include "library/application/current_library_controller.h"
#include "library/application/paginated_tracks_controller.h"
#include "library/application/track_batch.h"
#include "features/tracks/application/track_initial_anchors.h"
#include "library/application/tracks_providers.h"
#include "library/domain/track_sorting.h"
#include "l10n/app_localizations.h"

#include <QTimer>

namespace moravine {

namespace {

const QString kAllTracksListModule = QStringLiteral("tracks");

// Callers catch a failure, log it here and carry on with a fallback value, so this entry is the
// trace the failure leaves.
void logFallback(std::exception_ptr error) {
    DiagLog::warn(kAllTracksListModule, QStringLiteral("fallback_after_error"), {}, DiagError(ApiError::fromObject(error)));
}

// Without a current library holder this means all libraries, so callers always have an id to send.
QString currentLibraryId() {
    auto current = ProviderContainer::instance().read(currentLibraryIdProvider);
    return current ? current->value() : QString(CurrentLibraryController::allLibraries);
}

// A text not listed here sorts by title, the same order the default gives.
TrackSortField sortFieldOf(const QString &field) {
    if (field == QLatin1String("artist")) return TrackSortField::artist;
    if (field == QLatin1String("album")) return TrackSortField::album;
    if (field == QLatin1String("created")) return TrackSortField::created;
    return TrackSortField::title;
}

// The position of the id in the library's ordered id list for the query; -1
// when absent or when the list cannot be fetched.
QCoro::Task<int> indexOfTrackId(QString trackId, QString libraryId, QString query, QString sort, QString order) {
    auto api = ProviderContainer::instance().read(tracksApiProvider);
    try {
        // The query, sort and order are passed by position as strings, so a swap would compile and
        // yield positions from another list.
        auto task = api->fetchTrackIds(libraryId, query, sort, order);
        const QStringList ids = co_await task;
        co_return int(ids.indexOf(trackId));
    } catch (...) {
        logFallback(std::current_exception());
    }
    co_return -1;
}

// A download counts as done once it is queued; it runs in the background.
QCoro::Task<bool> queueDownload(std::shared_ptr<OfflineDownloadsController> downloads, Track track) {
    auto task = downloads->downloadTrack(std::move(track));
    co_await task;
    co_return true;
}

// Like queueDownload this gives true or throws, so these batches count a track as succeeded or
// failed, never as skipped.
QCoro::Task<bool> removeDownload(std::shared_ptr<OfflineDownloadsController> downloads, QString trackId) {
    auto task = downloads->deleteDownload(std::move(trackId));
    co_await task;
    co_return true;
}

// For tasks whose caller does not wait: a failure ends in the log here instead of leaving the
// coroutine.
QCoro::Task<void> finishTask(QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (...) {
        logFallback(std::current_exception());
    }
}

}  // namespace

// ---- window ---------------------------------------------------------------------

int TracksPageController::allOffset() const {
    // Also 0 while the window has not loaded, so 0 alone does not prove that the first page is
    // shown.
    return _paginated && _paginated->value() ? _paginated->value()->offset : 0;
}

bool TracksPageController::allLoadingMore() const {
    return _paginated && _paginated->value() && _paginated->value()->isLoadingMore;
}

bool TracksPageController::allFallback() const {
    return _paginated && _paginated->value() && _paginated->value()->isFallback;
}

// Does nothing outside the all-tracks section, before the window has loaded, for a fallback
// window, or when the window already starts at the list's first track.
void TracksPageController::loadPrevious() {
    if (_section != QLatin1String("all") || !_paginated) return;
    const auto &value = _paginated->value();
    if (!value || value->isFallback || value->offset <= 0) return;
    _loadPreviousTask(QPointer<TracksPageController>(this));
}

QCoro::Task<void> TracksPageController::_loadPreviousTask(QPointer<TracksPageController> self) {
    // The local pointer keeps the controller alive during the load even if the page drops it or
    // goes away. Reading self unchecked is possible because QCoro runs the coroutine at once, up
    // to its first suspension.
    std::shared_ptr<PaginatedTracksController> paginated = self->_paginated;
    bool prepended = false;
    try {
        auto task = paginated->loadPrevious();
        prepended = co_await task;
    } catch (...) {
        logFallback(std::current_exception());
    }
    // A failed load leaves prepended false, so the signal is sent only when rows were really added
    // above the shown ones.
    if (!prepended || !self) co_return;
    emit self->previousPagePrepended();
}

QCoro::Task<void> TracksPageController::_refreshAllTracks(QPointer<TracksPageController> self) {
    std::shared_ptr<PaginatedTracksController> paginated = self->_paginated;
    if (!paginated) co_return;
    // The library list is made to load anew together with the tracks, so a refresh also picks up
    // libraries that changed on the server.
    ProviderContainer::instance().invalidate(librariesProvider);
    self->_sectionRefreshing = true;
    emit self->sectionListChanged();
    try {
        // The window reloads from its first page with the defaults.
        auto task = paginated->refresh();
        co_await task;
    } catch (...) {
        logFallback(std::current_exception());
    }
    if (!self) co_return;
    // Cleared before the check for a replaced controller; after it, the refreshing state would
    // stay on when the window was exchanged during the load.
    self->_sectionRefreshing = false;
    emit self->sectionListChanged();
    if (self->_paginated != paginated) co_return;
    // The reload dropped the filter and the sorting, so they are applied again when they differ
    // from no search, title and ascending. With the defaults in force a second request is spared.
    if (!self->_searchText.trimmed().isEmpty() || self->_serverSort() != QLatin1String("title") ||
        self->_serverOrder() != QLatin1String("asc"))
        self->_refreshAllTracksQuery();
}

void TracksPageController::playAll(bool shuffle) {
    const QList<Track> &tracks = _shownTracks();
    // The all-tracks section goes by the server's total, since its window holds just part of the
    // list. Loaded tracks are required as well, because they are handed to the workflow in both
    // cases.
    const int total = _section == QLatin1String("all") ? _allTotal : int(tracks.size());
    if (total <= 0 || tracks.isEmpty()) return;
    if (_section == QLatin1String("all")) {
        // The whole matching list plays, not only the loaded window.
        auto task = _workflow->playTracksWithMode(tracks, shuffle, currentLibraryId(), _searchText, _serverSort(),
                                                  _serverOrder());
        finishTask(std::move(task));
        return;
    }
    auto task = _workflow->playTracksWithMode(tracks, shuffle);
    finishTask(std::move(task));
}

// ---- rail -----------------------------------------------------------------------

void TracksPageController::_syncRail() {
    // The rail is worked out anew from the window's current state on each call. The key stays
    // empty, which hides the rail, when no window is loaded, when it is a fallback, or when its
    // sort has no initials, as with "created".
    std::optional<TrackInitialsRequest> key;
    bool descending = false;
    if (_paginated && _section == QLatin1String("all")) {
        if (const auto &value = _paginated->value()) {
            const bool sortable = value->sort == QLatin1String("title") || value->sort == QLatin1String("artist") ||
                                  value->sort == QLatin1String("album");
            if (!value->isFallback && sortable)
                key = TrackInitialsRequest{value->query, value->sort, value->order, value->libraryId};
            descending = value->order == QLatin1String("desc");
        }
    }
    // While the rail may show it follows its opacity preference, so a
    // change made in the settings (or preferences that finish loading late)
    // shows on the rail at once.
    if (!key) {
        _railOpacitySubscription.reset();
    } else if (!_railOpacitySubscription.active()) {
        _railOpacitySubscription = ProviderContainer::instance().listen<double>(
            initialRailBackgroundOpacityProvider, [this](const std::shared_ptr<double> &) { emit railOpacityChanged(); },
            false);
        emit railOpacityChanged();
    }
    // The subscription is renewed only for a different request. Its own callback calls this
    // method, so renewing it each time would start over without end. The old initials are dropped
    // first, so letters of an earlier query are not shown for the new one.
    if (key != _initialsKey) {
        _initialsSubscription.reset();
        _initials.reset();
        _initialsKey = key;
        if (key) {
            _initialsSubscription = ProviderContainer::instance().listen<TracksAsyncValue<TrackInitialsResponse>>(
                trackInitialsProvider(*key),
                [this](const std::shared_ptr<TracksAsyncValue<TrackInitialsResponse>> &value) {
                    _initials = value;
                    _syncRail();
                },
                false);
            // Takes the current holder at once; it may still be loading, so its changed signal
            // runs this method again. The unique connection keeps one holder from being connected
            // twice.
            _initials = ProviderContainer::instance().read(trackInitialsProvider(*key));
            if (_initials)
                connect(_initials.get(), &TracksAsyncNotifier::changed, this, &TracksPageController::_syncRail,
                        Qt::UniqueConnection);
        }
    }
    // Loaded initials are not enough: the server must also report them as ready. Ready initials
    // without anchors still show the rail, with its letters disabled.
    const bool ready = key && _initials && _initials->value() && _initials->value()->ready;
    const QList<TrackInitialCount> anchors =
        ready ? resolveTrackInitialAnchors(_initials->value()->initials, descending) : QList<TrackInitialCount>();
    const bool changed = ready != _railVisible || descending != _railDescending || anchors.size() != _anchors.size();
    _railVisible = ready;
    _railDescending = descending;
    _anchors = anchors;
    // The comparison above looks at the number of anchors, not at their letters or offsets. A
    // ready rail is therefore announced each time, or new offsets with an equal count would go
    // unnoticed.
    if (changed || ready) emit railChanged();
}

QVariantList TracksPageController::railLetters() const {
    QVariantList letters;
    // The whole alphabet is listed, so the rail keeps its length: with anchors for A and C alone,
    // the other 25 letters appear disabled.
    for (const QString &letter : trackInitialAlphabet(_railDescending)) {
        const bool enabled = std::any_of(_anchors.cbegin(), _anchors.cend(),
                                         [&letter](const TrackInitialCount &a) { return a.initial == letter; });
        letters.append(QVariantMap{{QStringLiteral("letter"), letter}, {QStringLiteral("enabled"), enabled}});
    }
    return letters;
}

double TracksPageController::railOpacity() const {
    const auto value = ProviderContainer::instance().read(initialRailBackgroundOpacityProvider);
    // A stored value outside the range is pulled in, so 1.4 gives 1.0; without a stored value the
    // rail uses 0.92.
    return value ? std::clamp(*value, 0.0, 1.0) : 0.92;
}

void TracksPageController::jumpToInitial(const QString &letter) {
    if (!_paginated) return;
    // A letter without an anchor finds nothing here, so pressing a disabled letter has no effect.
    // The anchor is passed on as a copy, since _anchors may be replaced while the load is running.
    for (const TrackInitialCount &anchor : std::as_const(_anchors))
        if (anchor.initial == letter) {
            _jumpToInitialTask(QPointer<TracksPageController>(this), anchor);
            return;
        }
}

QCoro::Task<void> TracksPageController::_jumpToInitialTask(QPointer<TracksPageController> self,
                                                           TrackInitialCount anchor) {
    std::shared_ptr<PaginatedTracksController> paginated = self->_paginated;
    try {
        auto task = paginated->loadAtInitialAnchor(anchor);
        co_await task;
    } catch (...) {
        logFallback(std::current_exception());
    }
    // The list goes to its top whatever the load gave.
    if (self) emit self->scrollToTopRequested();
}

// ---- jump to the playing track ------------------------------------------------------

void TracksPageController::jumpToNowPlaying() {
    auto player = ProviderContainer::instance().read(playerControllerProvider);
    if (!player || !player->state().currentTrack) return;
    const QString trackId = player->state().currentTrack->id;
    if (_section == QLatin1String("all")) {
        _jumpWithinAllTracks(QPointer<TracksPageController>(this), trackId);
        return;
    }
    if (_section != QLatin1String("favorites") && _section != QLatin1String("downloaded")) {
        // The other sections have no track list to search.
        emit messageRequested(catalogText("allTracks.jumpUnsupported"));
        return;
    }
    // The favourites and the downloads are searched as shown (search filter
    // and order included), so the row found is the row that is on screen.
    const QList<Track> &shown = _sectionModel.tracks();
    // Stays -1 when the track is not listed; the loop stops at the first match.
    qsizetype row = -1;
    for (qsizetype i = 0; i < shown.size() && row < 0; ++i)
        if (shown.at(i).id == trackId) row = i;
    if (row < 0) {
        emit messageRequested(catalogText("allTracks.jumpNotInList"));
        return;
    }
    // A list that cannot scroll to it (none attached) moves nothing and says
    // nothing.
    if (_scrollTargets > 0) emit scrollToIndexRequested(int(row), false);
}

QCoro::Task<void> TracksPageController::_jumpWithinAllTracks(QPointer<TracksPageController> self, QString trackId) {
    // The jump has three steps: find the track's position in the server's id list, load the page
    // around it, then find its row in that window. Library, sort and order are fixed here, so both
    // lookups use the same values even if the page's settings change meanwhile.
    const QString libraryId = currentLibraryId();
    const QString sort = self->_serverSort();
    const QString order = self->_serverOrder();
    // The id list is asked for with the window's own (trimmed) query, so the
    // position found is a position in the list the window pages through.
    auto first = indexOfTrackId(trackId, libraryId, self->_searchText.trimmed(), sort, order);
    int index = co_await first;
    if (!self) co_return;
    // The second lookup happens only if a search was in force; otherwise the first answer is
    // final.
    if (index < 0 && !self->_searchText.trimmed().isEmpty()) {
        // The search hides the track: clear it, reload unfiltered, look again.
        self->_searchDebounce.stop();
        self->_searchText.clear();
        emit self->searchTextChanged();
        if (std::shared_ptr<PaginatedTracksController> paginated = self->_paginated) {
            // This call takes the order first, then the query and the sort, unlike the id lookup.
            // The empty query makes the window match the unfiltered list searched next.
            auto refresh = paginated->updateQuery(order, QString(), sort);
            co_await refresh;
        }
        auto again = indexOfTrackId(trackId, libraryId, QString(), sort, order);
        index = co_await again;
    }
    if (!self) co_return;
    if (index < 0) {
        emit self->messageRequested(catalogText("allTracks.jumpNotInLibrary"));
        co_return;
    }
    std::shared_ptr<PaginatedTracksController> paginated = self->_paginated;
    if (!paginated) co_return;
    // Integer division rounds down to the start of a page: with a page size of 50, position 137
    // gives 100.
    const int pageStart = index / PaginatedTracksController::pageSize * PaginatedTracksController::pageSize;
    std::optional<QString> firstId;
    try {
        auto load = paginated->loadAtOffset(pageStart);
        firstId = co_await load;
    } catch (...) {
        logFallback(std::current_exception());
    }
    if (!self) co_return;
    // A load that threw and one that returned no first track end the same way, with a message and
    // without scrolling.
    if (!firstId) {
        emit self->messageRequested(catalogText("allTracks.jumpPageFailed"));
        co_return;
    }
    const auto &window = paginated->value();
    if (!window) co_return;
    // The row is found by id instead of being computed from the position, because the list may
    // have changed between the two requests.
    qsizetype row = -1;
    for (qsizetype i = 0; i < window->tracks.size() && row < 0; ++i)
        if (window->tracks.at(i).id == trackId) row = i;
    if (row < 0) {
        emit self->messageRequested(catalogText("allTracks.jumpNotLocated"));
        co_return;
    }
    // The second argument tells the view whether the row lies in a grid; jumps in the other
    // sections pass false.
    emit self->scrollToIndexRequested(int(row), self->_viewStyle == QLatin1String("grid"));
}

// ---- selection ---------------------------------------------------------------------

QString TracksPageController::selectionSummary() const {
    // The all-tracks window counts the server's whole match; the other
    // sections count the tracks they show.
    const int total = _section == QLatin1String("all") ? _allTotal : int(_sectionModel.tracks().size());
    if (!_selectionMode)
        return AppLocalizations::of().text(QStringLiteral("library.trackCount"), {{QStringLiteral("count"), total}});
    return catalogText("library.selectionSummary",
                       {{QStringLiteral("total"), total}, {QStringLiteral("selected"), int(_selectedIds.size())}});
}

void TracksPageController::enterSelection(const QString &trackId) {
    _selectionMode = true;
    // The list keeps the order of picking and the set answers membership, so the two must change
    // together. A new selection replaces the former one, and both models are told because either
    // may hold the track.
    _selectedIds = {trackId};
    _selectedSet = {trackId};
    _allModel.selectionChanged();
    _sectionModel.selectionChanged();
    emit selectionChanged();
}

void TracksPageController::toggleSelection(const QString &trackId) {
    if (_selectedSet.remove(trackId)) {
        _selectedIds.removeOne(trackId);
    } else {
        _selectedSet.insert(trackId);
        _selectedIds.append(trackId);
    }
    // Removing the last track also leaves selection mode.
    if (_selectedIds.isEmpty()) _selectionMode = false;
    _allModel.selectionChanged();
    _sectionModel.selectionChanged();
    emit selectionChanged();
}

void TracksPageController::selectAll() {
    _selectedIds.clear();
    _selectedSet.clear();
    // Selects the rows now loaded, which in the all-tracks section may be fewer than the total.
    // Earlier picks that are no longer shown are dropped. A repeated id is taken once, as
    // toggleSelection removes just one entry from the list.
    for (const Track &track : _shownTracks()) {
        if (_selectedSet.contains(track.id)) continue;
        _selectedSet.insert(track.id);
        _selectedIds.append(track.id);
    }
    _allModel.selectionChanged();
    _sectionModel.selectionChanged();
    emit selectionChanged();
}

void TracksPageController::_clearSelection() {
    // Remembered before clearing, so that a page without a selection sends no needless signals.
    const bool had = _selectionMode || !_selectedIds.isEmpty();
    _selectionMode = false;
    _selectedIds.clear();
    _selectedSet.clear();
    if (!had) return;
    _allModel.selectionChanged();
    _sectionModel.selectionChanged();
    emit selectionChanged();
}

void TracksPageController::exitSelection() { _clearSelection(); }

const QList<Track> &TracksPageController::_shownTracks() const {
    return _section == QLatin1String("all") ? _allModel.tracks() : _sectionModel.tracks();
}

int TracksPageController::shownSelectedCount() const {
    // May be lower than the number selected, since picked tracks can leave the shown list, for
    // example through a new search.
    const QList<Track> &shown = _shownTracks();
    return int(std::count_if(shown.cbegin(), shown.cend(),
                             [this](const Track &track) { return _selectedSet.contains(track.id); }));
}

QList<Track> TracksPageController::sortedSelectedTracks(const QList<Track> &list) const {
    const TrackSortDirection direction =
        _sortDirection == QLatin1String("descending") ? TrackSortDirection::descending : TrackSortDirection::ascending;
    QList<Track> selected;
    // Batches thus run in the page's sort order, not in the order of picking, and selected tracks
    // missing from the given list are left out.
    for (const Track &track : sortTracks(list, sortFieldOf(_sortField), direction))
        if (_selectedSet.contains(track.id)) selected.append(track);
    return selected;
}

// ---- batch actions --------------------------------------------------------------------

void TracksPageController::_showBatchResult(int succeeded, int skipped, int failed, int total, bool download) {
    emit messageRequested(trackBatchResultMessage({succeeded, skipped, failed}, total, download));
}

void TracksPageController::batchAddToQueue() { _runBatch(QPointer<TracksPageController>(this), Batch::queue); }
void TracksPageController::batchAddToFavorites() {
    _runBatch(QPointer<TracksPageController>(this), Batch::favorites);
}
void TracksPageController::batchDownload() { _runBatch(QPointer<TracksPageController>(this), Batch::download); }

void TracksPageController::batchDeleteDownloads() {
    _runBatch(QPointer<TracksPageController>(this), Batch::deleteDownloads);
}

QCoro::Task<void> TracksPageController::_runBatch(QPointer<TracksPageController> self, Batch batch) {
    // Taken before the first wait, so later changes to the selection or the list do not alter a
    // running batch.
    const QList<Track> tracks = self->sortedSelectedTracks(self->_shownTracks());
    // With nothing to download or delete the batch ends without a message and leaves the selection
    // as it is.
    if ((batch == Batch::download || batch == Batch::deleteDownloads) && tracks.isEmpty()) co_return;
    TrackBatchResult result;
    switch (batch) {
    case Batch::queue:
    case Batch::playlist:
    case Batch::favorites: {
        const TrackSelectionBatch kind = batch == Batch::queue      ? TrackSelectionBatch::queue
                                         : batch == Batch::playlist ? TrackSelectionBatch::playlist
                                                                    : TrackSelectionBatch::favorites;
        auto task = runTrackSelectionBatch(self->_workflow, kind, tracks);
        const std::optional<TrackBatchResult> outcome = co_await task;
        // A dismissed playlist sheet adds nothing and keeps the selection.
        if (!outcome) co_return;
        result = *outcome;
        break;
    }
    case Batch::download: {
        auto downloads = ProviderContainer::instance().read(offlineDownloadsControllerProvider);
        // The lambda holds the controller itself, so the downloads continue when the page has
        // gone. A track that fails is counted and the next one follows.
        auto task = runTrackBatchSequentially(
            tracks, [downloads](Track track) { return queueDownload(downloads, std::move(track)); });
        result = co_await task;
        break;
    }
    case Batch::xiaoAi: {
        // The push reports its own outcome; the selection ends once it has.
        auto task = self->_workflow->pushTracksToXiaoAi(tracks);
        co_await task;
        if (self) self->_clearSelection();
        co_return;
    }
    case Batch::deleteDownloads: {
        auto downloads = ProviderContainer::instance().read(offlineDownloadsControllerProvider);
        auto task = runTrackBatchSequentially(
            tracks, [downloads](Track track) { return removeDownload(downloads, track.id); });
        result = co_await task;
        break;
    }
    }
    // The batch has finished by now whether or not the page still exists; only the message and the
    // clearing depend on it.
    if (!self) co_return;
    self->_showBatchResult(result.succeeded, result.skipped, result.failed, int(tracks.size()),
                           batch == Batch::download);
    self->_clearSelection();
}

void TracksPageController::batchAddToPlaylist() {
    _runBatch(QPointer<TracksPageController>(this), Batch::playlist);
}

void TracksPageController::batchPushToXiaoAi() {
    // Checked before starting, because the push branch clears the selection even if it had no
    // tracks to send.
    if (sortedSelectedTracks(_shownTracks()).isEmpty()) return;
    finishLogged(kAllTracksListModule, _runBatch(QPointer<TracksPageController>(this), Batch::xiaoAi));
}

bool TracksPageController::_isMusicVideoLibrary() const {
    // Until the libraries have loaded the answer is false, as it is for a selected id that no
    // listed library has.
    if (!_libraries || !_libraries->value()) return false;
    const QString selected = currentLibraryId();
    for (const LibrarySummary &library : *_libraries->value())
        if (library.id == selected) return isMusicVideoLibrary(library);
    return false;
}

}  // namespace moravine
