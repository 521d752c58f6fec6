/*
 * Drives the metadata matching page for one track: it finds the track, follows a shared search,
 * keeps the chosen candidate and ticked fields, and writes them to the server or to this
 * computer's records. Setting the id or the route extra clears the state and queues one _follow,
 * which listens to the search provider; outcomes arrive in _onSettled and refill the shown result
 * and the ticks. The view reads its maps, lists and texts through getters that compute them from
 * this state on each call, and rereads them on changed. Applying runs as a coroutine that may
 * outlive the controller, so it holds a QPointer and checks it after waiting.
 */
#include "features/scrape/presentation/scrape_page_controller.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/network/local_track_ids.h"
#include "features/scrape/application/local_scrape_tracks.h"
#include "features/scrape/application/scrape_providers.h"
#include "features/scrape/data/scrape_api.h"
#include "library/application/paginated_tracks_controller.h"
#include "library/application/track_route_extra.h"
#include "library/application/tracks_providers.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_helpers.h"

#include <QMap>

#include <cmath>

namespace moravine {

namespace {

const QString kScrapePageControllerModule = QStringLiteral("scrape");

QString scrapePageControllerText(const QString &key, const QVariantMap &args = {}) { return AppLocalizations::of().text(key, args); }
QString scrapePageControllerText(const char *key, const QVariantMap &args = {}) { return scrapePageControllerText(QString::fromLatin1(key), args); }

// Only tests for blankness: the text comes back untrimmed, so a caller that wants it trimmed must
// do so itself.
std::optional<QString> scrapePageControllerNonBlank(const std::optional<QString> &value) {
    if (!value || value->trimmed().isEmpty()) return std::nullopt;
    return value;
}

// An absent value and a blank text look the same to the user: both show the "not set" text.
QString displayValue(const ScrapeValue &value) {
    const std::optional<QString> shown = scrapeValueText(value);
    if (shown && !shown->trimmed().isEmpty()) return *shown;
    return scrapePageControllerText("scrape.notSet");
}

}  // namespace

ScrapePageController::ScrapePageController(QObject *parent) : QObject(parent) {
    // The getters build translated texts when they are read, so a change of language only needs
    // the view to read them again.
    connect(AppLocalizations::notifier(), &ActiveLocaleNotifier::activeChanged, this, &ScrapePageController::changed);
}

ScrapePageController::~ScrapePageController() = default;

// ---- the track ------------------------------------------------------------------

void ScrapePageController::setTrackId(const QString &trackId) {
    // The _started check lets the first call through even when the new id equals the initial one;
    // later calls with the same id keep the running search and the user's choices.
    if (_started && trackId == _trackId) return;
    _trackId = trackId;
    _start();
}

// Unlike the id, the extra is not compared with the previous one, so each call starts the page
// afresh, including any edited fields.
void ScrapePageController::setRouteExtra(const QVariant &extra) {
    _routeExtra = extra;
    _routeTrack = TrackRouteExtra::unwrap(extra);
    _start();
}

bool ScrapePageController::isLocal() const { return isLocalTrackId(_trackId); }

// Puts the page back to its first state for the current id and route record. It runs once per
// setter, so it clears everything at once but leaves the start of the search to the queued step at
// the end.
void ScrapePageController::_start() {
    _started = true;
    _currentTrack = _routeTrack;
    if (!_currentTrack && isLocal()) {
        // A file of this computer opened without its record: the local scan's.
        const auto local = ProviderContainer::instance().read(localScrapeTracksProvider);
        if (local) _currentTrack = local->scannedTrack(_trackId);
    }
    _activeQuery = ScrapeSearchQuery();
    // A local file is searched by its terms, so the query begins with the track's own. For a
    // server track the query stays empty and the id alone identifies it.
    if (isLocal() && _currentTrack)
        _activeQuery = ScrapeSearchQuery{_currentTrack->title, _currentTrack->artist, _currentTrack->album};
    _selectedId.reset();
    _applyResult.reset();
    _shownResult.reset();
    _fillFields(_currentTrack);
    emit trackChanged();
    // The page sets the id and the extra one after the other: one search
    // for both.
    _subscription.reset();
    // The shared search may live on after this page lets go of it, so its signals must be cut
    // before the pointer is dropped, or a late change would still reach _onSettled.
    if (_holder) disconnect(_holder.get(), nullptr, this, nullptr);
    _holder.reset();
    _followedRequest.reset();
    emit changed();
    // With setTrackId followed by setRouteExtra, _start runs twice: the first queues _follow, and
    // the second finds the flag set and returns. When the event loop gets to it, _follow sees both
    // values. As this object is the context of the queued call, Qt drops the call if the
    // controller is destroyed first.
    if (_followPending) return;
    _followPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _followPending = false;
            _follow();
        },
        Qt::QueuedConnection);
}

