/*
 * Keeps the visible list of local tracks in step with the controller and carries out what the user
 * does with it. Data flows one way: a controller state change or a new query runs _sync(), which
 * filters and sorts the tracks into _rows and emits changed(). Track lookups, playback, selection
 * and the batches then work on _rows, so they reach just what the current search shows. Long
 * operations are static coroutines that hold a QPointer and their own copies of the arguments, and
 * test the pointer again after waiting. Upload-all and scrape-all take two calls, a request and
 * then a start, and share _pendingBatch in between.
 */
#include "features/local_music/presentation/local_music_section_model.h"

#include "core/artwork/artwork_image_provider.h"
#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/logged_task.h"
#include "features/local_music/application/local_music_controller.h"
#include "features/preferences/application/library_card_style.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/scrape/data/scrape_api.h"
#include "features/collections/application/collections_controller.h"
#include "library/application/track_batch.h"
#include "library/domain/track_sorting.h"
#include "library/presentation/library_presentation.h"
#include "library/presentation/library_track_actions.h"
#include "l10n/app_localizations.h"

#include <QVariantMap>

#include <cmath>
#include <utility>

namespace moravine {

namespace {

const QString kLocalMusicSectionModelModule = QStringLiteral("tracks");

QString displayFolderName(const QString &path) { return LocalMusicController::readableDirectoryName(path); }

}  // namespace

// The workflow and the selection test are in place before the controller subscription, whose
// callback fills the rows through _sync().
LocalMusicSectionModel::LocalMusicSectionModel(QObject *parent) : QObject(parent), _rows(this) {
    _workflow = new TrackWorkflow(this);
    connect(_workflow, &TrackWorkflow::routeRequested, this, &LocalMusicSectionModel::routeRequested);
    // The workflow sends bare text, so the tone and a display time of 4000 ms are added here.
    connect(_workflow, &TrackWorkflow::messageRequested, this,
            [this](const QString &text) { emit messageRequested(text, QStringLiteral("info"), 4000); });
    connect(_workflow, &TrackWorkflow::playlistPickerRequested, this,
            &LocalMusicSectionModel::playlistPickerRequested);
    connect(_workflow, &TrackWorkflow::playlistNameRequested, this, &LocalMusicSectionModel::playlistNameRequested);
    // The rows hold no selection of their own but ask _selected through this test. Any change to
    // _selected therefore has to go through _setSelection(), which tells the rows to ask again.
    _rows.setSelectionTest([this](const QString &id) { return _selected.contains(id); });
    _layoutStyleSubscription = followFlatLibraryCards([this](bool flat) {
        // Passes on real changes only, so the view does not rebuild its cards for a repeated
        // value.
        if (flat == _flatCards) return;
        _flatCards = flat;
        emit flatCardsChanged();
    });
    _subscription = ProviderContainer::instance().listen<LocalMusicController>(
        localMusicControllerProvider,
        [this](const std::shared_ptr<LocalMusicController> &controller) {
            // The callback can run again with a controller that is already connected. Without
            // UniqueConnection, _sync() would then run twice for one state change. Qt supports
            // this flag for member functions but not for lambdas, so the slot has to stay a
            // method.
            connect(controller.get(), &LocalMusicController::stateChanged, this, &LocalMusicSectionModel::_sync,
                    Qt::UniqueConnection);
            // stateChanged reports later changes only, so the state the controller already has is
            // taken over here.
            _sync();
        },
        true);
}

LocalMusicSectionModel::~LocalMusicSectionModel() = default;

// Read from the provider at each call rather than kept in a field. The returned shared_ptr also
// keeps the controller alive for a coroutine that outlasts this model.
std::shared_ptr<LocalMusicController> LocalMusicSectionModel::_controller() const {
    return ProviderContainer::instance().read(localMusicControllerProvider);
}

// Rebuilds the rows from scratch: filter first, then sort. With an empty search every track
// passes; otherwise one hit in the title, artist or album is enough.
void LocalMusicSectionModel::_sync() {
    const auto controller = _controller();
    QList<Track> shown;
    for (const Track &track : controller->state().tracks) {
        if (_search.isEmpty()) {
            shown << track;
            continue;
        }
        // _search is already lower case, so lowering the fields makes the match ignore case:
        // "blue" finds "Bluebird". A missing artist or album counts as empty text, which cannot
        // contain the non-empty search.
        const bool match = track.title.toLower().contains(_search) ||
                           track.artist.value_or(QString()).toLower().contains(_search) ||
                           track.album.value_or(QString()).toLower().contains(_search);
        if (match) shown << track;
    }
    // The names must match exactly; an unknown field name sorts by title, and below an unknown
    // direction sorts ascending.
    const TrackSortField field = _sortField == QLatin1String("artist")    ? TrackSortField::artist
                                 : _sortField == QLatin1String("album")   ? TrackSortField::album
                                 : _sortField == QLatin1String("created") ? TrackSortField::created
                                                                          : TrackSortField::title;
    const TrackSortDirection direction = _sortDirection == QLatin1String("descending")
                                             ? TrackSortDirection::descending
                                             : TrackSortDirection::ascending;
    _rows.setTracks(sortTracks(shown, field, direction), {});
    // isScraped() and isUploaded() are plain calls without a notify signal. A view binding that
    // also reads this number is evaluated again after each sync, even when the rows themselves
    // look the same.
    ++_badgeRevision;
    emit changed();
}

void LocalMusicSectionModel::setQuery(const QString &searchText, const QString &sortField, const QString &sortDirection) {
    // Stored trimmed and in lower case, the form _sync() compares with: "  Blue " becomes "blue".
    // Text of blanks only becomes empty and so means no search.
    _search = searchText.trimmed().toLower();
    _sortField = sortField;
    _sortDirection = sortDirection;
    _sync();
}

// Searches the visible rows one by one. A track hidden by the search counts as unknown, so its
// badges read false, its menu is empty and uploadOne() does nothing. The result is a copy and
// stays valid when _sync() replaces the rows.
std::optional<Track> LocalMusicSectionModel::_shown(const QString &trackId) const {
    for (const Track &track : _rows.tracks())
        if (track.id == trackId) return track;
    return std::nullopt;
}

QString LocalMusicSectionModel::artworkSource(const QString &trackId, double logicalSize,
                                              double devicePixelRatio) const {
    // Other ids get an empty source, and no artwork request is built for them.
    if (!trackId.startsWith(QLatin1String("local:"))) return {};
    return ArtworkImages().source(QString(), trackId, artworkPixelSize(logicalSize, devicePixelRatio));
}

// The controller files scraped data under the path, not the track id, so a track without a path is
// never reported as scraped.
bool LocalMusicSectionModel::isScraped(const QString &trackId) const {
    const auto track = _shown(trackId);
    return track && track->path && _controller()->state().scrapedMetadataByPath.contains(*track->path);
}

// Works like isScraped(), with the set of uploaded paths.
bool LocalMusicSectionModel::isUploaded(const QString &trackId) const {
    const auto track = _shown(trackId);
    return track && track->path && _controller()->state().uploadedFilePaths.contains(*track->path);
}

bool LocalMusicSectionModel::hasFolders() const { return !_controller()->state().directories.isEmpty(); }

QVariantList LocalMusicSectionModel::folders() const {
    QVariantList list;
    for (const QString &path : _controller()->state().directories)
        list << QVariantMap{{QStringLiteral("path"), path}, {QStringLiteral("name"), displayFolderName(path)}};
    return list;
}

bool LocalMusicSectionModel::isScanning() const { return _controller()->state().isScanning; }
QString LocalMusicSectionModel::scanProgress() const { return _controller()->state().scanProgress.value_or(QString()); }
QString LocalMusicSectionModel::scanSummary() const { return _controller()->state().scanSummary.value_or(QString()); }
int LocalMusicSectionModel::minDurationSeconds() const { return _controller()->state().minDurationSeconds; }

// The order here and the numbers in filterIndex() belong together: the four fixed choices must
// stay at 0 to 3. With a minimum of 45 the values are 0, 30, 60, 120, -1, -999 and the index is 4,
// the entry that shows 45. With 60 the -1 entry is missing and the index is 2.
QVariantList LocalMusicSectionModel::filterEntries() const {
    auto entry = [](int value, const QString &text) {
        return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("text"), text}};
    };
    const AppLocalizations &l10n = AppLocalizations::of();
    QVariantList list{entry(0, l10n.text(QStringLiteral("localMusic.filterNone"))),
                      entry(30, l10n.text(QStringLiteral("localMusic.filter30"))),
                      entry(60, l10n.text(QStringLiteral("localMusic.filter60"))),
                      entry(120, l10n.text(QStringLiteral("localMusic.filter120")))};
    const int minimum = minDurationSeconds();
    // Its value is the marker currentCustom, not the seconds. chooseFilter() ignores it as
    // negative, so picking the current custom entry again starts no scan.
    if (minimum != 0 && minimum != 30 && minimum != 60 && minimum != 120)
        list << entry(currentCustom, l10n.text(QStringLiteral("localMusic.filterCustomValue"), {{QStringLiteral("seconds"), minimum}}));
    list << entry(customChoice, l10n.text(QStringLiteral("localMusic.filterCustom")));
    return list;
}

