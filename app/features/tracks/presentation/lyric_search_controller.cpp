/*
 * Runs lyric searches for a page and turns the matches into maps that QML can show. refresh()
 * starts the _search() coroutine, whose outcome goes through _setResults() into _results, and
 * _publish() rebuilds _resultMaps from there. Changes in the collections take the same last step
 * without a new request. The card actions look their track up by id in _results, so they work on
 * the matches currently held.
 */
#include "features/tracks/presentation/lyric_search_controller.h"

#include "features/collections/application/collections_controller.h"
#include "library/application/current_library_controller.h"
#include "library/data/tracks_api.h"
#include "features/tracks/domain/lyric_snippet.h"
#include "library/presentation/library_track_actions.h"
#include "l10n/app_localizations.h"

namespace moravine {

LyricSearchController::LyricSearchController(QObject *parent) : QObject(parent) {
    _workflow = pageTrackWorkflow(this);
    // Favorite flags are baked into the result maps, so a change in the collections has to rebuild
    // them. The final false skips an immediate first call, as there are no results to publish yet.
    _favoritesSubscription = ProviderContainer::instance().listen<CollectionsController>(
        collectionsControllerProvider, [this](const std::shared_ptr<CollectionsController> &) { _publish(); }, false);
}

LyricSearchController::~LyricSearchController() = default;

void LyricSearchController::setSearchText(const QString &text) {
    if (text == _searchText) return;
    _searchText = text;
    emit searchTextChanged();
    // The old matches stay in place, merely collapsed, until refresh() runs for the new text.
    setExpanded(false);
}

void LyricSearchController::setExpanded(bool expanded) {
    if (expanded == _expanded) return;
    _expanded = expanded;
    emit expandedChanged();
}

void LyricSearchController::refresh() { _search(QPointer<LyricSearchController>(this), _searchText.trimmed()); }

// Static, with both arguments taken by value, so the coroutine frame owns its query and never
// relies on a this pointer that may be gone after the await.
QCoro::Task<void> LyricSearchController::_search(QPointer<LyricSearchController> self, QString query) {
    // Counts code points rather than UTF-16 units: two emoji outside the basic plane make four
    // QChars but only two code points, so they clear the results.
    if (query.toUcs4().size() < 3) {
        // Set before _setResults(), because resultsChanged is also the notify signal of inFlight
        // and its listeners must read the new value.
        self->_inFlight = false;
        self->setExpanded(false);
        self->_setResults({});
        co_return;
    }
    // Earlier results remain visible during the request; the signal here announces just the
    // inFlight change.
    self->_inFlight = true;
    emit self->resultsChanged();
    ProviderContainer &container = ProviderContainer::instance();
    const QString libraryId = container.read(currentLibraryIdProvider)->value();
    // Held as a shared pointer in the coroutine frame, so the API object outlives the suspension.
    const std::shared_ptr<TracksApi> api = container.read(tracksApiProvider);
    std::optional<QList<LyricSearchResult>> reply;
    try {
        auto task = api->searchLyrics(libraryId, query);
        reply = co_await std::move(task);
    } catch (...) {
        // A failed search shows no matches; nothing is reported.
    }
    // The null test must come first, since _isCurrent() reads the controller. A reply for an
    // outdated text leaves _inFlight untouched, and the refresh() for the newer text settles it.
    if (!self || !self->_isCurrent(query)) co_return;
    self->_inFlight = false;
    self->_setResults(reply ? *std::move(reply) : QList<LyricSearchResult>());
}

void LyricSearchController::_setResults(QList<LyricSearchResult> results) {
    _results = std::move(results);
    _publish();
}

// Works from the stored _results, so it can be repeated at any time, and it asks for each favorite
// state afresh.
void LyricSearchController::_publish() {
    _resultMaps.clear();
    for (const LyricSearchResult &result : _results) _resultMaps.append(resultMap(result, _isFavorite(result.track.id)));
    emit resultsChanged();
}

QVariantMap LyricSearchController::resultMap(const LyricSearchResult &result, bool favorite) {
    const Track &track = result.track;
    QVariantList pieces;
    const QString cleaned = cleanLyricSnippet(result.snippet);
    // With no usable snippet left after cleaning, the card gets one unhighlighted piece with a
    // general text, so the snippet list is not empty in this case.
    if (cleaned.isEmpty()) {
        pieces.append(QVariantMap{{QStringLiteral("text"), AppLocalizations::of().text(QStringLiteral("lyricSearch.contentMatched"))},
                                  {QStringLiteral("highlighted"), false}});
    } else {
        for (const LyricSnippetPiece &piece : highlightedLyricPieces(cleaned))
            pieces.append(QVariantMap{{QStringLiteral("text"), piece.text}, {QStringLiteral("highlighted"), piece.highlighted}});
    }
    QStringList details;
    // Missing or blank parts are skipped, so no stray separator appears: artist "A" with album " "
    // gives "A", and with album "B" it gives "A • B".
    for (const std::optional<QString> &part : {track.artist, track.album})
        if (part && !part->trimmed().isEmpty()) details.append(*part);
    // The shared row map comes first, because the inserts below replace any entries it has under
    // the same keys.
    QVariantMap map = trackRowMap(track, false);
    // The cards show the title and artist as stored.
    map.insert(QStringLiteral("title"), track.title);
    // The fallback covers a missing artist only; an empty stored one is passed on as it is.
    map.insert(QStringLiteral("artist"), track.artist ? *track.artist
                                                      : AppLocalizations::of().text(QStringLiteral("lyricSearch.unknownSinger")));
    map.insert(QStringLiteral("details"), details.join(QStringLiteral(" • ")));
    map.insert(QStringLiteral("snippet"), pieces);
    map.insert(QStringLiteral("favorite"), favorite);
    return map;
}

bool LyricSearchController::_isFavorite(const QString &trackId) const {
    auto collections = ProviderContainer::instance().read(collectionsControllerProvider);
    return collections && collections->isFavoriteTrack(trackId);
}

// Returns a copy of the first match, which stays valid if _results is replaced later. An id that
// has left the results gives nullopt, which makes play() and download() do nothing and
// menuEntries() return an empty list.
std::optional<Track> LyricSearchController::_track(const QString &trackId) const {
    for (const LyricSearchResult &result : _results)
        if (result.track.id == trackId) return result.track;
    return std::nullopt;
}

QString LyricSearchController::artworkSource(const QString &trackId, double logicalSize, double devicePixelRatio) const {
    return libraryArtworkSource(libraryBaseUrl(), trackId, logicalSize, devicePixelRatio);
}

void LyricSearchController::play(const QString &trackId) {
    if (const auto track = _track(trackId)) runTrackStep(_workflow->playNow(*track));
}

void LyricSearchController::download(const QString &trackId) {
    if (const auto track = _track(trackId)) runTrackStep(_workflow->downloadTrack(*track));
}

QVariantList LyricSearchController::menuEntries(const QString &trackId) const {
    const auto track = _track(trackId);
    if (!track) return {};
    TrackMenuOptions options;
    options.isFavorite = _isFavorite(trackId);
    return trackMenuEntryMaps(*track, options);
}

void LyricSearchController::triggerMenuAction(const QString &trackId, const QString &actionName) {
    // The lookup result is handed over even when it is empty, unlike in play() and download(), so
    // the helper receives the nullopt itself.
    runPageTrackMenuAction(this, *_workflow, _track(trackId), actionName);
}

}  // namespace moravine