// Fills the editable texts only. The active query is left alone, so the search and its chips do
// not change here.
void ScrapePageController::_fillFields(const std::optional<Track> &track) {
    _title = track ? track->title : QString();
    _artist = track ? track->artist.value_or(QString()) : QString();
    _album = track ? track->album.value_or(QString()) : QString();
    emit fieldsChanged();
}

void ScrapePageController::setTitleText(const QString &value) {
    // Stopping on an equal value keeps a text field bound both ways from answering its own change
    // signal endlessly. An edit takes effect in the search only through searchWithEditedDetails.
    if (value == _title) return;
    _title = value;
    emit fieldsChanged();
}

void ScrapePageController::setArtistText(const QString &value) {
    if (value == _artist) return;
    _artist = value;
    emit fieldsChanged();
}

void ScrapePageController::setAlbumText(const QString &value) {
    if (value == _album) return;
    _album = value;
    emit fieldsChanged();
}

// ---- the search -----------------------------------------------------------------

ScrapeSearchRequest ScrapePageController::searchRequest() const {
    // Only local files need this fallback. A server track may be searched with an empty query,
    // since its id goes in the path.
    if (isLocal() && _activeQuery.isEmpty()) {
        // A file is always looked up by terms: the track's own when the
        // fields were cleared.
        ScrapeSearchQuery saved;
        if (_currentTrack) saved = ScrapeSearchQuery{_currentTrack->title, _currentTrack->artist, _currentTrack->album};
        return {_trackId, saved};
    }
    return {_trackId, _activeQuery};
}

// Lets go of the previous search in full before listening to the next one, so that two searches
// cannot both feed the page. An empty id ends with nothing followed.
void ScrapePageController::_follow() {
    _subscription.reset();
    if (_holder) disconnect(_holder.get(), nullptr, this, nullptr);
    _holder.reset();
    _followedRequest.reset();
    if (_trackId.isEmpty()) {
        emit changed();
        return;
    }
    std::function<void(const std::shared_ptr<TracksAsyncValue<ScrapeSearchResult>> &)> onHolder =
        [this](const std::shared_ptr<TracksAsyncValue<ScrapeSearchResult>> &holder) {
            // The callback can be handed a new holder when the search is run again. The old one is
            // disconnected first, so that a superseded search can no longer trigger _onSettled.
            if (_holder) disconnect(_holder.get(), nullptr, this, nullptr);
            _holder = holder;
            if (holder) connect(holder.get(), &TracksAsyncNotifier::changed, this, &ScrapePageController::_onSettled);
            // Called by hand because the search is shared: the holder may already have its
            // outcome, and then no further change signal needs to come.
            _onSettled();
        };
    // The exact request is remembered because it is the key of the shared search. searchAgain must
    // invalidate this key, whatever has been typed into the fields since.
    _followedRequest = searchRequest();
    _subscription = ProviderContainer::instance().listen(scrapeSearchProvider(*_followedRequest), onHolder, true);
}

