/*
 * Holds the state behind the folder browser: the open library, mount and path, the level loaded
 * for them, the ticked tracks and whether the bars are hidden. Navigation ends either in _select,
 * which clears the old level and starts a browse, or in backToLibraries, which drops the
 * selection. A browse carries a copy of the selection and a generation number, and its reply is
 * applied only while both still match. The getters build their lists from this state when read,
 * and the signals tell the view to read again. The claim on the back action is shared with the
 * audiobook page, so the mode is checked before claiming it.
 */
#include "features/folders/presentation/folders_page_controller.h"

#include "l10n/failure_text.h"

#include "core/artwork/artwork_image_provider.h"
#include "core/config/server_config.h"
#include "core/config/server_config_controller.h"
#include "core/diagnostics/logged_task.h"
#include "core/network/api_error.h"
#include "core/network/http_origin.h"
#include "core/network/media_access_token.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/collections/application/collections_controller.h"
#include "core/routing/folders_back_requests.h"
#include "library/data/tracks_api.h"
#include "library/presentation/library_presentation.h"
#include "library/presentation/library_track_actions.h"
#include "library/presentation/library_view_settings.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "l10n/app_localizations.h"

#include <cmath>

#include <QUrlQuery>

#include <algorithm>

namespace moravine {

namespace {

const QString kFoldersPageControllerModule = QStringLiteral("folders");

// In the user's words: offline (and what still plays), a folder that is
// gone, a server without folder browsing.
QString foldersPageControllerErrorTextOf(std::exception_ptr failure) { return FailureText::of(failure, FailureText::Subject::item); }

}  // namespace

FoldersPageController::FoldersPageController(QObject *parent)
    : QObject(parent), _workflow(pageTrackWorkflow(this)) {

    FoldersBackRequests &back = FoldersBackRequests::instance();
    // A new page has no library open, so in music mode it starts without a claim. In another mode
    // the shared value is left as it is.
    if (_musicMode()) back.setCanHandleBack(false);
    connect(&back, &FoldersBackRequests::requestsChanged, this, &FoldersPageController::_onBackRequest);
    connect(&back, &FoldersBackRequests::rootRequested, this, &FoldersPageController::_onRootRequest);

    ProviderContainer &container = ProviderContainer::instance();
    _autoHideSubscription = container.listen<bool>(
        autoHideLibraryChromeProvider,
        [this](const std::shared_ptr<bool> &value) {
            _autoHide = value && *value;
            // Switching auto-hide off has to bring hidden bars back here, because handleScroll
            // returns at once while it is off and could not show them again.
            if (!_autoHide && _chromeHidden) {
                _chromeHidden = false;
                emit chromeChanged();
            }
        },
        true);
    _librariesSubscription = container.listen<TracksAsyncValue<QList<LibrarySummary>>>(
        librariesProvider,
        [this](const std::shared_ptr<TracksAsyncValue<QList<LibrarySummary>>> &value) {
            // The provider can hand over a different value object, so the connection to the
            // previous one is cut before the new one is stored. Otherwise signals from the old
            // object would still reach the page.
            QObject::disconnect(_librariesConnection);
            _libraries = value;
            if (_libraries)
                _librariesConnection = connect(_libraries.get(), &TracksAsyncNotifier::changed, this,
                                               &FoldersPageController::librariesChanged);
            emit librariesChanged();
        },
        true);
    // Each track row carries its favorite mark, so a change of the collections makes the view read
    // the rows again.
    _favoritesSubscription = container.listen<CollectionsController>(
        collectionsControllerProvider,
        [this](const std::shared_ptr<CollectionsController> &) { emit tracksChanged(); }, false);
    // The pages live on across mode switches: back in music mode, the claim
    // is this page's again (the audiobook page held it meanwhile).
    _modeSubscription = container.listen<PlayerMode>(
        effectivePlayerModeProvider, [this](const std::shared_ptr<PlayerMode> &) { _publishCanHandleBack(); }, false);
    _loadViewSettings();
}

FoldersPageController::~FoldersPageController() {
    QObject::disconnect(_librariesConnection);
    // Only a claim this page made is withdrawn (the audiobook folder page
    // owns the value in audiobook mode).
    if (_holdsBack) FoldersBackRequests::instance().setCanHandleBack(false);
}

bool FoldersPageController::_musicMode() const {
    auto mode = ProviderContainer::instance().read(effectivePlayerModeProvider);
    // A mode that is not available counts as music mode.
    return !mode || *mode == PlayerMode::music;
}

QString FoldersPageController::folderArtworkUrl(const QString &baseUrl, const QString &artworkPath, int size) {
    if (artworkPath.isEmpty()) return {};
    QString base = baseUrl.trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    if (base.isEmpty()) return {};
    const QUrl baseParsed(base, QUrl::StrictMode);
    // The path is meant to be server-relative, but it is the server's text:
    // whatever it holds ("//other.host/x", "@evil", a full address), the
    // result must still be the server's own address before the token goes in.
    const QUrl url(base + artworkPath, QUrl::StrictMode);
    if (!url.isValid() || !baseParsed.isValid() || !isSameHttpOrigin(url, baseParsed) || !url.userInfo().isEmpty())
        return {};
    QUrlQuery query(url);
    // Replaces a size the server's path may already hold and keeps the other parameters:
    // "/a?size=512&v=2" asked for at 128 ends in "?v=2&size=128".
    query.removeAllQueryItems(QStringLiteral("size"));
    query.addQueryItem(QStringLiteral("size"), QString::number(size));
    QUrl sized = url;
    sized.setQuery(query);
    return appendMediaAccessToken(sized).toString(QUrl::FullyEncoded);
}

QString FoldersPageController::baseUrl() const {
    auto config = ProviderContainer::instance().read(serverConfigControllerProvider);
    if (config && config->current()) return config->current()->baseUrl;
    return resolveDefaultServerUrl();
}

QVariantList FoldersPageController::folders() const {
    QVariantList list;
    if (!_page) return list;
    const QString base = baseUrl();
    for (const QString &name : _page->directories) {
        // A folder without artwork yields an empty path here, which folderArtworkUrl turns into an
        // empty address.
        const QString artwork = _page->directoryArtwork.value(name);
        list.append(QVariantMap{{QStringLiteral("name"), name},
                                {QStringLiteral("artwork"), folderArtworkUrl(base, artwork, 128)},
                                {QStringLiteral("artworkLarge"), folderArtworkUrl(base, artwork, 256)}});
    }
    return list;
}

QVariantList FoldersPageController::mounts() const {
    QVariantList list;
    if (!_page) return list;
    for (const FolderMount &mount : _page->mounts)
        list.append(QVariantMap{{QStringLiteral("id"), mount.id},
                                {QStringLiteral("name"), mount.name},
                                {QStringLiteral("path"), mount.path}});
    return list;
}

QList<FolderBreadcrumb> FoldersPageController::_crumbs() const {
    if (!_selection || !_page) return {};
    // The library's own crumb comes first, so that the bar always names the
    // library open (the server's crumbs start at the mount); it leads back
    // to the library's first level. A level without crumbs of its own has
    // only that one, on the level's mount.
    if (_page->breadcrumb.isEmpty()) return {FolderBreadcrumb{_selection->libraryName, QString(), _page->mount}};
    QList<FolderBreadcrumb> crumbs{FolderBreadcrumb{_selection->libraryName, QString(), std::nullopt}};
    crumbs.append(_page->breadcrumb);
    return crumbs;
}

QVariantList FoldersPageController::breadcrumb() const {
    QVariantList list;
    const QList<FolderBreadcrumb> crumbs = _crumbs();
    // The last crumb is the level already open, so it is the one that is not enabled. With
    // "Library", "Rock" and "Live" the first two can be tapped; a lone library crumb cannot.
    for (int i = 0; i < crumbs.size(); ++i)
        list.append(QVariantMap{{QStringLiteral("label"), crumbs.at(i).label},
                                {QStringLiteral("enabled"), i + 1 < crumbs.size()}});
    return list;
}

QVariantList FoldersPageController::tracks() const {
    auto collections = ProviderContainer::instance().read(collectionsControllerProvider);
    const AppLocalizations &l10n = AppLocalizations::of();
    QVariantList list;
    for (const Track &track : _tracks) {
        const QVariantMap row = trackRowMap(track, false);  // the detail line and the artwork placeholder
        // Trimming serves only the comparison: a blank title and the literal "Untitled track" are
        // both replaced by the translated text, while other titles keep their spaces.
        const QString trimmed = track.title.trimmed();
        const QString title = trimmed.isEmpty() || trimmed == QLatin1String("Untitled track")
                                  ? l10n.text(QStringLiteral("tracks.untitledTrack"))
                                  : track.title;
        const QString artist = track.artist && !track.artist->trimmed().isEmpty()
                                   ? *track.artist
                                   : l10n.text(QStringLiteral("tracks.unknownArtist"));
        list.append(QVariantMap{
            {QStringLiteral("id"), track.id},
            {QStringLiteral("title"), title},
            {QStringLiteral("artist"), artist},
            {QStringLiteral("artistLine"), trackArtistLine(track, false, l10n)},
            {QStringLiteral("duration"), formatTrackDuration(track.durationSeconds)},
            {QStringLiteral("detailLine"), row.value(QStringLiteral("detailLine"))},
            {QStringLiteral("placeholderLetter"), row.value(QStringLiteral("placeholderLetter"))},
            {QStringLiteral("placeholderPair"), row.value(QStringLiteral("placeholderPair"))},
            {QStringLiteral("favorite"), collections && collections->isFavoriteTrack(track.id)}});
    }
    return list;
}

QString FoldersPageController::countText() const {
    const AppLocalizations &l10n = AppLocalizations::of();
    // While tracks are being selected, the number ticked takes the place of the level's own
    // counts.
    if (_selectionMode)
        return l10n.text(QStringLiteral("folders.selectedCount"), {{QStringLiteral("count"), int(_selected.size())}});
    const QString tracks = l10n.text(QStringLiteral("folders.trackCount"), {{QStringLiteral("count"), int(_tracks.size())}});
    if (!_page || _page->directories.isEmpty()) return tracks;
    // Above sub-folders the count names both, so that "0 tracks" is never
    // all it says over a page of folders.
    const QString folders =
        l10n.text(QStringLiteral("folders.folderCount"), {{QStringLiteral("count"), int(_page->directories.size())}});
    return l10n.text(QStringLiteral("folders.folderAndTrackCount"),
                     {{QStringLiteral("folders"), folders}, {QStringLiteral("tracks"), tracks}});
}

QString FoldersPageController::librariesStatus() const {
    // Loading is tested before the error, so a value that reports both reads as "loading". A value
    // not yet received counts as loading too.
    if (!_libraries || _libraries->isLoading()) return QStringLiteral("loading");
    return _libraries->hasError() ? QStringLiteral("error") : QStringLiteral("data");
}

QString FoldersPageController::librariesError() const {
    if (!_libraries || !_libraries->hasError()) return {};
    return foldersPageControllerErrorTextOf(_libraries->error());
}

QString FoldersPageController::_libraryLine(int tracks, int folders) {
    const AppLocalizations &texts = AppLocalizations::of();
    return texts.text(QStringLiteral("folders.libraryLine"),
                      {{QStringLiteral("tracks"), texts.text(QStringLiteral("folders.libraryTracks"),
                                                             {{QStringLiteral("count"), tracks}})},
                       {QStringLiteral("folders"), texts.text(QStringLiteral("folders.libraryFolders"),
                                                              {{QStringLiteral("count"), folders}})}});
}

QVariantList FoldersPageController::libraries() const {
    QVariantList list;
    if (!_libraries || !_libraries->value()) return list;
    for (const LibrarySummary &library : *_libraries->value()) {
        // Audiobook libraries are left out, so positions in this list need not match positions in
        // the provider's list. Open a library by its id, not by its index.
        if (isAudiobookLibrary(library)) continue;
        list.append(QVariantMap{{QStringLiteral("id"), library.id},
                                {QStringLiteral("name"), library.name},
                                {QStringLiteral("trackCount"), library.trackCount},
                                {QStringLiteral("line"),
                                 _libraryLine(library.trackCount, int(library.directories.size()))}});
    }
    return list;
}

// ---- navigation -----------------------------------------------------------------

void FoldersPageController::_select(FolderSelection selection) {
    _selection = std::move(selection);
    // The old level is cleared before the new one is requested. Until the reply arrives, tapTrack
    // and openBreadcrumb find nothing to act on, so a late tap cannot use rows from the previous
    // folder.
    _page.reset();
    _errorText.clear();
    _tracks.clear();
    _clearSelectionSet();
    emit stateChanged();
    emit tracksChanged();
    // Has to follow the change of _selection, since the claim is worked out from it.
    _publishCanHandleBack();
    _browse();
}

void FoldersPageController::openLibrary(const QString &libraryId, const QString &libraryName) {
    // With neither a mount nor a path this asks for the library's first level. The reply's level
    // then tells whether that is a choice of mounts or a folder.
    _select(FolderSelection{libraryId, libraryName, std::nullopt, QString()});
}

void FoldersPageController::openMount(int mountId) {
    if (!_selection) return;
    _select(FolderSelection{_selection->libraryId, _selection->libraryName, mountId, QString()});
}

void FoldersPageController::openBreadcrumb(int index) {
    // The crumbs are built from the loaded page, so no crumb can be followed while a new level is
    // still loading.
    if (!_selection || !_page) return;
    const QList<FolderBreadcrumb> crumbs = _crumbs();
    if (index < 0 || index >= crumbs.size()) return;
    const FolderBreadcrumb crumb = crumbs.at(index);
    _select(FolderSelection{_selection->libraryId, _selection->libraryName, crumb.mount, crumb.path});
}

void FoldersPageController::enterFolder(const QString &name) {
    if (!_selection) return;
    // Builds the path from the selection, without a leading slash: "Rock" opened at the root gives
    // "Rock", and "Live" inside it gives "Rock/Live".
    const QString path = _selection->path.isEmpty() ? name : _selection->path + QLatin1Char('/') + name;
    _select(FolderSelection{_selection->libraryId, _selection->libraryName, _selection->mount, path});
}

// Goes up one step at a time. From "Rock/Live" it opens "Rock", then the mount's root with an
// empty path, then the library without a mount, and at last the list of libraries. If no mount was
// selected, the step that drops it falls away.
void FoldersPageController::handleBack() {
    if (!_selection) return;
    if (!_selection->path.isEmpty()) {
        const qsizetype slash = _selection->path.lastIndexOf(QLatin1Char('/'));
        const QString parent = slash < 0 ? QString() : _selection->path.left(slash);
        _select(FolderSelection{_selection->libraryId, _selection->libraryName, _selection->mount, parent});
    } else if (_selection->mount) {
        _select(FolderSelection{_selection->libraryId, _selection->libraryName, std::nullopt, QString()});
    } else {
        backToLibraries();
    }
}

void FoldersPageController::backToLibraries() {
    _selection.reset();
    _page.reset();
    _errorText.clear();
    _tracks.clear();
    // Reset here because the abandoned browse returns early, before the line that would clear it.
    _loading = false;
    ++_generation;  // a browse still running belongs to a level no longer shown
    _clearSelectionSet();
    emit stateChanged();
    emit tracksChanged();
    _publishCanHandleBack();
}

void FoldersPageController::refreshCurrent() {
    // The loaded level stays in place during a refresh, since _browse clears only the error text.
    if (_selection) _browse();
}

void FoldersPageController::refreshLibraries() { ProviderContainer::instance().invalidate(librariesProvider); }

void FoldersPageController::_publishCanHandleBack() {
    if (!_musicMode()) return;
    // Remembered so that the destructor withdraws a claim only if this page made one.
    _holdsBack = _selection.has_value();
    FoldersBackRequests::instance().setCanHandleBack(_holdsBack);
}

void FoldersPageController::_onBackRequest() {
    // The request arrives through a shared object, so this page answers only in music mode and
    // with a library open.
    if (_selection && _musicMode()) handleBack();
}

void FoldersPageController::_onRootRequest() {
    // An error text left on the page is also a reason to reset. With no library open and no error
    // there is nothing to clear, and no signals are sent.
    if (_musicMode() && (_selection || !_errorText.isEmpty())) backToLibraries();
}

void FoldersPageController::_browse() {
    if (!_selection) return;
    _loading = true;
    _errorText.clear();
    emit stateChanged();
    // Raising the generation makes every browse still running outdated, including one for the same
    // folder. A QCoro task starts at once and keeps running when its handle is dropped, so
    // ignoring the result here does not cancel the load.
    auto task = _browseTask(QPointer<FoldersPageController>(this), *_selection, ++_generation);
    Q_UNUSED(task);
}

// Static, with a guarded pointer to the page, because the page can be destroyed while the load is
// awaited. The selection is the task's own copy, to be compared with the page's current one
// afterwards.
QCoro::Task<void> FoldersPageController::_browseTask(QPointer<FoldersPageController> self, FolderSelection selection,
                                                     quint64 generation) {
    ProviderContainer &container = ProviderContainer::instance();
    std::optional<FolderLevel> level;
    std::exception_ptr failure;
    try {
        // The providers are read inside the try block, so a failure to obtain either API also ends
        // as the page's error text.
        auto load = loadFolderLevel(container.read(foldersApiProvider), container.read(tracksApiProvider), selection);
        level = co_await std::move(load);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the reply for what is open now is shown: the listener may have
    // moved on (or refreshed) while this one was on its way.
    if (!self || self->_generation != generation || self->_selection != selection) co_return;
    if (level) {
        self->_page = std::move(level->page);
        self->_tracks = std::move(level->tracks);
    } else {
        // The page and tracks are left as they are. After _select that means an empty level with
        // the error; after a failed refresh the previous level stays beside it.
        self->_errorText = foldersPageControllerErrorTextOf(failure);
    }
    self->_loading = false;
    emit self->stateChanged();
    emit self->tracksChanged();
    emit self->selectionChanged();  // the count shown follows the new track list
}

// ---- tracks -----------------------------------------------------------------------

void FoldersPageController::tapTrack(int index) {
    if (index < 0 || index >= _tracks.size()) return;
    const Track tapped = _tracks.at(index);
    if (_selectionMode) {
        toggleSelection(tapped.id);
        return;
    }
    // Starts at the first row that has the tapped track's id. For rows A, B, A, a tap on index 2
    // gives start 0.
    int start = index;
    for (int i = 0; i < _tracks.size(); ++i)
        if (_tracks.at(i).id == tapped.id) {
            start = i;
            break;
        }
    // The whole level is passed on, not just the tapped track, with the start as a position in it.
    finishLogged(kFoldersPageControllerModule, _workflow->playTracks(_tracks, start));
}

void FoldersPageController::_clearSelectionSet() {
    _selectionMode = false;
    _selected.clear();
    emit selectionChanged();  // also the count, which follows the track list
}

void FoldersPageController::enterSelection(const QString &trackId) {
    _selectionMode = true;
    // Keeps each id in the selection once. toggleSelection relies on this, because removeOne takes
    // out a single entry.
    if (!_selected.contains(trackId)) _selected.append(trackId);
    emit selectionChanged();
}

void FoldersPageController::toggleSelection(const QString &trackId) {
    // Taking out the last ticked track also ends selection mode. Adding one does not switch the
    // mode on; enterSelection does that.
    if (!_selected.removeOne(trackId)) _selected.append(trackId);
    else if (_selected.isEmpty()) _selectionMode = false;
    emit selectionChanged();
}

void FoldersPageController::selectAll() {
    // Rebuilds the selection in the level's order. A track listed twice is added once, so the
    // count can be lower than the number of rows.
    _selected.clear();
    for (const Track &track : _tracks)
        if (!_selected.contains(track.id)) _selected.append(track.id);
    emit selectionChanged();
}

void FoldersPageController::exitSelection() { _clearSelectionSet(); }

void FoldersPageController::addSelectedToPlaylist() {
    if (_selected.isEmpty()) return;
    // The level's selected tracks, in the level's order.
    QList<Track> tracks;
    for (const Track &track : std::as_const(_tracks))
        if (_selected.contains(track.id)) tracks.append(track);
    finishLogged(kFoldersPageControllerModule, _addToPlaylistTask(QPointer<FoldersPageController>(this), std::move(tracks)));
}

QCoro::Task<void> FoldersPageController::_addToPlaylistTask(QPointer<FoldersPageController> self,
                                                            QList<Track> tracks) {
    // The page is used before the first suspension, while the caller still holds it. After the
    // await it may be gone, which is why self is tested there. If the picker throws, the selection
    // stays as it was.
    auto task = self->_workflow->showPlaylistPickerForTracks(std::move(tracks));
    co_await task;
    // A playlist filled or the sheet dismissed: either way the selection ends.
    if (self) self->_clearSelectionSet();
}

// ---- view preferences -----------------------------------------------------------

void FoldersPageController::_loadViewSettings() {
    loadLibraryViewSettings(viewStyleKey, gridSizeKey, minGridSize, maxGridSize, _viewStyle, _gridSize);
}

void FoldersPageController::setViewStyle(const QString &style) {
    // The view is told only when the helper reports a change.
    if (changeLibraryViewStyle(viewStyleKey, style, _viewStyle)) emit viewChanged();
}

void FoldersPageController::setGridSize(double size) {
    changeLibraryGridSize(gridSizeKey, size, minGridSize, maxGridSize, _gridSize);
    emit viewChanged();
}

// ---- track actions --------------------------------------------------------------

QString FoldersPageController::artworkSource(const QString &trackId, double logicalSize, double devicePixelRatio) const {
    // The same pixel size goes into the server address and the image source, so the picture
    // requested matches the one the view asks for.
    const int pixels = artworkPixelSize(logicalSize, devicePixelRatio);
    const QString base = baseUrl();
    if (base.isEmpty()) return {};
    return ArtworkImages().source(trackArtworkUrl(base, trackId, pixels), trackId, pixels);
}

QVariantList FoldersPageController::menuEntries(const QString &trackId) const {
    const Track *track = nullptr;
    for (const Track &t : _tracks)
        if (t.id == trackId) track = &t;
    // An id that is not in the level, for example after the folder was changed, gives an empty
    // menu.
    if (!track) return {};
    TrackMenuOptions options;
    auto collections = ProviderContainer::instance().read(collectionsControllerProvider);
    options.isFavorite = collections && collections->isFavoriteTrack(trackId);
    return trackMenuEntryMaps(*track, options);
}

void FoldersPageController::triggerMenuAction(const QString &trackId, const QString &actionName) {
    // Holds a copy of the track, not a pointer into _tracks. An id that is not found leaves it
    // empty, and the call below is still made with that.
    std::optional<Track> found;
    for (const Track &t : _tracks)
        if (t.id == trackId) found = t;
    // Editing opens the library's track editor on the page.
    runPageTrackMenuAction(this, *_workflow, found, actionName);
}

void FoldersPageController::handleScroll(double position, double delta, bool userDrag) {
    if (!_autoHide) return;
    // A steady clock does not jump when the system time is changed, so the lock below lasts as
    // long as intended.
    const auto now = std::chrono::steady_clock::now();
    // Reaching the top shows the bars whatever the lock, the drag flag or the distance say; the
    // tests further down would otherwise keep them hidden there.
    if (position <= 0) {
        _scrollTravel = 0;
        if (_chromeHidden) {
            _chromeHidden = false;
            emit chromeChanged();
        }
        return;
    }
    // The bars' own move shifts the list: a short lock keeps that from
    // counting as a scroll.
    if (now < _chromeLockedUntil || !userDrag || std::abs(delta) < 3) return;
    // Turning round starts the count again, so the travel covers one direction only: at 20, a move
    // of -5 leaves -5, not 15.
    if ((_scrollTravel > 0 && delta < 0) || (_scrollTravel < 0 && delta > 0)) _scrollTravel = 0;
    _scrollTravel += delta;
    // Hiding takes 24 of downward travel and showing takes 36 upward, so small movements do not
    // flip the bars. Moves of 10, 10 and 10 add up to 30 and hide them on the third. At most one
    // of the two flags is true, as they need opposite states of _chromeHidden.
    const bool hide = !_chromeHidden && _scrollTravel >= 24;
    const bool show = _chromeHidden && _scrollTravel <= -36;
    if (!hide && !show) return;
    // One assignment serves both cases, since hide is false whenever the bars are to be shown.
    _chromeHidden = hide;
    _scrollTravel = 0;
    _chromeLockedUntil = now + std::chrono::milliseconds(220);
    emit chromeChanged();
}

QVariantMap FoldersPageController::metadataFields(const QString &trackId) const {
    for (const Track &t : _tracks)
        if (t.id == trackId) return trackMetadataFields(t);
    // An unknown id gives an empty map.
    return {};
}

void FoldersPageController::saveMetadata(const QString &trackId, const QString &title, const QString &artist,
                                         const QString &album, const QString &genres) {
    for (const Track &t : std::as_const(_tracks))
        if (t.id == trackId) {
            // Saves through the first row with this id and returns, so a track listed twice is
            // sent once. An id no longer in the level does nothing.
            runTrackStep(_workflow->saveMetadata(t, title, artist, album, genres));
            return;
        }
}

}  // namespace moravine