// Position of the stored minimum in filterEntries(). A value outside the fixed four gives 4, where
// the entry for the current custom value then stands.
int LocalMusicSectionModel::filterIndex() const {
    switch (minDurationSeconds()) {
    case 0: return 0;
    case 30: return 1;
    case 60: return 2;
    case 120: return 3;
    default: return 4;
    }
}

// A set track id is the sign of a running upload; the progress value may still be absent at that
// time.
bool LocalMusicSectionModel::uploading() const { return _controller()->state().uploadingTrackId.has_value(); }

double LocalMusicSectionModel::uploadProgress() const {
    return _controller()->state().uploadProgress.value_or(-1.0);
}

QString LocalMusicSectionModel::uploadText() const {
    const auto progress = _controller()->state().uploadProgress;
    // Cut off, not rounded: 0.999 gives 99, so 100 does not appear before the progress reaches
    // 1.0. An unknown progress reads as 0 here, while uploadProgress() reports it as -1.
    const int percent = progress ? int(std::trunc(*progress * 100.0)) : 0;
    return AppLocalizations::of().text(QStringLiteral("localMusic.uploadingPercent"), {{QStringLiteral("percent"), percent}});
}

QString LocalMusicSectionModel::panelSubtitle() const {
    const int folders = int(_controller()->state().directories.size());
    if (folders > 0) return AppLocalizations::of().text(QStringLiteral("localMusic.panelFolders"), {{QStringLiteral("count"), folders}});
    return AppLocalizations::of().text(QStringLiteral("localMusic.panelNoFolders"));
}