// Runs for each change of the holder, including a move to loading. The order of the conditions
// matters: the logging flag is tested and cleared only once loading is over, so it survives the
// loading step, and one request by the user logs at most one failure.
void ScrapePageController::_onSettled() {
    // A search the user asked for again that fails is noted in the log (the
    // page shows it in its error view).
    if (_holder && !_holder->isLoading() && std::exchange(_logSearchFailure, false) && _holder->hasError())
        DiagLog::warn(kScrapePageControllerModule, QStringLiteral("fallback_after_error"), {}, DiagError(_holder->error()));
    // A value takes precedence over an error. With neither, as during a first load, the result
    // shown so far stays. A new value resets the ticked fields but keeps the chosen id, so the
    // same candidate stays chosen if the new list still has it.
    if (_holder && _holder->value()) {
        _shownResult = *_holder->value();
        _resetSelection();
    } else if (_holder && _holder->hasError()) {
        _shownResult.reset();
    }
    emit changed();
}

QString ScrapePageController::status() const {
    // No holder also counts as loading, which covers the moment between _start and the queued
    // _follow.
    if (!_holder || _holder->isLoading()) return QStringLiteral("loading");
    return _holder->hasError() ? QStringLiteral("error") : QStringLiteral("data");
}

// Status 404 or 405 means that the server lacks the matching service, so the user gets that
// message instead of a general network error. Search and apply failures both pass through here.
QString ScrapePageController::_friendly(std::exception_ptr failure) const {
    const ApiError error = ApiError::fromObject(failure);
    if (error.statusCode() == 404 || error.statusCode() == 405) return scrapePageControllerText("scrape.unsupported");
    return ApiErrorL10n::localizedMessage(error, AppLocalizations::of());
}

QString ScrapePageController::errorText() const {
    if (!_holder || !_holder->hasError()) return {};
    return _friendly(_holder->error());
}

void ScrapePageController::searchAgain() {
    if (_trackId.isEmpty() || !_followedRequest) return;
    // Raised before the invalidation, so that the flag is already set whenever the new outcome
    // arrives.
    _logSearchFailure = true;
    ProviderContainer::instance().invalidate(scrapeSearchProvider(*_followedRequest));
}

void ScrapePageController::searchWithEditedDetails() {
    if (_trackId.isEmpty()) return;
    // Cleared fields become empty texts rather than absent terms. isEmpty treats both as blank,
    // but request equality does not, so a server track first searched without terms gets a new
    // request even if all three fields are empty.
    _activeQuery = ScrapeSearchQuery{_title, _artist, _album};
    _selectedId.reset();
    _applyResult.reset();
    _shownResult.reset();
    const ScrapeSearchRequest request = searchRequest();
    _logSearchFailure = true;
    // The same terms as before search again; new terms start their own search.
    if (_followedRequest && *_followedRequest == request)
        ProviderContainer::instance().invalidate(scrapeSearchProvider(request));
    else
        _follow();
    emit changed();
}

// Restores the texts only; the running search keeps its terms until the user searches again.
void ScrapePageController::resetSearchFields() { _fillFields(_currentTrack); }

// ---- candidates -----------------------------------------------------------------

std::optional<ScrapeCandidate> ScrapePageController::selectedCandidate() const {
    // Falls back to the first candidate when nothing is chosen or the chosen id is not in the
    // list, so there is a selection whenever the list is not empty. candidates() has to mark its
    // rows by the same rule.
    if (!_shownResult || _shownResult->candidates.isEmpty()) return std::nullopt;
    if (_selectedId) {
        for (const ScrapeCandidate &candidate : _shownResult->candidates)
            if (candidate.id == *_selectedId) return candidate;
    }
    return _shownResult->candidates.first();
}

// For example 0.875 gives 87.5 and is shown as 88 percent.
QString ScrapePageController::confidenceText(double confidence) {
    // Rounded half away from zero.
    const qint64 percent = qint64(std::round(confidence * 100));
    return scrapePageControllerText("scrape.confidence", {{QStringLiteral("percent"), percent}});
}

