/*
 * Drives a page of track sections: all tracks come from a paged server query, favourites and
 * downloads are filtered and sorted here, and the other sections leave the section's track list
 * empty. Provider subscriptions call the sync functions, which refill one of two list models and
 * then signal the view. A change of section, search text or sort is stored first, then leads to a
 * new server query or a local refilter, depending on the section. The route's search text is set
 * by start() and searched only by firstFrameShown(), so they have to run in that order.
 */
#include "features/tracks/presentation/tracks_page_controller.h"
#include "features/preferences/application/library_card_style.h"
#include "l10n/catalog_text.h"
#include "library/domain/track_sorting.h"

#include "features/collections/application/collection_tracks_providers.h"

#include "core/artwork/artwork_image_provider.h"
#include "core/config/server_config.h"
#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/logged_task.h"
#include "core/providers/provider_unbound.h"
#include "features/collections/application/collection_tracks_providers.h"
#include "features/collections/application/collections_controller.h"
#include "features/offline/application/offline_downloads_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "library/application/current_library_controller.h"
#include "library/application/paginated_tracks_controller.h"
#include "library/application/track_workflow.h"
#include "library/application/tracks_providers.h"
#include "library/presentation/library_presentation.h"
#include "library/presentation/library_track_actions.h"
#include "library/presentation/library_view_settings.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_helpers.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