QString LocalMusicSectionModel::mainScanLabel() const {
    // Makes the same choice as runMainScan(), so the label names the scan that the button starts.
    return AppLocalizations::of().text(hasFolders() ? QStringLiteral("localMusic.scanFolders") : QStringLiteral("localMusic.scanDevice"));
}

QString LocalMusicSectionModel::emptyTitle() const {
    if (searching()) return AppLocalizations::of().text(QStringLiteral("library.noMatchingTracks"));
    return AppLocalizations::of().text(QStringLiteral("localMusic.emptyTitle"));
}

// The first matching reason wins: an active search, then configured folders, then a device scan
// without or with a minimum length. The search comes first because it can empty the list although
// tracks exist.
QString LocalMusicSectionModel::emptyMessage() const {
    if (searching()) return AppLocalizations::of().text(QStringLiteral("library.tryAnotherSearch"));
    const int minimum = minDurationSeconds();
    if (hasFolders())
        return AppLocalizations::of().text(QStringLiteral("localMusic.emptyFolders"), {{QStringLiteral("seconds"), minimum}});
    if (minimum <= 0) return AppLocalizations::of().text(QStringLiteral("localMusic.emptyDevice"));
    return AppLocalizations::of().text(QStringLiteral("localMusic.emptyDeviceFiltered"), {{QStringLiteral("seconds"), minimum}});
}