QVariantList ScrapePageController::candidates() const {
    QVariantList list;
    if (!_shownResult) return list;
    // Works with an index rather than comparing ids row by row, so exactly one row is marked even
    // if two candidates carry the same id. The fallback to row 0 matches selectedCandidate, which
    // keeps the list and the detail panel in step.
    int selectedIndex = -1;
    if (_selectedId) {
        for (int i = 0; i < _shownResult->candidates.size(); ++i)
            if (_shownResult->candidates.at(i).id == *_selectedId) {
                selectedIndex = i;
                break;
            }
    }
    if (selectedIndex < 0 && !_shownResult->candidates.isEmpty()) selectedIndex = 0;
    for (int i = 0; i < _shownResult->candidates.size(); ++i) {
        const ScrapeCandidate &candidate = _shownResult->candidates.at(i);
        const std::optional<QString> title = scrapePageControllerNonBlank(candidate.text(ScrapeField::title));
        // Artist and album are joined with a dot when present; with neither, the provider's name
        // fills the line so that it is not empty.
        QStringList parts;
        if (auto artist = scrapePageControllerNonBlank(candidate.text(ScrapeField::artist))) parts << *artist;
        if (auto album = scrapePageControllerNonBlank(candidate.text(ScrapeField::album))) parts << *album;
        list.append(QVariantMap{
            {QStringLiteral("id"), candidate.id},
            {QStringLiteral("title"), title ? *title : scrapePageControllerText("scrape.untitled")},
            {QStringLiteral("subtitle"), parts.isEmpty() ? candidate.provider : parts.join(QStringLiteral(" · "))},
            {QStringLiteral("confidenceText"), confidenceText(candidate.confidence)},
            {QStringLiteral("selected"), i == selectedIndex},
        });
    }
    return list;
}

// The id is stored unchecked, since an unknown one simply falls back to the first candidate. Ticks
// made for the previous candidate are replaced by the new one's initial set.
void ScrapePageController::selectCandidate(const QString &id) {
    _selectedId = id;
    _resetSelection();
    emit changed();
}

// ---- the candidate panel ------------------------------------------------------------

std::optional<QString> ScrapePageController::currentValue(const std::optional<Track> &track, ScrapeField field) {
    if (!track) return std::nullopt;
    switch (field) {
    case ScrapeField::title: return track->title;
    case ScrapeField::artist: return track->artist;
    case ScrapeField::album: return track->album;
    case ScrapeField::genre:
        if (track->genres.isEmpty()) return std::nullopt;
        // Joined with the same separator that readScrapeValue uses for lists, so the genres Rock
        // and Pop compare equal to a candidate's ["Rock", "Pop"].
        return track->genres.join(QStringLiteral(", "));
    // For the remaining fields no current value is given, so a candidate's year, for example, is
    // compared with nothing and counts as changed.
    default: return std::nullopt;
    }
}

// Merges two sources. The server's own differences go in first, and the candidate's values then
// fill the fields they do not cover. If the server sent a difference for the title and values for
// title and year, the title row is the server's and the year row is built here against the track.
QList<ScrapeFieldDifference> ScrapePageController::candidateDifferences(const ScrapeCandidate &candidate,
                                                                        const std::optional<Track> &track) {
    QMap<ScrapeField, ScrapeFieldDifference> byField;
    // Inserting by field means that if the server lists a field twice, the later entry wins.
    for (const ScrapeFieldDifference &difference : candidate.differences) byField.insert(difference.field, difference);
    for (auto it = candidate.values.constBegin(); it != candidate.values.constEnd(); ++it) {
        if (byField.contains(it.key())) continue;
        ScrapeFieldDifference difference;
        difference.field = it.key();
        if (const std::optional<QString> current = currentValue(track, it.key())) difference.current = QVariant(*current);
        difference.candidate = *it;
        difference.changed = ScrapeFieldDifference::differs(difference.current, difference.candidate);
        byField.insert(it.key(), difference);
    }
    QList<ScrapeFieldDifference> ordered;
    for (ScrapeField field : allScrapeFields())
        if (byField.contains(field)) ordered << byField.value(field);
    return ordered;
}