namespace moravine {

namespace {

const QString kTracksPageControllerModule = QStringLiteral("tracks");

// The name is the identifier compared with _section. The label is kept as a catalogue key and
// looked up whenever sections() runs, so no translated text is stored here.
struct SectionInfo {
    const char *name;
    const char *labelKey;
    const char *glyph;
};

// The order here is the order sections() returns, and selectSection() accepts only names found
// here. A new entry without a branch of its own in _syncSectionTracks() gets an empty track list.
constexpr SectionInfo kSections[] = {
    {"all", "library.all", "music"},
    {"favorites", "library.favorites", "heart"},
    {"downloaded", "library.downloadedTracks", "downloadDone"},
    {"local", "libraryPage.localSection", "folder"},
    {"albums", "library.albums", "album"},
    {"artists", "library.artists", "person"},
    {"playlists", "library.playlists", "queue"},
    {"musicVideos", "library.musicVideos", "film"},
};

// Serves both as the order of the sort menu and as the list of fields setSort() lets through. The
// same strings go to the server as the sort key, so renaming one changes the request too.
const QStringList kSortFields{QStringLiteral("title"), QStringLiteral("artist"), QStringLiteral("album"),
                              QStringLiteral("created")};

// Title is the fallback for an unknown field, as it is in searchedAndSorted(), so label and order
// agree even then.
const char *sortFieldKey(const QString &field) {
    if (field == QLatin1String("artist")) return "library.sortByArtist";
    if (field == QLatin1String("album")) return "library.sortByAlbum";
    if (field == QLatin1String("created")) return "library.sortByCreated";
    return "library.sortByTitle";
}

}  // namespace

// ---- TracksPageController ----

TracksPageController::TracksPageController(QObject *parent) : QObject(parent), _allModel(this), _sectionModel(this) {
    // The lock in handleScroll() is measured on this timer through _clock, so it has to be running
    // before the first scroll arrives.
    _monotonic.start();
    // Both models test against the same set, and read it at the time of the test: a change of the
    // selection needs no new test function, only a signal.
    _allModel.setSelectionTest([this](const QString &id) { return _selectedSet.contains(id); });
    _sectionModel.setSelectionTest([this](const QString &id) { return _selectedSet.contains(id); });
    _clock = [this]() { return std::chrono::milliseconds(_monotonic.elapsed()); };
    _workflow = pageTrackWorkflow(this);

    // Each start() of a running single-shot timer begins the wait again, so five letters typed in
    // quick succession lead to one query, sent after the last of them.
    _searchDebounce.setSingleShot(true);
    _searchDebounce.setInterval(searchDebounceMs);
    connect(&_searchDebounce, &QTimer::timeout, this, [this]() {
        _refreshAllTracksQuery();
        emit searchSettled();
    });

    ProviderContainer &container = ProviderContainer::instance();
    _layoutStyleSubscription = followFlatLibraryCards([this](bool flat) {
        if (flat == _flatCards) return;
        _flatCards = flat;
        emit flatCardsChanged();
    });
    _autoHideSubscription = container.listen<bool>(
        autoHideLibraryChromeProvider,
        [this](const std::shared_ptr<bool> &value) {
            // A missing value counts as auto-hide switched off.
            _autoHide = value && *value;
            emit chromeChanged();
        },
        true);
    _librariesSubscription = container.listen<TracksAsyncValue<QList<LibrarySummary>>>(
        librariesProvider,
        [this](const std::shared_ptr<TracksAsyncValue<QList<LibrarySummary>>> &value) {
            _libraries = value;
            _syncLibraries();
        },
        true);
    _libraryIdSubscription = container.listen<CurrentLibraryController>(
        currentLibraryIdProvider, [this](const std::shared_ptr<CurrentLibraryController> &) { _syncLibraries(); },
        true);
    _favoritesSubscription = container.listen<CollectionsController>(
        collectionsControllerProvider,
        [this](const std::shared_ptr<CollectionsController> &) {
            _syncAllTracks();
            _syncSectionTracks();
        },
        false);
    _configSubscription = container.listen<ServerConfigController>(
        serverConfigControllerProvider, [this](const std::shared_ptr<ServerConfigController> &) { emit baseUrlChanged(); },
        false);
    _watchAllTracks(true);
    _loadViewSettings();
}

TracksPageController::~TracksPageController() { _searchDebounce.stop(); }

// Watching twice is harmless: an active subscription is left alone. Ending the watch also forgets
// the window itself, so that the next one differs from _paginated and _onPaginated() gives it the
// page's search and sort.
void TracksPageController::_watchAllTracks(bool watch) {
    if (!watch) {
        _paginatedSubscription.reset();
        _paginated.reset();
        _allRetryKeepsError = false;
        _syncRail();
        return;
    }
    if (_paginatedSubscription.active()) return;
    _paginatedSubscription = ProviderContainer::instance().listen<PaginatedTracksController>(
        paginatedTracksProvider,
        [this](const std::shared_ptr<PaginatedTracksController> &controller) { _onPaginated(controller); }, true);
}

// Runs for each change of the window, and the pointer comparison tells a new window from news of
// the same one. _paginated has to be replaced before the query is sent, because
// _refreshAllTracksQuery() addresses whatever it holds. A search of blanks only counts as empty
// here.
void TracksPageController::_onPaginated(const std::shared_ptr<PaginatedTracksController> &controller) {
    if (controller != _paginated) {
        // A fresh window (first watch, another library, an invalidation)
        // starts from the defaults: give it the page's search and sort again.
        _paginated = controller;
        // The window is built with an empty query sorted by title, ascending:
        // ask again only when the page shows something else.
        if (!_searchText.trimmed().isEmpty() || _serverSort() != QLatin1String("title") ||
            _serverOrder() != QLatin1String("asc"))
            _refreshAllTracksQuery();
    }
    _syncAllTracks();
}

// Turns the window's state into the status, rows and totals the view reads. With no window at all
// the result is "loading" with no tracks and a total of 0.
void TracksPageController::_syncAllTracks() {
    QString status = QStringLiteral("loading");
    QList<Track> tracks;
    int total = 0;
    bool hasMore = false;
    if (_paginated) {
        switch (_paginated->status()) {
        case PaginatedTracksController::Status::loading: status = QStringLiteral("loading"); break;
        case PaginatedTracksController::Status::error: status = QStringLiteral("error"); break;
        case PaginatedTracksController::Status::data: status = QStringLiteral("data"); break;
        }
        if (const auto &value = _paginated->value()) {
            tracks = value->tracks;
            total = value->total;
            hasMore = value->hasMore();
            // A window that loads while it already holds tracks counts as "data", so its rows are
            // not replaced by a loading state. An error stays an error even when tracks are there.
            if (status == QLatin1String("loading")) status = QStringLiteral("data");
        }
    }
    // After retry() the new window first loads without tracks; the flag turns that "loading" back
    // into "error". The first status other than loading clears it: error, retry, loading (shown as
    // error), data.
    if (status != QLatin1String("loading")) _allRetryKeepsError = false;
    else if (_allRetryKeepsError) status = QStringLiteral("error");
    _allModel.setTracks(std::move(tracks), [this](const QString &id) { return _isFavorite(id); });
    _allStatus = status;
    _allTotal = total;
    _allHasMore = hasMore;
    emit allTracksChanged();
    emit selectionChanged();  // the summary counts against the total
    _syncRail();
}

namespace {

// What a client-side section shows of its tracks: those whose title, artist,
// album and genres (joined by blanks) hold the search text (any case), in
// the chosen sort.
QList<Track> searchedAndSorted(const QList<Track> &tracks, const QString &searchText, const QString &sortField,
                               const QString &sortDirection) {
    // Trimmed and lowered once for all tracks. An empty result lets every track through, so the
    // loop then only copies the list for sorting.
    const QString search = searchText.trimmed().toLower();
    QList<Track> shown;
    for (const Track &track : tracks) {
        if (!search.isEmpty()) {
            QStringList parts{track.title};
            if (track.artist) parts << *track.artist;
            if (track.album) parts << *track.album;
            parts << track.genres;
            // The text is sought as one piece in the joined fields, so it may run across two of
            // them: title "Blue" and artist "Moon" without album or genres give "blue moon", which
            // "blue moon" and "e m" match but "moon blue" does not.
            if (!parts.join(QLatin1Char(' ')).toLower().contains(search)) continue;
        }
        shown << track;
    }
    // Any field other than the three named sorts by title, and any direction other than
    // "descending" sorts ascending.
    const TrackSortField field = sortField == QLatin1String("artist")    ? TrackSortField::artist
                                 : sortField == QLatin1String("album")   ? TrackSortField::album
                                 : sortField == QLatin1String("created") ? TrackSortField::created
                                                                         : TrackSortField::title;
    return sortTracks(shown, field,
                      sortDirection == QLatin1String("descending") ? TrackSortDirection::descending
                                                                    : TrackSortDirection::ascending);
}

}  // namespace

// Refills the section's model and opens the subscriptions the section needs. Their callbacks come
// back into this function, so it must stay repeatable. The downloads drop the favourites' watch on
// the way, and the sections without a list of their own drop the downloads' watches as well.
void TracksPageController::_syncSectionTracks() {
    const auto isFavorite = [this](const QString &id) { return _isFavorite(id); };
    if (_section == QLatin1String("favorites")) {
        // Watched only while the section shows, so the list loads again
        // whenever the favourites change; a reload keeps the previous list
        // on screen until the new one is there.
        if (!_favoriteTracksSubscription.active()) {
            ProviderContainer &container = ProviderContainer::instance();
            _favoriteTracksSubscription = container.listen<TracksAsyncValue<QList<Track>>>(
                favoriteTracksProvider,
                [this](const std::shared_ptr<TracksAsyncValue<QList<Track>>> &value) {
                    _favoriteTracks = value;
                    _syncSectionTracks();
                },
                false);
            // The current value is read at once, so the rest of this call already works with it
            // instead of waiting for the next change.
            _favoriteTracks = container.read(favoriteTracksProvider);
        }
        // Either a list or an error counts as the answer to a reload. The held status is then
        // dropped, so sectionStatus() goes by the result again, and the refresh indicator stops.
        if (_favoriteTracks && (_favoriteTracks->value() || _favoriteTracks->hasError())) {
            _favoritesShownWhileReloading.clear();
            _sectionRefreshing = false;
        }
        if (_favoriteTracks && _favoriteTracks->value()) {
            // A track un-favourited a moment ago leaves the list at once,
            // before the favourite tracks load again.
            QList<Track> favorites;
            for (const Track &track : *_favoriteTracks->value())
                if (isFavorite(track.id)) favorites << track;
            _sectionModel.setTracks(searchedAndSorted(favorites, _searchText, _sortField, _sortDirection), isFavorite);
        }
        // Sent even when no list was there to show, because the status may have moved to loading
        // or error.
        emit sectionListChanged();
        return;
    }
    _favoriteTracksSubscription.reset();
    _favoriteTracks.reset();
    _favoritesShownWhileReloading.clear();
    if (_section == QLatin1String("downloaded")) {
        // The completed downloads: the server's copy of each track where the
        // library's list has it, else the snapshot saved with the download
        // (the list works without the server). It follows every download
        // that completes or is deleted, and the library's list.
        ProviderContainer &container = ProviderContainer::instance();
        // The active() tests matter because both callbacks run this function again: without them
        // each update would subscribe anew.
        if (!_downloadedSubscription.active())
            _downloadedSubscription = container.listen<OfflineCompletedDownloadTasks>(
                offlineCompletedDownloadTasksProvider,
                [this](const std::shared_ptr<OfflineCompletedDownloadTasks> &) { _syncSectionTracks(); }, false);
        if (!_libraryTracksSubscription.active())
            _libraryTracksSubscription = container.listen<TracksAsyncValue<TrackList>>(
                tracksProvider, [this](const std::shared_ptr<TracksAsyncValue<TrackList>> &) { _syncSectionTracks(); },
                false);
        // Indexed by id so that each download costs one lookup instead of a walk through the
        // library: with 100,000 tracks and 500 downloads that is 100,000 inserts and 500 lookups,
        // not up to 50 million comparisons. If an id occurs twice, the later track wins.
        QHash<QString, Track> server;
        const auto library = container.read(tracksProvider);
        if (library && library->value())
            for (const Track &track : library->value()->tracks) server.insert(track.id, track);
        // The library's list is the source that refreshSection() reloads for this section, so its
        // answer ends the refresh. An error ends it as well, since the downloads can be listed
        // from their snapshots.
        if (library && (library->value() || library->hasError())) _sectionRefreshing = false;
        QList<Track> downloaded;
        for (const OfflineDownloadTask &task : container.read(offlineCompletedDownloadTasksProvider)->tasks) {
            const auto known = server.constFind(task.trackId);
            downloaded.append(known != server.cend() ? *known : task.trackSnapshot.toTrack(task.trackId));
        }
        _sectionModel.setTracks(searchedAndSorted(downloaded, _searchText, _sortField, _sortDirection), isFavorite);
        emit sectionListChanged();
        // The selection summary counts the shown downloads.
        if (_selectionMode) emit selectionChanged();
        return;
    }
    _downloadedSubscription.reset();
    _libraryTracksSubscription.reset();
    // The favourites' listener brings this call about while all tracks shows too; the refresh flag
    // is then left as it is.
    if (_section != QLatin1String("all")) _sectionRefreshing = false;
    // Emptied so that playRow() and _track() no longer find the tracks of the section that was
    // left.
    _sectionModel.setTracks({}, isFavorite);
    emit sectionListChanged();
}

// Asks the collections controller afresh on each call, so the answer is never older than the
// controller's state. Without a controller nothing is a favourite.
bool TracksPageController::_isFavorite(const QString &trackId) const {
    auto collections = ProviderContainer::instance().read(collectionsControllerProvider);
    return collections && collections->isFavoriteTrack(trackId);
}

// Sets the text without asking the server. Remembering the route's query makes a later
// setRouteQuery() with the same text do nothing.
void TracksPageController::start(const QString &routeQuery) {
    const QString q = routeQuery.trimmed();
    _appliedRouteQuery = q;
    if (_searchText != q) {
        _searchText = q;
        emit searchTextChanged();
    }
}

void TracksPageController::firstFrameShown() {
    // Frames are swapped on the render thread and reported through the
    // event loop: a second frame can be reported before the page stopped
    // listening.
    if (_firstFrameSeen) return;
    // From here on setRouteQuery() goes through the debounce instead of leaving the search to this
    // function.
    _firstFrameSeen = true;
    // An empty text needs no request, since a window starts with an empty query.
    if (_searchText.isEmpty()) return;
    _refreshAllTracksQuery();
    emit searchSettled();
}

void TracksPageController::setRouteQuery(const QString &routeQuery) {
    const QString q = routeQuery.trimmed();
    // Compared with the last route, not with the field: after route "abc" and typing "abcd", the
    // same route again leaves "abcd" alone, while route "xyz" replaces it.
    if (q == _appliedRouteQuery) return;
    _appliedRouteQuery = q;
    if (!_takeSearchText(q)) return;
    // A route that arrives as the page is built is searched with the first
    // frame; later, the field takes the route's text as if it had been
    // typed: the search runs once the debounce ends.
    if (!_firstFrameSeen) {
        // firstFrameShown() will send the search itself; a timer still running would send it a
        // second time.
        _searchDebounce.stop();
        return;
    }
    _searchDebounce.start();
}

void TracksPageController::setMusicMode(bool musicMode) {
    if (_musicMode == musicMode) return;
    _musicMode = musicMode;
    const bool fallBack = !_musicMode && _section == QLatin1String("musicVideos");
    // Changed before either signal goes out, so a view that reads back during them does not find
    // music videos selected while sections() no longer lists them.
    if (fallBack) _section = QStringLiteral("all");
    emit sectionChanged();
    emit sectionsChanged();
    // Music videos watch no track list: all tracks start again from a fresh
    // window with the page's search and sort.
    if (fallBack) _watchAllTracks(true);
}

QVariantList TracksPageController::sections() const {
    QVariantList list;
    for (const SectionInfo &info : kSections) {
        const QString name = QString::fromLatin1(info.name);
        if (name == QLatin1String("musicVideos") && !_musicMode) continue;
        list.append(QVariantMap{{QStringLiteral("name"), name},
                                {QStringLiteral("label"), catalogText(info.labelKey)},
                                {QStringLiteral("glyph"), QString::fromLatin1(info.glyph)}});
    }
    return list;
}

// An unknown name, or music videos outside music mode, changes nothing. Otherwise the section,
// selection and scroll state are all settled before the signals go out, so the view reads a
// consistent page from them.
void TracksPageController::selectSection(const QString &section) {
    if (section == _section) return;
    bool known = false;
    for (const SectionInfo &info : kSections) known = known || section == QLatin1String(info.name);
    if (!known || (section == QLatin1String("musicVideos") && !_musicMode)) return;
    _section = section;
    // The selection belongs to the rows of the section being left.
    _clearSelection();
    const bool wasHidden = _chromeHidden;
    _chromeHidden = false;
    _scrollTravel = 0;
    emit sectionChanged();
    if (wasHidden) emit chromeChanged();
    if (_section == QLatin1String("all")) {
        _watchAllTracks(true);
    } else {
        // A pending query was meant for the window released on the next line. The text itself is
        // kept: "ab" typed just before moving to the albums is still in the field, and the next
        // window is asked for it on the way back to all tracks.
        _searchDebounce.stop();
        _watchAllTracks(false);
        _syncSectionTracks();
    }
}

void TracksPageController::setSearchText(const QString &text) {
    // Typed: searched once the typing pauses.
    if (_takeSearchText(text)) _searchDebounce.start();
}

void TracksPageController::searchCaretMoved() {
    // A move of the caret counts as a change of the field: in all tracks the
    // pending search waits 300 ms more.
    if (_section == QLatin1String("all")) _searchDebounce.start();
}

// Returns true only when the caller has to schedule or send a server search. False means that the
// text is unchanged, or that the section has no server search and has already been brought up to
// date here.
bool TracksPageController::_takeSearchText(const QString &text) {
    if (text == _searchText) return false;
    _searchText = text;
    emit searchTextChanged();
    // The other sections filter what they show; only all tracks asks the
    // server.
    if (_section == QLatin1String("all")) return true;
    if (_section == QLatin1String("favorites") || _section == QLatin1String("downloaded")) _syncSectionTracks();
    else emit sectionListChanged();
    return false;
}

QString TracksPageController::_serverSort() const { return _sortField; }

// _onPaginated() compares this result with "asc" to decide whether a new window needs a query, so
// the two strings have to stay in step.
QString TracksPageController::_serverOrder() const {
    return _sortDirection == QLatin1String("descending") ? QStringLiteral("desc") : QStringLiteral("asc");
}

void TracksPageController::_refreshAllTracksQuery() {
    // Nothing is lost without a window: _onPaginated() sends the page's search and sort when one
    // arrives.
    if (!_paginated) return;
    auto task = _paginated->updateQuery(_serverOrder(), _searchText.trimmed(), _serverSort());
    finishLogged(kTracksPageControllerModule, std::move(task));
}

QString TracksPageController::sortLabel() const {
    return AppLocalizations::of().text(QStringLiteral("library.sortLabel"),
                                       {{QStringLiteral("field"), catalogText(sortFieldKey(_sortField))}});
}

// Unknown fields and directions are ignored as a pair, so a bad direction does not leave a new
// field half applied. In sections without a sorted list the choice is only stored, and takes
// effect with the next list or window. For all tracks the query goes out at once, with the text as
// it stands, even if the search debounce is still running.
void TracksPageController::setSort(const QString &field, const QString &direction) {
    if (!kSortFields.contains(field)) return;
    if (direction != QLatin1String("ascending") && direction != QLatin1String("descending")) return;
    _sortField = field;
    _sortDirection = direction;
    emit sortChanged();
    if (_section == QLatin1String("all")) _refreshAllTracksQuery();
    else if (_section == QLatin1String("favorites") || _section == QLatin1String("downloaded")) _syncSectionTracks();
}

// Four fields, a divider and two directions make seven entries. The kind tells which argument of
// setSort() the value belongs to; one entry is checked in each of the two groups.
QVariantList TracksPageController::sortMenuEntries() const {
    QVariantList entries;
    for (const QString &field : kSortFields)
        entries.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("field")},
                                   {QStringLiteral("value"), field},
                                   {QStringLiteral("label"), catalogText(sortFieldKey(field))},
                                   {QStringLiteral("checked"), field == _sortField}});
    entries.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("divider")}});
    for (const auto &[value, key] : {std::pair{"ascending", "library.sortAscending"},
                                     std::pair{"descending", "library.sortDescending"}})
        entries.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("direction")},
                                   {QStringLiteral("value"), QString::fromLatin1(value)},
                                   {QStringLiteral("label"), catalogText(key)},
                                   {QStringLiteral("checked"), _sortDirection == QLatin1String(value)}});
    return entries;
}