QString LocalMusicSectionModel::trackCountText() const {
    if (_selectionMode)
        return AppLocalizations::of().text(
            QStringLiteral("library.selectionSummary"),
            {{QStringLiteral("total"), count()}, {QStringLiteral("selected"), selectedCount()}});
    return AppLocalizations::of().text(QStringLiteral("library.trackCount"), {{QStringLiteral("count"), count()}});
}

// ---- selection and batch actions ---------------------------------------------------

void LocalMusicSectionModel::_setSelection(bool mode, QSet<QString> selected) {
    // Both fields are set before anything is notified, because the rows' selection test and the
    // property getters read them while the signals are delivered.
    _selectionMode = mode;
    _selected = std::move(selected);
    _rows.selectionChanged();
    emit selectionChanged();
    emit changed();  // the heading's count line
}

// Replaces an earlier selection instead of adding to it.
void LocalMusicSectionModel::enterSelection(const QString &trackId) { _setSelection(true, {trackId}); }

// The mode follows from the result. From {a, b}, toggling a leaves {b} and the mode stays on;
// toggling b then leaves nothing and ends it. Toggling a row outside selection mode turns the mode
// on.
void LocalMusicSectionModel::toggleSelection(const QString &trackId) {
    QSet<QString> selected = _selected;
    // remove() returns false when the id was not in the set, which is the case where it has to be
    // added.
    if (!selected.remove(trackId)) selected.insert(trackId);
    // Worked out before the call, since the set is moved from there and the order in which
    // arguments are evaluated is not fixed.
    const bool any = !selected.isEmpty();
    _setSelection(any, std::move(selected));
}

// Takes the rows shown now in place of the old set, so ids hidden by the search drop out. The mode
// itself is left as it was.
void LocalMusicSectionModel::selectAll() {
    QSet<QString> selected;
    for (const Track &track : _rows.tracks()) selected.insert(track.id);
    _setSelection(_selectionMode, std::move(selected));
}

void LocalMusicSectionModel::exitSelection() { _setSelection(false, {}); }

// Walks the rows rather than the set, because a QSet has no useful order. Selected ids that the
// search hides are left out.
QList<Track> LocalMusicSectionModel::_selectedTracks() const {
    // The rows are in the page's order already.
    QList<Track> tracks;
    for (const Track &track : _rows.tracks())
        if (_selected.contains(track.id)) tracks.append(track);
    return tracks;
}

// The three batches differ only in their kind. The returned task can be dropped: a QCoro coroutine
// starts at once and runs on without it.
void LocalMusicSectionModel::batchAddToQueue() { _runBatch(QPointer(this), TrackSelectionBatch::queue); }
void LocalMusicSectionModel::batchAddToPlaylist() { _runBatch(QPointer(this), TrackSelectionBatch::playlist); }
void LocalMusicSectionModel::batchAddToFavorites() { _runBatch(QPointer(this), TrackSelectionBatch::favorites); }

QCoro::Task<void> LocalMusicSectionModel::_runBatch(QPointer<LocalMusicSectionModel> self, TrackSelectionBatch kind) {
    if (!self) co_return;
    // Copied before waiting, so a new search or state change meanwhile alters neither the batch
    // nor the total in the message.
    const QList<Track> tracks = self->_selectedTracks();
    auto task = runTrackSelectionBatch(self->_workflow, kind, tracks);
    const std::optional<TrackBatchResult> outcome = co_await task;
    // A dismissed playlist sheet adds nothing and keeps the selection.
    if (!outcome) co_return;
    const TrackBatchResult result = *outcome;
    // The model may have been destroyed during the wait, so the pointer is tested again before the
    // message and the end of the selection.
    if (!self) co_return;
    emit self->messageRequested(trackBatchResultMessage(result, int(tracks.size())), QStringLiteral("info"), 4000);
    self->exitSelection();
}