// Ticks what would change; if nothing would, it ticks everything, so the panel does not open with
// an empty choice. With title unchanged and year changed the result is year alone; with both
// unchanged it is both.
QList<ScrapeField> ScrapePageController::initialFields(const QList<ScrapeFieldDifference> &differences) {
    QList<ScrapeField> changed;
    QList<ScrapeField> all;
    for (const ScrapeFieldDifference &difference : differences) {
        all << difference.field;
        if (difference.changed) changed << difference.field;
    }
    return changed.isEmpty() ? all : changed;
}

// The wire name is part of the translation key, as in "scrape.field.album_artist", so renaming a
// field on the wire also needs new translation keys.
QString ScrapePageController::fieldLabel(ScrapeField field) {
    return scrapePageControllerText(QStringLiteral("scrape.field.") + scrapeFieldApiName(field));
}

// Drops any ticks the user has made, so it is called only when the candidate or the track under
// comparison may have changed: after a new result, a new choice or an apply.
void ScrapePageController::_resetSelection() {
    const std::optional<ScrapeCandidate> candidate = selectedCandidate();
    _selectedFields = candidate ? initialFields(candidateDifferences(*candidate, _currentTrack)) : QList<ScrapeField>();
}

QVariantMap ScrapePageController::detail() const {
    const std::optional<ScrapeCandidate> candidate = selectedCandidate();
    if (!candidate) return {};
    const QList<ScrapeFieldDifference> differences = candidateDifferences(*candidate, _currentTrack);
    QVariantList rows;
    // Starts as false when there are no rows, so an empty panel does not claim that all fields are
    // selected.
    bool allSelected = !differences.isEmpty();
    for (const ScrapeFieldDifference &difference : differences) {
        const bool selected = _selectedFields.contains(difference.field);
        allSelected = allSelected && selected;
        rows.append(QVariantMap{
            {QStringLiteral("field"), scrapeFieldApiName(difference.field)},
            {QStringLiteral("label"), fieldLabel(difference.field)},
            {QStringLiteral("current"), displayValue(difference.current)},
            {QStringLiteral("candidate"), displayValue(difference.candidate)},
            {QStringLiteral("changed"), difference.changed},
            {QStringLiteral("selected"), selected},
        });
    }
    // Prefers the candidate's title, then the track's own, and only then the untitled text.
    QString title;
    if (auto named = scrapePageControllerNonBlank(candidate->text(ScrapeField::title)))
        title = *named;
    else if (_currentTrack)
        title = TrackL10n::localizedTitle(*_currentTrack, AppLocalizations::of());
    else
        title = scrapePageControllerText("scrape.untitled");
    return {
        {QStringLiteral("title"), title},
        {QStringLiteral("provider"), scrapePageControllerText("scrape.provider", {{QStringLiteral("provider"), candidate->provider}})},
        {QStringLiteral("confidence"), candidate->confidence},
        {QStringLiteral("confidenceText"), confidenceText(candidate->confidence)},
        {QStringLiteral("sourceUrl"), candidate->sourceUrl.value_or(QString())},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("selectedCount"), int(_selectedFields.size())},
        {QStringLiteral("selectedText"), scrapePageControllerText("scrape.fieldsSelected", {{QStringLiteral("count"), int(_selectedFields.size())}})},
        {QStringLiteral("allSelected"), allSelected},
        {QStringLiteral("canApply"), !_applying && !_selectedFields.isEmpty()},
    };
}

void ScrapePageController::toggleField(const QString &apiName) {
    // Ticks are frozen while a write is under way, so the panel keeps showing the fields that are
    // being written.
    if (_applying) return;
    const std::optional<ScrapeField> field = scrapeFieldFromApiName(apiName);
    if (!field) return;
    if (_selectedFields.contains(*field))
        _selectedFields.removeAll(*field);
    else
        _selectedFields << *field;
    emit changed();
}