void TracksPageController::_loadViewSettings() {
    loadLibraryViewSettings(viewStyleKey, gridSizeKey, minGridSize, maxGridSize, _viewStyle, _gridCellSize);
}

void TracksPageController::setViewStyle(const QString &style) {
    if (changeLibraryViewStyle(viewStyleKey, style, _viewStyle)) emit viewStyleChanged();
}

void TracksPageController::setGridSize(double size) {
    changeLibraryGridSize(gridSizeKey, size, minGridSize, maxGridSize, _gridCellSize);
    emit viewStyleChanged();
}

// Hides the chrome after 24 of travel in the positive direction and shows it after 36 back, so
// small wavering does not toggle it. Steps of 10, 10 and 10 add up to 10, 20 and 30, and the third
// hides it; once the lock is over, steps of -15, -15 and -15 reach -45, and the third shows it.
void TracksPageController::handleScroll(double position, double delta, bool userDrag) {
    if (!_autoHide) return;
    const auto changeChrome = [this](bool hidden) {
        _chromeHidden = hidden;
        _scrollTravel = 0;
        // Scrolling in the next 220 ms is ignored, so movement that directly follows a change
        // cannot reverse it. The travel starts again from 0.
        _chromeLockedUntil = _clock() + std::chrono::milliseconds(220);
        emit chromeChanged();
    };
    // Tested before the lock and the drag test, so reaching the top shows the chrome however the
    // list got there, even right after it was hidden.
    if (position <= 0) {
        _scrollTravel = 0;
        if (_chromeHidden) {
            _chromeHidden = false;
            emit chromeChanged();
        }
        return;
    }
    if (_clock() < _chromeLockedUntil) return;
    if (!userDrag) return;
    // Steps under 3 are dropped altogether: they neither add to the travel nor count as a change
    // of direction.
    if (std::abs(delta) < 3) return;
    // A change of direction starts the count again: after 20 one way, a step of -5 leaves -5, not
    // 15.
    if ((_scrollTravel > 0 && delta < 0) || (_scrollTravel < 0 && delta > 0)) _scrollTravel = 0;
    _scrollTravel += delta;
    if (!_chromeHidden && _scrollTravel >= 24)
        changeChrome(true);
    else if (_chromeHidden && _scrollTravel <= -36)
        changeChrome(false);
}