void LocalMusicSectionModel::batchUploadToNas() {
    // Must be read before exitSelection(), which empties the set.
    const QList<Track> tracks = _selectedTracks();
    exitSelection();
    if (!tracks.isEmpty())
        _uploadBatch(QPointer(this), tracks, QStringLiteral("localMusic.uploadSelectedStart"),
                     QStringLiteral("localMusic.uploadSelectedDone"), true);
}

// ---- scans and folders -------------------------------------------------------------

void LocalMusicSectionModel::runMainScan() {
    if (hasFolders())
        finishLogged(kLocalMusicSectionModelModule, _controller()->scan());
    else
        finishLogged(kLocalMusicSectionModelModule, _controller()->scanAll());
}

void LocalMusicSectionModel::scanFolders() { finishLogged(kLocalMusicSectionModelModule, _controller()->scan()); }
void LocalMusicSectionModel::scanWholeDevice() { finishLogged(kLocalMusicSectionModelModule, _controller()->scanAll()); }

void LocalMusicSectionModel::addFolder() { _addFolder(QPointer(this)); }

QCoro::Task<void> LocalMusicSectionModel::_addFolder(QPointer<LocalMusicSectionModel> self) {
    if (!self) co_return;
    auto controller = self->_controller();
    auto pick = controller->pickDirectory();
    const std::optional<QString> chosen = co_await std::move(pick);
    // No value means that no folder was chosen; this ends without a message.
    if (!chosen) co_return;
    // The task is dropped by addFolder(), so nobody further up would see an exception. It is
    // logged in any case and shown only if the model still exists; the held controller lets the
    // adding finish without it.
    try {
        auto add = controller->addDirectory(*chosen);
        co_await std::move(add);
    } catch (const std::exception &e) {
        DiagLog::warn(kLocalMusicSectionModelModule, QStringLiteral("fallback_after_error"), {}, DiagError(e));
        if (self) emit self->messageRequested(QString::fromUtf8(e.what()), QStringLiteral("error"), 4000);
    }
}

void LocalMusicSectionModel::removeFolder(const QString &path) {
    // The lambda captures nothing on purpose. It is gone once removeFolder() returns, while the
    // coroutine may still be waiting, and captures would then dangle. Parameters are copied into
    // the coroutine's own frame and stay valid.
    auto task = [](QPointer<LocalMusicSectionModel> self, std::shared_ptr<LocalMusicController> controller,
                   QString path) -> QCoro::Task<void> {
        try {
            auto remove = controller->removeDirectory(path);
            co_await std::move(remove);
        } catch (const std::exception &e) {
            DiagLog::warn(kLocalMusicSectionModelModule, QStringLiteral("fallback_after_error"), {}, DiagError(e));
            if (self) emit self->messageRequested(QString::fromUtf8(e.what()), QStringLiteral("error"), 4000);
        }
    };
    task(QPointer(this), _controller(), path);
}

void LocalMusicSectionModel::clearSummary() { _controller()->clearScanSummary(); }

void LocalMusicSectionModel::chooseFilter(int value) {
    // Has to come before the test for negative values: customChoice is itself negative (-999) and
    // would be dropped there.
    if (value == customChoice) {
        emit customDurationRequested(customDialogInitialText());
        return;
    }
    if (value < 0) return;
    // Stored before the rescan, because the folder scan in _rescan() is started without the value.
    _controller()->setMinDurationSeconds(value);
    _rescan(QPointer(this), value);
}

QString LocalMusicSectionModel::customDialogInitialText() const {
    const int minimum = minDurationSeconds();
    // With no minimum set the dialog proposes 30 instead of 0.
    return minimum <= 0 ? QStringLiteral("30") : QString::number(minimum);
}