void ScrapePageController::toggleAll() {
    if (_applying) return;
    const std::optional<ScrapeCandidate> candidate = selectedCandidate();
    if (!candidate) return;
    QList<ScrapeField> fields;
    for (const ScrapeFieldDifference &difference : candidateDifferences(*candidate, _currentTrack))
        fields << difference.field;
    // With one of three fields ticked this is false and the other two are added; a second call
    // finds all three ticked and removes them. For a candidate without fields all_of is true, and
    // the removal loop has nothing to do.
    const bool all = std::all_of(fields.begin(), fields.end(), [this](ScrapeField f) { return _selectedFields.contains(f); });
    if (all) {
        for (ScrapeField field : fields) _selectedFields.removeAll(field);
    } else {
        for (ScrapeField field : fields)
            if (!_selectedFields.contains(field)) _selectedFields << field;
    }
    emit changed();
}

// ---- the summary ----------------------------------------------------------------

QVariantMap ScrapePageController::trackSummary() const {
    // The view must test hasTrack first, because the other texts are not in the map when there is
    // no record.
    if (!_currentTrack) return {{QStringLiteral("hasTrack"), false}, {QStringLiteral("trackId"), _trackId}};
    const AppLocalizations &l10n = AppLocalizations::of();
    return {
        {QStringLiteral("hasTrack"), true},
        {QStringLiteral("trackId"), _trackId},
        {QStringLiteral("title"), TrackL10n::localizedTitle(*_currentTrack, l10n)},
        {QStringLiteral("artist"), TrackL10n::localizedArtist(*_currentTrack, l10n)},
        {QStringLiteral("album"), scrapePageControllerNonBlank(_currentTrack->album).value_or(QString())},
        {QStringLiteral("genres"), _currentTrack->genres},
    };
}

// Shows the terms of the active query, not the texts being edited, so the chips keep describing
// the results on screen while the user types.
QStringList ScrapePageController::activeQueryChips() const {
    QStringList chips;
    const auto add = [&chips](ScrapeField field, const std::optional<QString> &value) {
        if (const auto shown = scrapePageControllerNonBlank(value))
            chips << scrapePageControllerText("scrape.chip", {{QStringLiteral("label"), fieldLabel(field)}, {QStringLiteral("value"), shown->trimmed()}});
    };
    add(ScrapeField::title, _activeQuery.title);
    add(ScrapeField::artist, _activeQuery.artist);
    add(ScrapeField::album, _activeQuery.album);
    return chips;
}

// Empty until an apply succeeds. A restart or a search with edited details clears the stored
// result, and the notice goes with it.
QString ScrapePageController::appliedNotice() const {
    if (!_applyResult) return {};
    return scrapePageControllerText("scrape.appliedServer", {{QStringLiteral("provider"), _applyResult->provider},
                                         {QStringLiteral("count"), int(_applyResult->appliedFields.size())}});
}

// ---- apply ----------------------------------------------------------------------

std::optional<Track> ScrapePageController::_trackForApply() const {
    // Goes from the freshest source to the last resort: the record in use, the one the page was
    // opened with, then the local scan. Asking the scan again can find a file that was not yet
    // scanned when the page started.
    if (_currentTrack) return _currentTrack;
    if (_routeTrack) return _routeTrack;
    if (isLocal()) {
        const auto local = ProviderContainer::instance().read(localScrapeTracksProvider);
        if (local) return local->scannedTrack(_trackId);
    }
    return std::nullopt;
}

void ScrapePageController::apply() {
    if (_applying) return;
    const std::optional<ScrapeCandidate> candidate = selectedCandidate();
    if (!candidate) return;
    if (_selectedFields.isEmpty()) {
        emit messageRequested(scrapePageControllerText("scrape.selectField"));
        return;
    }
    // The candidate and the fields are passed by value, so a later change of selection cannot
    // alter a write in progress. A QCoro task starts at once and runs on after its Task object is
    // dropped, so nothing has to be awaited here.
    _apply(this, *candidate, _selectedFields);
}