void TracksPageController::loadMore() {
    if (!_paginated) return;
    finishLogged(kTracksPageControllerModule, _paginated->loadMore());
}

void TracksPageController::retry() {
    if (_section == QLatin1String("all")) {
        // Set before the window is invalidated, because the loading state that follows is what the
        // flag has to cover. If no error is showing, the reload appears as ordinary loading.
        _allRetryKeepsError = _allStatus == QLatin1String("error");
        ProviderContainer::instance().invalidate(paginatedTracksProvider);
        return;
    }
    // Favourites that failed to load are asked for again.
    if (_section == QLatin1String("favorites") && _favoriteTracks && _favoriteTracks->hasError()) {
        // Held for the same reason as the flag above: with neither list nor error there,
        // sectionStatus() returns this text until the reload has an answer.
        _favoritesShownWhileReloading = QStringLiteral("error");
        ProviderContainer::instance().invalidate(favoriteTracksProvider);
        return;
    }
    _syncSectionTracks();
}

void TracksPageController::refreshSection() {
    if (_section == QLatin1String("all")) {
        _refreshAllTracks(QPointer<TracksPageController>(this));
        return;
    }
    // What the section shows stays on screen while the sources reload; the
    // refresh indicator turns until the section's own source has answered.
    if (_section != QLatin1String("favorites") && _section != QLatin1String("downloaded")) {
        _syncSectionTracks();
        return;
    }
    // Taken before the invalidation, after which the status could already read "loading". A list
    // on screen is thus held as "data" and an error as "error".
    if (_section == QLatin1String("favorites")) _favoritesShownWhileReloading = sectionStatus();
    // Set before the sync at the end, which clears it again if the section's source already holds
    // an answer.
    _sectionRefreshing = true;
    ProviderContainer::instance().invalidate(librariesProvider);
    if (_section == QLatin1String("favorites"))
        ProviderContainer::instance().invalidate(favoriteTracksProvider);
    else
        invalidateLibraryTracks(ProviderContainer::instance());
    _syncSectionTracks();
}