bool LocalMusicSectionModel::applyCustomMinimum(const QString &text) {
    bool ok = false;
    // toInt() fails on empty text, on "12.5" and on numbers too large for an int, and ok turns
    // false. " 45 " gives 45, and 0 is accepted and switches the minimum off.
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 0) return false;
    _controller()->setMinDurationSeconds(value);
    _rescan(QPointer(this), value);
    return true;
}

// Scans the configured folders if there are any, otherwise the whole device. Only the device scan
// is handed the seconds.
QCoro::Task<void> LocalMusicSectionModel::_rescan(QPointer<LocalMusicSectionModel> self, int seconds) {
    if (!self) co_return;
    auto controller = self->_controller();
    if (!controller->state().directories.isEmpty()) {
        auto scan = controller->scan();
        co_await std::move(scan);
    } else {
        auto scan = controller->scanAll(seconds);
        co_await std::move(scan);
    }
}

// ---- playback and menu --------------------------------------------------------------

void LocalMusicSectionModel::playAll() {
    // With no rows there is no track at index 0 to start from.
    if (_rows.tracks().isEmpty()) return;
    finishLogged(kLocalMusicSectionModelModule, _workflow->playTracks(_rows.tracks(), 0));
}

// The index counts the rows as filtered and sorted now. The whole visible list goes to the
// workflow along with it, not just the one track.
void LocalMusicSectionModel::playRow(int index) {
    if (index < 0 || index >= _rows.tracks().size()) return;
    finishLogged(kLocalMusicSectionModelModule, _workflow->playTracks(_rows.tracks(), index));
}

namespace {

// The menu entries that would name the file (its "local:" id and path) to
// the server: editing the server's metadata, the speaker push (the speaker
// asks the server for the track) and hiding it from the server's library.
// They are shown disabled and do nothing. Favourites and playlists stay
// usable: the collections keep local files on this device and never send
// them.
bool namesTheFileToTheServer(const QString &action) {
    // Action names are compared exactly. menuEntries() and triggerMenuAction() both use this list,
    // so what is shown disabled and what is refused stay the same.
    static const QStringList serverOnly{QStringLiteral("hideFromLibrary"), QStringLiteral("editMetadata"),
                                        QStringLiteral("pushToXiaoAi")};
    return serverOnly.contains(action);
}

}  // namespace

QVariantList LocalMusicSectionModel::menuEntries(const QString &trackId) const {
    const std::optional<Track> track = _shown(trackId);
    if (!track) return {};
    TrackMenuOptions options;
    auto collections = ProviderContainer::instance().read(collectionsControllerProvider);
    // Without a collections controller the track counts as no favourite.
    options.isFavorite = collections && collections->isFavoriteTrack(trackId);
    options.showOfflineButton = true;  // a file on this computer is not downloaded
    options.canUploadToNas = true;
    QVariantList entries = trackMenuEntryMaps(*track, options);
    for (QVariant &entry : entries) {
        QVariantMap map = entry.toMap();
        if (namesTheFileToTheServer(map.value(QStringLiteral("action")).toString())) {
            map.insert(QStringLiteral("enabled"), false);
            // toMap() returned a copy, so the changed map has to be written back into the list.
            entry = map;
        }
    }
    return entries;
}

void LocalMusicSectionModel::triggerMenuAction(const QString &trackId, const QString &actionName) {
    const std::optional<Track> found = _shown(trackId);
    if (!found) return;
    const Track &track = *found;
    // Handled before the name lookup, because uploads run through the local music controller and
    // not through the shared menu actions.
    if (actionName == QLatin1String("uploadToNas")) {
        uploadOne(trackId);
        return;
    }
    // Refused here too, so the action does nothing even if the view sends its name despite the
    // disabled entry.
    if (namesTheFileToTheServer(actionName)) return;
    const std::optional<TrackMenuAction> action = trackMenuActionNamed(actionName);
    // A name the shared menu does not know is ignored.
    if (!action) return;
    TrackMenuHooks hooks;
    // The row is looked up by id when the action runs, not when the menu opens, since a sync may
    // have moved it in between. If it is no longer shown, nothing plays.
    hooks.playNow = [this, trackId] {
        for (int i = 0; i < _rows.tracks().size(); ++i)
            if (_rows.tracks().at(i).id == trackId) playRow(i);
    };
    // Downloads and server-only actions mean nothing for a file on this computer.
    hooks.fileOnThisComputer = true;
    runTrackMenuAction(*_workflow, track, *action, hooks);
}

