/*
 * Loads, caches and publishes pages of a track list as one window. Each operation draws a token
 * from _operation, awaits its page and publishes the result only while the controller is alive and
 * the token is current. Pages come through _fetchCachedPage, except the second fetch after a moved
 * anchor, which goes straight to _fetchPage. The three publish methods keep status, value, error
 * and the completer behind settled() in step. Paging calls do nothing until some value has been
 * published.
 */
#include "library/application/paginated_tracks_controller.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "library/application/current_library_controller.h"

#include <QHashFunctions>
#include <QSet>

#include <algorithm>

namespace moravine {

namespace {

const QString kPaginatedTracksControllerModule = QStringLiteral("tracks");
const QString kDefaultSort = QStringLiteral("title");
const QString kDefaultOrder = QStringLiteral("asc");

void warn(const QString &action, std::exception_ptr error) { DiagLog::warn(kPaginatedTracksControllerModule, action, {}, error); }

}  // namespace

// Covers the same five fields as PageKey's equality, so equal keys hash alike. A field added to
// PageKey but not here would only cause more collisions, not wrong hits.
size_t qHash(const PaginatedTracksController::PageKey &key, size_t seed) {
    return qHashMulti(seed, key.libraryId, key.query, key.sort, key.order, key.offset);
}

PaginatedTracksController::PaginatedTracksController(std::shared_ptr<TracksApi> api, QString libraryId,
                                                     QObject *parent)
    : QObject(parent), _api(std::move(api)), _currentLibraryId(std::move(libraryId)) {
    // The fetch methods fall back to this member when handed an empty id, so it must not be empty
    // itself.
    if (_currentLibraryId.isEmpty()) _currentLibraryId = QString(CurrentLibraryController::allLibraries);
}

// Coroutines hold their own copy of the shared pointer, so the flag outlives the controller and
// can be read before any member is touched.
PaginatedTracksController::~PaginatedTracksController() { *_alive = false; }

// ---- Publishing -------------------------------------------------------------

void PaginatedTracksController::_publishLoading() {
    _status = Status::loading;
    _value.reset();
    _error = nullptr;
    // A completer still pending is kept, so callers already waiting on settled() are released by
    // the next value or error.
    if (_settled.isCompleted()) _settled = Completer<void>();
    emit stateChanged();
}

void PaginatedTracksController::_publishValue(PaginatedTracksState state) {
    _status = Status::data;
    _value = std::move(state);
    _error = nullptr;
    // Reached on every data publish, also when already completed, as by the second publish of one
    // loadMore. The local preview of updateQuery counts too, so settled() does not wait for the
    // server's answer to a new query.
    _settled.complete();
    emit stateChanged();
}

void PaginatedTracksController::_publishError(std::exception_ptr error) {
    _status = Status::error;
    // With the window gone, paging stays idle until build, refresh or updateQuery publishes a new
    // one.
    _value.reset();
    _error = std::move(error);
    _settled.complete();
    emit stateChanged();
}

QCoro::Task<void> PaginatedTracksController::settled() { return _settled.future(); }

bool PaginatedTracksController::_pagingBlocked() const {
    // The token test matters as well: a refresh makes the pending query stale, so the refreshed
    // window can be paged even before the overtaken reply arrives and clears the mark.
    return _pendingQuery && _operation.isCurrent(*_pendingQuery);
}

// ---- Pages --------------------------------------------------------------------

QCoro::Task<TracksPageResult> PaginatedTracksController::_fetchPage(int offset, QString libraryId, QString order,
                                                                    QString query, QString sort) {
    return _api->fetchTracksPage(TrackPageRequest{pageSize, offset, query, sort, order, libraryId});
}

void PaginatedTracksController::_storePage(const PageKey &key, const TracksPageResult &page) {
    // A page fetched twice at once replaces the first copy.
    _pageCache.insert(key, new TracksPageResult(page));
}

QCoro::Task<TracksPageResult> PaginatedTracksController::_fetchCachedPage(int offset, QString libraryId,
                                                                          QString order, QString query,
                                                                          QString sort) {
    // Copied before the wait, because afterwards the controller, and with it the member, may be
    // gone.
    const auto alive = _alive;
    // Filled in before the key is built, so an empty id and the library it means share one cache
    // entry.
    if (libraryId.isEmpty()) libraryId = _currentLibraryId;
    const PageKey key{libraryId, query, sort, order, offset};
    // object() also marks the page as the most recently used.
    if (const TracksPageResult *hit = _pageCache.object(key)) co_return *hit;
    auto fetchPage = _fetchPage(offset, libraryId, order, query, sort);
    TracksPageResult page = co_await std::move(fetchPage);
    // Fallback results are never cached: asking again asks the server again.
    if (*alive && !page.isFallback) _storePage(key, page);
    // The page is returned even when the controller is gone; the callers make their own check
    // before publishing.
    co_return page;
}

QCoro::Task<PaginatedTracksState> PaginatedTracksController::_fetchFirstPage(QString libraryId, QString query,
                                                                             QString sort, QString order) {
    // Resolved here as well, because the state records this id and later pages are requested with
    // it.
    if (libraryId.isEmpty()) libraryId = _currentLibraryId;
    std::exception_ptr failure;
    try {
        auto fetchCachedPage = _fetchCachedPage(0, libraryId, order, query, sort);
        const TracksPageResult page = co_await std::move(fetchCachedPage);
        PaginatedTracksState state;
        state.tracks = page.trackList.tracks;
        state.total = page.trackList.total;
        // Counts entries, not tracks kept: if 2 of 100 entries were skipped, the window shows 98
        // tracks and the next page still starts at 100.
        state.nextOffset = page.trackList.entryCount;
        state.query = query;
        state.sort = sort;
        state.order = order;
        state.libraryId = libraryId;
        state.isFallback = page.isFallback;
        co_return state;
    } catch (...) {
        failure = std::current_exception();
    }
    warn(QStringLiteral("page_fetch_failed"), failure);
    // Passed on after logging, since callers differ: _build and refresh publish the error, while
    // updateQuery keeps its preview and logs a second line.
    std::rethrow_exception(failure);
}

// ---- Operations -----------------------------------------------------------------

void PaginatedTracksController::build() {
    // A fresh controller is already loading without a value, so nothing is emitted for it; a
    // repeated call drops the old window.
    if (_status != Status::loading || _value) _publishLoading();
    // QCoro tasks start at once and run on when the Task object is dropped, so no one awaits this
    // load. _build therefore has to catch its own failures.
    _build(_operation.next());
}

QCoro::Task<void> PaginatedTracksController::_build(Generation::Token operation) {
    const auto alive = _alive;
    try {
        auto fetchFirstPage = _fetchFirstPage(_currentLibraryId, QString(), kDefaultSort, kDefaultOrder);
        PaginatedTracksState state = co_await std::move(fetchFirstPage);
        if (*alive && _operation.isCurrent(operation)) _publishValue(std::move(state));
    } catch (...) {
        if (*alive && _operation.isCurrent(operation)) _publishError(std::current_exception());
    }
}

QCoro::Task<void> PaginatedTracksController::refresh() {
    const auto alive = _alive;
    // Drawn before anything is published: a watcher may start a newer operation from stateChanged,
    // and a token drawn later would wrongly overtake it.
    const Generation::Token operation = _operation.next();
    // Must precede the fetch, or the first page could be answered from the cache.
    _pageCache.clear();
    _publishLoading();
    std::optional<PaginatedTracksState> state;
    std::exception_ptr failure;
    try {
        auto fetchFirstPage = _fetchFirstPage(_currentLibraryId, QString(), kDefaultSort, kDefaultOrder);
        state = co_await std::move(fetchFirstPage);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive || !_operation.isCurrent(operation)) co_return;
    if (failure)
        _publishError(failure);
    else
        _publishValue(*std::move(state));
}

QCoro::Task<void> PaginatedTracksController::updateQuery(QString order, QString query, QString sort) {
    const auto alive = _alive;
    const std::optional<PaginatedTracksState> current = _value;
    // The shown state already carries the terms of a pending query, so repeating a search while
    // its first page is on its way sends no second request.
    if (current && current->query == query && current->sort == sort && current->order == order) co_return;
    const Generation::Token operation = _operation.next();
    // Set before the preview is published, so a watcher that answers stateChanged with loadMore is
    // already held back.
    _pendingQuery = operation;

    PaginatedTracksState provisional;
    provisional.tracks = _filterAndSort(current ? current->tracks : QList<Track>(), order, query, sort);
    // Total and nextOffset are carried over from the old window: 100 loaded tracks of 350 filtered
    // down to 7 still report 350 and 100 until the server's page replaces them.
    provisional.total = current ? current->total : int(provisional.tracks.size());
    provisional.nextOffset = current ? current->nextOffset : int(provisional.tracks.size());
    provisional.query = query;
    provisional.sort = sort;
    provisional.order = order;
    provisional.libraryId = current ? current->libraryId : _currentLibraryId;
    provisional.isFallback = current ? current->isFallback : false;
    _publishValue(provisional);

    try {
        auto fetchFirstPage = _fetchFirstPage(_currentLibraryId, query, sort, order);
        PaginatedTracksState fetched = co_await std::move(fetchFirstPage);
        if (*alive && _operation.isCurrent(operation)) _publishValue(std::move(fetched));
    } catch (...) {
        // No error is published: the preview stays as the value and the status remains data.
        warn(QStringLiteral("fallback_after_error"), std::current_exception());
    }
    // Compared with this call's own token, so an overtaken query does not clear the mark of a
    // newer one.
    if (*alive && _pendingQuery == operation) _pendingQuery.reset();
}

QCoro::Task<void> PaginatedTracksController::loadMore() {
    const auto alive = _alive;
    if (!_value || _pagingBlocked()) co_return;
    // A copy, because the publish below replaces _value and the untouched window is needed again
    // after the wait.
    const PaginatedTracksState window = *_value;
    if (window.isLoadingMore || !window.hasMore()) co_return;
    const Generation::Token operation = _operation.next();
    // The raised flag makes further loadMore and loadPrevious calls return at once during the
    // wait.
    _publishValue(window.copyWith(true));
    try {
        auto fetchCachedPage =
            _fetchCachedPage(window.nextOffset, window.libraryId, window.order, window.query, window.sort);
        const TracksPageResult page = co_await std::move(fetchCachedPage);

        if (!*alive || !_operation.isCurrent(operation)) co_return;
        PaginatedTracksState next = window;
        next.tracks = _mergeTracks(window.tracks, page.trackList.tracks);
        next.total = page.trackList.total;
        // Advances by the entries served, not the tracks merged: from 100, a page of 100 entries
        // with 3 repeated ids still moves on to 200.
        next.nextOffset = window.nextOffset + page.trackList.entryCount;
        // An empty page ends the list, whatever the total says.
        if (page.trackList.entryCount == 0) next.total = next.nextOffset;
        next.isLoadingMore = false;
        next.isFallback = page.isFallback;
        _publishValue(std::move(next));
    } catch (...) {
        warn(QStringLiteral("fallback_after_error"), std::current_exception());
        // Restores the tracks and offsets from before the wait, so the same page can be asked for
        // again.
        if (*alive && _operation.isCurrent(operation)) _publishValue(window.copyWith(false));
    }
}

QCoro::Task<bool> PaginatedTracksController::loadPrevious() {
    const auto alive = _alive;
    if (!_value || _pagingBlocked()) co_return false;
    const PaginatedTracksState window = *_value;
    if (window.isLoadingMore || window.isFallback || window.offset == 0) co_return false;
    const Generation::Token operation = _operation.next();
    _publishValue(window.copyWith(true));
    // After a jump the offset need not be a multiple of 100: from 150 the page starts at 50, from
    // 30 at 0. In the second case a full page overlaps the window, and _mergeTracks drops the
    // repeats.
    const int offset = std::max(0, window.offset - pageSize);
    try {
        auto fetchCachedPage = _fetchCachedPage(offset, window.libraryId, window.order, window.query, window.sort);
        const TracksPageResult page =
            co_await std::move(fetchCachedPage);
        if (!*alive || !_operation.isCurrent(operation)) co_return false;
        PaginatedTracksState next = window;
        // The fetched page goes first, so the list begins at the new offset; for an id in both,
        // the page's copy is kept.
        next.tracks = _mergeTracks(page.trackList.tracks, window.tracks);
        next.total = page.trackList.total;
        next.offset = offset;
        // The end normally stays: a window from 150 to 250 still ends at 250 after the page from
        // 50 to 150. A short window from 30 to 50 ends at 100 once a full page from 0 covers it.
        next.nextOffset = std::max(window.nextOffset, offset + page.trackList.entryCount);
        next.isLoadingMore = false;
        next.isFallback = page.isFallback;
        _publishValue(std::move(next));
        co_return true;
    } catch (...) {
        warn(QStringLiteral("load_previous_failed"), std::current_exception());
        if (*alive && _operation.isCurrent(operation)) _publishValue(window.copyWith(false));
    }
    co_return false;
}

QCoro::Task<std::optional<QString>> PaginatedTracksController::loadAtInitialAnchor(TrackInitialCount initial) {
    // An anchor without an offset tries page 0; if its track id does not head that page,
    // _loadAtOffset looks the initial up again.
    return _loadAtOffset(initial.offset.value_or(0), initial.trackId, initial.initial);
}

QCoro::Task<std::optional<QString>> PaginatedTracksController::loadAtOffset(int offset) {
    // Without an expected id the page is taken as it comes, and the empty initial is not looked
    // at.
    return _loadAtOffset(offset, std::nullopt, QString());
}

QCoro::Task<std::optional<QString>> PaginatedTracksController::_loadAtOffset(int offset,
                                                                             std::optional<QString> expectedTrackId,
                                                                             QString initial) {
    const auto alive = _alive;
    // Unlike loadMore and loadPrevious, this does not test isLoadingMore: a jump overtakes paging
    // already under way.
    if (!_value || _value->isFallback || _pagingBlocked()) co_return std::nullopt;
    const PaginatedTracksState window = *_value;
    const Generation::Token operation = _operation.next();
    // The liveness flag is tested first, because _operation cannot be read once the controller is
    // gone. Capturing by reference works since the locals live in the coroutine frame across
    // waits.
    const auto stillCurrent = [&]() { return *alive && _operation.isCurrent(operation); };
    offset = std::max(0, offset);
    _publishValue(window.copyWith(true));
    try {
        auto fetchCachedPage = _fetchCachedPage(offset, window.libraryId, window.order, window.query, window.sort);
        TracksPageResult page =
            co_await std::move(fetchCachedPage);
        if (!stillCurrent()) co_return std::nullopt;
        const auto startsWith = [](const TracksPageResult &result, const QString &id) {
            return !result.trackList.tracks.isEmpty() && result.trackList.tracks.first().id == id;
        };
        // For example, an anchor at offset 40 moves to 41 when a track is added before it; the
        // page at 40 then starts with another id, which triggers the lookup.
        if (expectedTrackId && !expectedTrackId->isEmpty() && !startsWith(page, *expectedTrackId)) {
            // The anchor has moved on the server: ask where the initial starts now.
            auto fetchTrackInitials = _api->fetchTrackInitials(window.libraryId, window.order, window.query, window.sort);
            const TrackInitialsResponse initials =
                co_await std::move(fetchTrackInitials);
            if (!stillCurrent()) co_return std::nullopt;
            const auto entry = std::find_if(initials.initials.cbegin(), initials.initials.cend(),
                                            [&initial](const TrackInitialCount &e) { return e.initial == initial; });
            // No track has this initial any more, so the old window comes back.
            if (entry == initials.initials.cend()) {
                _publishValue(window.copyWith(false));
                co_return std::nullopt;
            }
            if (entry->offset) offset = std::max(0, *entry->offset);
            // May become empty here; the result is then taken from the first track of the page.
            expectedTrackId = entry->trackId;
            // Skips the cache, which could still hold a page at this offset from before the move.
            auto fetchPage = _fetchPage(offset, window.libraryId, window.order, window.query, window.sort);
            page = co_await std::move(fetchPage);
            if (!stillCurrent()) co_return std::nullopt;
            // A second mismatch ends the jump instead of looping while the list keeps changing.
            if (entry->trackId && !startsWith(page, *entry->trackId)) {
                _publishValue(window.copyWith(false));
                co_return std::nullopt;
            }
        }
        std::optional<QString> result = expectedTrackId;
        if (!result || result->isEmpty())
            result = page.trackList.tracks.isEmpty() ? std::nullopt
                                                     : std::optional<QString>(page.trackList.tracks.first().id);
        // The page replaces the window instead of being merged, because tracks between the old and
        // new positions were not loaded and would leave a gap.
        PaginatedTracksState next = window;
        next.tracks = page.trackList.tracks;
        next.total = page.trackList.total;
        // A fallback page holds the whole library, so it starts at 0 whatever offset was asked
        // for.
        next.offset = page.isFallback ? 0 : offset;
        next.nextOffset = next.offset + page.trackList.entryCount;
        next.isLoadingMore = false;
        next.isFallback = page.isFallback;
        _publishValue(std::move(next));
        co_return result;
    } catch (...) {
        warn(QStringLiteral("jump_to_offset_failed"), std::current_exception());
        if (stillCurrent()) _publishValue(window.copyWith(false));
    }
    co_return std::nullopt;
}

// ---- Local helpers -----------------------------------------------------------------

QList<Track> PaginatedTracksController::_filterAndSort(const QList<Track> &tracks, const QString &order,
                                                       const QString &query, const QString &sort) {
    const QString needle = query.trimmed().toLower();
    // The lower-cased key is computed once per track, and the index leads back to it, so sorting
    // moves small entries instead of whole tracks.
    struct Entry {
        QString key;
        qsizetype index;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(tracks.size()));
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const Track &t = tracks[i];
        // One match in title, artist or album is enough, and a blank query keeps all tracks.
        if (!needle.isEmpty() && !t.title.toLower().contains(needle) &&
            !t.artist.value_or(QString()).toLower().contains(needle) &&
            !t.album.value_or(QString()).toLower().contains(needle))
            continue;
        // Other sort names use the title. A missing artist or album gives an empty key, which
        // comes first ascending and last descending.
        QString key = sort == QLatin1StringView("artist")  ? t.artist.value_or(QString())
                      : sort == QLatin1StringView("album") ? t.album.value_or(QString())
                                                           : t.title;
        entries.push_back({key.toLower(), i});
    }
    const bool descending = order == QLatin1StringView("desc");
    // Stable with strict tests both ways, so equal keys keep their incoming order; sorting
    // ascending and reversing would flip them.
    std::stable_sort(entries.begin(), entries.end(), [descending](const Entry &a, const Entry &b) {
        const int c = QStringView(a.key).compare(QStringView(b.key));
        return descending ? c > 0 : c < 0;
    });
    QList<Track> sorted;
    sorted.reserve(qsizetype(entries.size()));
    for (const Entry &entry : entries) sorted.append(tracks[entry.index]);
    return sorted;
}