// Only the favourites have a status of their own here. All tracks report theirs through
// _allStatus, and the downloads can be listed without the server, so those read "data". For the
// favourites a list outranks an error: a failed reload that still has its list stays "data".
QString TracksPageController::sectionStatus() const {
    if (_section != QLatin1String("favorites")) return QStringLiteral("data");
    // A list shown before stays while a reload runs or fails.
    if (_favoriteTracks && _favoriteTracks->value()) return QStringLiteral("data");
    if (_favoriteTracks && _favoriteTracks->hasError()) return QStringLiteral("error");
    // After Retry or a pull the previous result stays until the reload has
    // ended; a first load (or one for another account) shows the spinner.
    return _favoritesShownWhileReloading.isEmpty() ? QStringLiteral("loading") : _favoritesShownWhileReloading;
}

// Does not look at the tracks themselves, so it also holds when some of them match. It is meant
// for the texts of an empty list, where lyrics are the only matches left.
bool TracksPageController::_onlyLyricsMatch() const {
    return _section == QLatin1String("all") && !_searchText.trimmed().isEmpty() && _lyricMatchCount > 0;
}

void TracksPageController::setLyricMatchCount(int count) {
    if (_lyricMatchCount == count) return;
    _lyricMatchCount = count;
    emit lyricMatchCountChanged();
    // The title, message and glyph of the empty list depend on the count, so they have to be read
    // again too.
    emit sectionListChanged();
}