// ---- uploads and scraping -----------------------------------------------------------

void LocalMusicSectionModel::uploadOne(const QString &trackId) {
    if (auto track = _shown(trackId)) _uploadOne(QPointer(this), *track);
}

// The track is taken by value because the coroutine outlives the local copy in uploadOne().
QCoro::Task<void> LocalMusicSectionModel::_uploadOne(QPointer<LocalMusicSectionModel> self, Track track) {
    if (!self) co_return;
    emit self->messageRequested(AppLocalizations::of().text(QStringLiteral("localMusic.uploadingOne"), {{QStringLiteral("title"), track.title}}), QStringLiteral("info"), 1000);
    auto controller = self->_controller();
    auto upload = controller->uploadTrack(track);
    const bool uploaded = co_await std::move(upload);
    if (!self) co_return;
    if (uploaded) {
        emit self->messageRequested(AppLocalizations::of().text(QStringLiteral("localMusic.uploadedOne"), {{QStringLiteral("title"), track.title}}),
                                    QStringLiteral("success"), 4000);
    } else {
        // The controller's own error text is preferred; the general text stands in when it left
        // none.
        emit self->messageRequested(controller->state().errorMessage.value_or(AppLocalizations::of().text(QStringLiteral("localMusic.uploadFailed"))),
                                    QStringLiteral("error"), 4000);
    }
}

// Only visible rows are considered, so an active search narrows an upload of everything. A track
// without a path cannot be looked up among the uploaded ones and stays a candidate.
QList<Track> LocalMusicSectionModel::_uploadCandidates() const {
    const auto uploaded = _controller()->state().uploadedFilePaths;
    QList<Track> list;
    for (const Track &track : _rows.tracks())
        if (!track.path || !uploaded.contains(*track.path)) list << track;
    return list;
}

// The same selection for scraping: visible rows whose path has no scraped metadata yet, and rows
// without a path.
QList<Track> LocalMusicSectionModel::_scrapeCandidates() const {
    const auto scraped = _controller()->state().scrapedMetadataByPath;
    QList<Track> list;
    for (const Track &track : _rows.tracks())
        if (!track.path || !scraped.contains(*track.path)) list << track;
    return list;
}

void LocalMusicSectionModel::requestUploadAll() {
    // The list is kept here while the view asks, so startUploadAll() handles the very tracks
    // counted in the question, even if the rows change meanwhile. A scrape request uses the same
    // field, so a later request replaces an earlier one.
    _pendingBatch = _uploadCandidates();
    if (_pendingBatch.isEmpty()) {
        emit messageRequested(AppLocalizations::of().text(QStringLiteral("localMusic.allUploaded")), QStringLiteral("info"), 4000);
        return;
    }
    const AppLocalizations &l10n = AppLocalizations::of();
    // The first argument tells the view which question this is, and so which start function to
    // call once it is accepted.
    emit confirmRequested(QStringLiteral("upload"), l10n.text(QStringLiteral("localMusic.uploadAllTitle")),
                          l10n.text(QStringLiteral("localMusic.uploadAllMessage"),
                                    {{QStringLiteral("count"), int(_pendingBatch.size())}}),
                          l10n.text(QStringLiteral("localMusic.uploadAllAccept")));
}

void LocalMusicSectionModel::startUploadAll() {
    // Takes the list and empties the field in one step, so a second call without a new request
    // finds nothing and does nothing.
    const QList<Track> tracks = std::exchange(_pendingBatch, {});
    if (!tracks.isEmpty())
        _uploadBatch(QPointer(this), tracks, QStringLiteral("localMusic.uploadAllStart"),
                     QStringLiteral("localMusic.uploadAllDone"), false);
}