// Keeps the first list as it is and appends only unseen ids of the second: [a, b] and [b, c] give
// [a, b, c]. Pages can overlap, and the window would otherwise show a track twice.
QList<Track> PaginatedTracksController::_mergeTracks(const QList<Track> &first, const QList<Track> &second) {
    QList<Track> merged = first;
    merged.reserve(first.size() + second.size());
    QSet<QString> seen;
    seen.reserve(first.size() + second.size());
    for (const Track &t : first) seen.insert(t.id);
    for (const Track &t : second) {
        if (seen.contains(t.id)) continue;
        seen.insert(t.id);
        merged.append(t);
    }
    return merged;
}

// ---- Provider ------------------------------------------------------------------------

const Provider<PaginatedTracksController> paginatedTracksProvider(
    QStringLiteral("paginatedTracksProvider"),
    [](ProviderRef &ref) {
        // A new selection starts over with an empty cache and the default query.
        const QString library = ref.watch(currentLibraryIdProvider)->value();
        auto controller = std::make_shared<PaginatedTracksController>(ref.watch(tracksApiProvider), library);
        ref.bindChanges(controller.get(), &PaginatedTracksController::stateChanged);
        // Called after the signal is bound, so no publish of this load is missed.
        controller->build();
        return controller;
    },
    ProviderLifetime::autoDispose);

}  // namespace moravine