// This function, emptyMessage() and emptyGlyph() test the same cases in the same order: lyric
// matches, a search, all tracks, downloads, then the favourites' wording for the rest. A case
// added to one belongs in all three, or the texts and the glyph would describe different
// situations.
QString TracksPageController::emptyTitle() const {
    if (_onlyLyricsMatch()) return catalogText("allTracks.lyricMatchesOnly");
    if (!_searchText.trimmed().isEmpty()) return catalogText("library.noMatchingTracks");
    if (_section == QLatin1String("all"))
        return catalogText(_isMusicVideoLibrary() ? "allTracks.mvLibrary" : "allTracks.noTracks");
    if (_section == QLatin1String("downloaded")) return catalogText("library.noDownloadedTracks");
    return catalogText("library.noFavorites");
}

QString TracksPageController::emptyMessage() const {
    if (_onlyLyricsMatch()) return catalogText("allTracks.lyricMatchesOnlyMessage");
    if (!_searchText.trimmed().isEmpty()) return catalogText("library.tryAnotherSearch");
    if (_section == QLatin1String("all"))
        return catalogText(_isMusicVideoLibrary() ? "allTracks.mvLibraryMessage" : "allTracks.noTracksMessage");
    if (_section == QLatin1String("downloaded")) return catalogText("library.noDownloadedTracksMessage");
    return catalogText("library.noFavoritesMessage");
}