// Uploads `tracks` one after the other, with the keys of the two texts for
// the start ({count}: how many) and the end ({done} of {total} uploaded).
// `queued`: both wait behind the messages already shown (a batch summary
// that has just appeared stays its time).
QCoro::Task<void> LocalMusicSectionModel::_uploadBatch(QPointer<LocalMusicSectionModel> self, QList<Track> tracks,
                                                       QString startKey, QString doneKey, bool queued) {
    if (!self) co_return;
    const int total = int(tracks.size());
    // Signals are member functions, so one pointer picks the channel for both texts, and the end
    // message cannot overtake the start by taking the other one.
    const auto message = queued ? &LocalMusicSectionModel::messageQueued : &LocalMusicSectionModel::messageRequested;
    emit(self->*message)(AppLocalizations::of().text(startKey, {{QStringLiteral("count"), total}}), QStringLiteral("info"), 2000);
    auto controller = self->_controller();
    auto upload = controller->uploadTracks(tracks);
    const int succeeded = co_await std::move(upload);
    if (!self) co_return;
    // One success is enough for the success tone: 3 of 5 is a success, 0 of 5 an error. The
    // numbers in the text show what is missing.
    emit(self->*message)(
        AppLocalizations::of().text(doneKey, {{QStringLiteral("done"), succeeded}, {QStringLiteral("total"), total}}),
                                succeeded > 0 ? QStringLiteral("success") : QStringLiteral("error"), 4000);
}

void LocalMusicSectionModel::requestBatchScrape() {
    // Overwrites a pending upload list as well; only the latest request can be started.
    _pendingBatch = _scrapeCandidates();
    if (_pendingBatch.isEmpty()) {
        emit messageRequested(AppLocalizations::of().text(QStringLiteral("localMusic.allScraped")), QStringLiteral("info"), 4000);
        return;
    }
    const AppLocalizations &l10n = AppLocalizations::of();
    emit confirmRequested(QStringLiteral("scrape"), l10n.text(QStringLiteral("localMusic.scrapeAllTitle")),
                          l10n.text(QStringLiteral("localMusic.scrapeAllMessage"),
                                    {{QStringLiteral("count"), int(_pendingBatch.size())}}),
                          l10n.text(QStringLiteral("localMusic.scrapeAllAccept")));
}

void LocalMusicSectionModel::startBatchScrape() {
    // Emptied as it is taken, as in startUploadAll(), so one confirmation starts at most one run.
    const QList<Track> tracks = std::exchange(_pendingBatch, {});
    if (!tracks.isEmpty()) _scrapeAll(QPointer(this), tracks);
}

// Runs like _uploadBatch(), but its messages are always shown directly and the scrape service is
// fetched from its provider for each run.
QCoro::Task<void> LocalMusicSectionModel::_scrapeAll(QPointer<LocalMusicSectionModel> self, QList<Track> tracks) {
    if (!self) co_return;
    const int total = int(tracks.size());
    emit self->messageRequested(AppLocalizations::of().text(QStringLiteral("localMusic.scrapeAllStart"), {{QStringLiteral("count"), total}}),
                                QStringLiteral("info"), 2000);
    auto controller = self->_controller();
    auto api = ProviderContainer::instance().read(scrapeApiProvider);
    auto scrape = controller->batchAutoScrapeTracks(tracks, api);
    const int matched = co_await std::move(scrape);
    if (!self) co_return;
    // No match at all gives a warning and not an error as for uploads; one match out of many
    // already counts as success.
    emit self->messageRequested(AppLocalizations::of().text(QStringLiteral("localMusic.scrapeAllDone"),
                                                            {{QStringLiteral("done"), matched}, {QStringLiteral("total"), total}}),
                                matched > 0 ? QStringLiteral("success") : QStringLiteral("warning"), 4000);
}

}  // namespace moravine