// Both routes, local and server, end in the same result or failure, which is handled once after
// the try block. The pointer becomes null if the controller is destroyed during a wait, so it must
// not be used between the first co_await and the check further down.
QCoro::Task<void> ScrapePageController::_apply(QPointer<ScrapePageController> self, ScrapeCandidate candidate,
                                               QList<ScrapeField> fields) {
    // Set before the first signal, so the view already finds canApply false when it reads the
    // details, and a second apply returns at once.
    self->_applying = true;
    emit self->changed();
    // Copied before any wait, since the controller may be gone or show another track by the time
    // they are needed.
    const bool local = self->isLocal();
    const QString trackId = self->_trackId;
    std::optional<ScrapeApplyResult> result;
    std::exception_ptr failure;
    try {
        if (local) {
            // Written into this computer's records; the server is not asked.
            const std::optional<Track> track = self->_trackForApply();
            // A local write needs the file's path. Throwing an ApiError sends this case through
            // the same catch and the same message to the user as a failed request.
            if (!track || !track->path) throw ApiError(AppLocalizations::of().text(QStringLiteral("library.localTrackNotScanned")));
            const auto controller = ProviderContainer::instance().read(localScrapeTracksProvider);
            result = controller->applyScrapedMetadata(candidate, fields, *track);
        } else {
            const auto api = ProviderContainer::instance().read(scrapeApiProvider);
            auto call = api->apply(trackId, candidate.id, candidate.provider, fields);
            result = co_await std::move(call);
            ProviderContainer &container = ProviderContainer::instance();
            // Done only after the server has confirmed the write, and before the reload below, so
            // that cached lists do not go on showing the old tags.
            invalidateLibraryTracks(container);
            container.invalidate(paginatedTracksProvider);
            // The whole list is loaded again only when a page is following it
            // (it was built again at once by the invalidation): then the
            // notice waits until that page shows the new tags. When nobody
            // holds the list it is not fetched here at all; the next page
            // that needs it loads it fresh. The holder is kept while waiting,
            // so the reload settles even if its page closes meanwhile.
            if (container.exists(tracksProvider)) {
                // Has its own try block because the tags are already written at this point: a
                // failed reload is logged, and the apply still counts as a success.
                try {
                    const auto list = container.read(tracksProvider);
                    auto reload = list->future();
                    co_await std::move(reload);
                } catch (...) {
                    DiagLog::warn(kScrapePageControllerModule, QStringLiteral("fallback_after_error"), {}, DiagError(std::current_exception()));
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The first use of the pointer after the waits. Without this check, closing the page during a
    // slow write would lead to calls on a destroyed object.
    if (!self) co_return;
    // Cleared on success and failure alike, before the signals, so the button becomes usable again
    // and the user can retry.
    self->_applying = false;
    if (failure || !result) {
        emit self->changed();
        emit self->messageRequested(
            scrapePageControllerText("scrape.applyFailed", {{QStringLiteral("message"), failure ? self->_friendly(failure) : QString()}}));
        co_return;
    }
    self->_applyResult = result;
    // The written record becomes the base for comparison, so the fields are refilled and the ticks
    // worked out again from it, in that order, before the view is told to reread.
    self->_currentTrack = result->track;
    self->_fillFields(self->_currentTrack);
    self->_resetSelection();
    emit self->changed();
    const QVariantMap args{{QStringLiteral("provider"), result->provider},
                           {QStringLiteral("count"), int(result->appliedFields.size())}};
    // Comes after the changed signal, so the page already shows the new state when the message
    // appears.
    emit self->messageRequested(local ? scrapePageControllerText("scrape.appliedLocal", args) : scrapePageControllerText("scrape.appliedServer", args));
}

}  // namespace moravine