QString TracksPageController::emptyGlyph() const {
    if (_onlyLyricsMatch()) return QStringLiteral("lyrics");
    if (!_searchText.trimmed().isEmpty()) return QStringLiteral("searchOff");
    if (_section == QLatin1String("all"))
        return _isMusicVideoLibrary() ? QStringLiteral("film") : QStringLiteral("music");
    if (_section == QLatin1String("downloaded")) return QStringLiteral("downloadDone");
    return QStringLiteral("heart");
}

void TracksPageController::_syncLibraries() { emit librariesChanged(); }

// The stored id is resolved against the loaded libraries first, as in libraryEntries(), so the
// label and the selected entry agree. Until the list is there, or when the id is not among the
// music libraries, the label is that for all libraries.
QString TracksPageController::libraryLabel() const {
    const QString selected = [this]() {
        auto current = ProviderContainer::instance().read(currentLibraryIdProvider);
        const QList<LibrarySummary> list =
            _libraries && _libraries->value() ? *_libraries->value() : QList<LibrarySummary>();
        return resolveMusicLibrarySelection(current ? std::optional<QString>(current->value()) : std::nullopt, list);
    }();
    if (_libraries && _libraries->value())
        for (const LibrarySummary &library : musicLibraries(*_libraries->value()))
            if (library.id == selected) return library.name;
    return catalogText("libraryPage.allLibraries");
}

// The entry for all libraries comes first and is there even before the list has loaded, so the
// result is never empty.
QVariantList TracksPageController::libraryEntries() const {
    auto current = ProviderContainer::instance().read(currentLibraryIdProvider);
    const QList<LibrarySummary> list =
        _libraries && _libraries->value() ? *_libraries->value() : QList<LibrarySummary>();
    const QString selected =
        resolveMusicLibrarySelection(current ? std::optional<QString>(current->value()) : std::nullopt, list);
    QVariantList entries;
    entries.append(QVariantMap{{QStringLiteral("id"), QStringLiteral("all")},
                               {QStringLiteral("label"), catalogText("libraryPage.allLibraries")},
                               {QStringLiteral("selected"), selected == QLatin1String("all")}});
    for (const LibrarySummary &library : musicLibraries(list))
        entries.append(QVariantMap{
            {QStringLiteral("id"), library.id},
            {QStringLiteral("label"), AppLocalizations::of().text(QStringLiteral("libraryPage.libraryEntry"),
                                                                  {{QStringLiteral("name"), library.name},
                                                                   {QStringLiteral("count"), library.trackCount}})},
            {QStringLiteral("selected"), selected == library.id}});
    return entries;
}

void TracksPageController::selectLibrary(const QString &libraryId) {
    auto current = ProviderContainer::instance().read(currentLibraryIdProvider);
    // Choosing the current library again keeps the pages already loaded, as only a real change
    // throws the window away.
    if (!current || current->value() == libraryId) return;
    current->select(libraryId);
    // The window made for the new library reaches _onPaginated(), which passes on the page's
    // search and sort.
    ProviderContainer::instance().invalidate(paginatedTracksProvider);
}

QString TracksPageController::baseUrl() const {
    auto config = ProviderContainer::instance().read(serverConfigControllerProvider);
    if (config && config->current()) return config->current()->baseUrl;
    return {};
}

QString TracksPageController::artworkSource(const QString &trackId, double logicalSize,
                                            double devicePixelRatio) const {
    const int pixels = artworkPixelSize(logicalSize, devicePixelRatio);
    const QString base = baseUrl();
    if (base.isEmpty()) return {};
    return ArtworkImages().source(trackArtworkUrl(base, trackId, pixels), trackId, pixels);
}

// All tracks are searched before the section's list, so a track held by both comes from the first.
// The result is a copy, which stays valid when a model is refilled, and an id in neither model
// gives nothing.
std::optional<Track> TracksPageController::_track(const QString &trackId) const {
    for (const LibraryTrackListModel *model : {&_allModel, &_sectionModel})
        for (const Track &track : model->tracks())
            if (track.id == trackId) return track;
    return std::nullopt;
}

void TracksPageController::playRow(int index) {
    if (_section == QLatin1String("all")) {
        if (index < 0 || index >= _allModel.count()) return;
        const Track track = _allModel.tracks().at(index);
        auto current = ProviderContainer::instance().read(currentLibraryIdProvider);
        // The model holds only the pages loaded so far, so the library, order, search and sort
        // behind the rows are passed along with them.
        auto task = _workflow->playFullLibrary(track, _allModel.tracks(),
                                               current ? current->value() : QStringLiteral("all"), _serverOrder(),
                                               _searchText, _serverSort());
        finishLogged(kTracksPageControllerModule, std::move(task));
        return;
    }
    if (index < 0 || index >= _sectionModel.count()) return;
    finishLogged(kTracksPageControllerModule, _workflow->playTracks(_sectionModel.tracks(), index));
}

QVariantList TracksPageController::menuEntries(const QString &trackId) const {
    const std::optional<Track> track = _track(trackId);
    if (!track) return {};
    TrackMenuOptions options;
    options.isFavorite = _isFavorite(trackId);
    // Only the downloads section offers deletion, even if a track shown elsewhere has been
    // downloaded too.
    options.canDeleteDownload = _section == QLatin1String("downloaded");
    return trackMenuEntryMaps(*track, options);
}

void TracksPageController::triggerMenuAction(const QString &trackId, const QString &actionName) {
    const std::optional<Track> found = _track(trackId);
    const std::optional<TrackMenuAction> action = trackMenuActionNamed(actionName);
    if (!found || !action) return;
    const Track &track = *found;
    TrackMenuHooks hooks;
    // In the favourites list, play now plays the shown tracks from there;
    // a grid tile plays its one track.
    hooks.playNow = [this, trackId, track] {
        if (_section == QLatin1String("favorites") && _viewStyle != QLatin1String("grid")) {
            // The position is looked up when the hook runs, since the list may have been filtered
            // or sorted anew by then. If the track is no longer in it, the track is played alone.
            const auto &tracks = _sectionModel.tracks();
            for (int i = 0; i < tracks.size(); ++i)
                if (tracks.at(i).id == trackId) {
                    finishLogged(kTracksPageControllerModule, _workflow->playTracks(tracks, i));
                    return;
                }
        }
        finishLogged(kTracksPageControllerModule, _workflow->playNow(track));
    };
    hooks.editMetadata = [this, trackId] { emit editMetadataRequested(trackId); };
    // This only asks for confirmation; the deletion itself starts in confirmDeleteDownload().
    hooks.deleteDownload = [this, trackId, title = track.title] { emit deleteDownloadConfirmationRequested(trackId, title); };
    runTrackMenuAction(*_workflow, track, *action, hooks);
}

namespace {
// static: the page may close while the files are deleted.
QCoro::Task<void> deleteDownloadTask(QPointer<TracksPageController> page, QString trackId) {
    bool failed = false;
    try {
        // Started inside the try block, so an error thrown before the first suspension is caught
        // like one thrown while waiting.
        auto run = ProviderContainer::instance().read(offlineDownloadsControllerProvider)->deleteDownload(trackId);
        co_await std::move(run);
    } catch (...) {
        failed = true;
        DiagLog::warn(kTracksPageControllerModule, QStringLiteral("fallback_after_error"), {{QStringLiteral("track_id"), trackId}},
                      std::current_exception());
    }
    // A deletion shows itself (the row leaves the list); only a failure is
    // told, in plain words (the reason stays in the log).
    if (!page || !failed) co_return;
    emit page->messageRequested(AppLocalizations::of().text(QStringLiteral("libraryPage.deleteDownloadFailed")));
}
}  // namespace

void TracksPageController::confirmDeleteDownload(const QString &trackId) {
    if (trackId.isEmpty()) return;
    // The coroutine starts running at the call and goes on when the task object is dropped. Its
    // errors are caught inside, so nothing is lost by not waiting for it.
    auto run = deleteDownloadTask(QPointer<TracksPageController>(this), trackId);
    Q_UNUSED(run);
}

QVariantMap TracksPageController::metadataFields(const QString &trackId) const {
    const std::optional<Track> track = _track(trackId);
    if (!track) return {};
    // A missing artist or album becomes an empty text for the edit fields, and the genres become
    // one line: "Rock" and "Pop" read "Rock, Pop".
    return {{QStringLiteral("title"), track->title},
            {QStringLiteral("artist"), track->artist.value_or(QString())},
            {QStringLiteral("album"), track->album.value_or(QString())},
            {QStringLiteral("genres"), track->genres.join(QStringLiteral(", "))}};
}

void TracksPageController::saveMetadata(const QString &trackId, const QString &title, const QString &artist,
                                        const QString &album, const QString &genres) {
    // The record is looked up again by id, so the edit is based on what the lists hold now, not on
    // what they held when the fields were filled.
    const std::optional<Track> track = _track(trackId);
    if (!track) return;
    finishLogged(kTracksPageControllerModule, _workflow->saveMetadata(*track, title, artist, album, genres));
}

}  // namespace moravine
