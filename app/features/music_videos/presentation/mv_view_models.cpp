/*
 * Backs the music-video views with models that turn provider and server data into plain maps and
 * lists. Each model keeps a small snapshot of its own, filled by provider callbacks or by a
 * coroutine, and emits a change signal so the view reads it again. Filter and library choices live
 * in shared providers: a toggle or selection writes there and comes back to the library model
 * through its listeners. Server work runs in coroutines that hold the model through a QPointer and
 * test it before touching the model again after a wait, since the view may have closed meanwhile.
 */
#include "features/music_videos/presentation/mv_view_models.h"

#include "core/diagnostics/logged_task.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/casting/application/cast_failure_text.h"
#include "features/casting/application/cast_controller.h"
#include "features/music_videos/application/music_video_providers.h"
#include "features/music_videos/data/music_videos_api.h"
#include "features/music_videos/presentation/mv_handoff.h"
#include "l10n/catalog_text.h"
#include "library/application/current_library_controller.h"
#include "library/data/libraries_api.h"
#include "l10n/failure_text.h"

#include <QHash>

#include <vector>

namespace moravine {

namespace {

// Passed to finishLogged with the tasks that are started here and not awaited.
const QString kMvViewModelsModule = QStringLiteral("mv");

ProviderContainer &container() { return ProviderContainer::instance(); }

// The models find their view through their QObject parent. The result is null when there is no
// parent or the parent is not a QQuickItem, so callers that need a view test for it.
QQuickItem *viewOf(const QObject *model) { return qobject_cast<QQuickItem *>(model->parent()); }

// The server address is read once per list, so all cards of one list are built on the same base.
QVariantList cardsOf(const QList<MusicVideo> &videos) {
    const QString base = mvServerBaseUrl();
    QVariantList cards;
    for (const MusicVideo &video : videos) cards.append(mvCardData(video, base));
    return cards;
}

// Returns the trimmed text, or nothing when only white space is left: "  Blue " gives "Blue", "
// " gives nullopt. Callers use the nullopt to leave a search field out of a query.
std::optional<QString> mvViewModelsNonBlank(const QString &value) {
    const QString t = value.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

QString mvViewModelsErrorTextOf(std::exception_ptr error) { return FailureText::ofAny(error, FailureText::Subject::feature); }

}  // namespace

// ---- filter and mode ---------------------------------------------------------------

void MvLibraryFilterController::toggleKtvOnly() {
    _state.ktvOnly = !_state.ktvOnly;
    emit changed();
}

void MvLibraryFilterController::toggleUnlinkedOnly() {
    _state.unlinkedOnly = !_state.unlinkedOnly;
    emit changed();
}

// Shared filter state: the models here read and toggle this one controller instead of keeping
// flags of their own. keepAlive lets the choice outlast the view that made it, and bindChanges
// passes the controller's signal on to the provider's listeners.
const Provider<MvLibraryFilterController> mvLibraryFilterProvider(
    QStringLiteral("mvLibraryFilterProvider"),
    [](ProviderRef &ref) {
        auto controller = std::make_shared<MvLibraryFilterController>();
        ref.bindChanges(controller.get(), &MvLibraryFilterController::changed);
        return controller;
    },
    ProviderLifetime::keepAlive);

// A mode that cannot be read counts as music mode. The action button's listener applies the same
// rule, so the first value and later ones agree.
bool isMusicMode(ProviderContainer &c) {
    const auto mode = c.read(effectivePlayerModeProvider);
    return !mode || *mode == PlayerMode::music;
}

// ---- library view --------------------------------------------------------------------

MvLibraryViewModel::MvLibraryViewModel(QObject *parent) : QObject(parent) {
    // Three inputs decide what is listed: the filter, the current library and the set of
    // libraries. They all lead to _refresh(), which reads everything anew, so it does not matter
    // which one changed or in what order.
    _filterSub = container().listen<MvLibraryFilterController>(
        mvLibraryFilterProvider, [this](const auto &) { _refresh(); });
    _librarySub = container().listen<CurrentLibraryController>(currentLibraryIdProvider, [this](const auto &) { _refresh(); });
    _librariesSub = container().listen<TracksAsyncValue<QList<LibrarySummary>>>(
        librariesProvider, [this](const auto &) { _refresh(); });
    // Changes inside a controller are also taken straight from its own signal. An extra _refresh()
    // costs little, because _watchList() returns early when the query is the same.
    if (auto current = container().read(currentLibraryIdProvider))
        connect(current.get(), &CurrentLibraryController::changed, this, &MvLibraryViewModel::_refresh);
    if (auto filter = container().read(mvLibraryFilterProvider))
        connect(filter.get(), &MvLibraryFilterController::changed, this, &MvLibraryViewModel::_refresh);
    // Fills the snapshot once at the end, so the model holds the present state before any input
    // changes.
    _refresh();
}

void MvLibraryViewModel::setSearchText(const QString &text) {
    if (text == _searchText) return;
    _searchText = text;
    emit searchTextChanged();
    _refresh();
}

bool MvLibraryViewModel::ktvOnly() const { return container().read(mvLibraryFilterProvider)->state().ktvOnly; }
bool MvLibraryViewModel::unlinkedOnly() const {
    return container().read(mvLibraryFilterProvider)->state().unlinkedOnly;
}

// The first entry is always "all", which stands for no chosen library; the music-video libraries
// follow it.
QVariantList MvLibraryViewModel::libraries() const {
    QVariantList entries{QVariantMap{{QStringLiteral("id"), QStringLiteral("all")},
                                     {QStringLiteral("name"), catalogText("mv.musicVideos")}}};
    for (const LibrarySummary &library : _videoLibraries)
        entries.append(QVariantMap{{QStringLiteral("id"), library.id}, {QStringLiteral("name"), library.name}});
    return entries;
}

// The current library is shared with the rest of the app and may be one without music videos. It
// is then not in _videoLibraries and the picker shows "all", without changing the shared choice.
QString MvLibraryViewModel::pickerValue() const {
    for (const LibrarySummary &library : _videoLibraries)
        if (library.id == _currentLibrary) return library.id;
    return QStringLiteral("all");
}

QString MvLibraryViewModel::pickerLabel() const {
    const QString value = pickerValue();
    // When the value is "all" no library is expected to match, and the general label below is
    // used.
    for (const LibrarySummary &library : _videoLibraries)
        if (library.id == value) return library.name;
    return catalogText("mv.musicVideos");
}

QVariantList MvLibraryViewModel::cards() const { return cardsOf(_videos); }

// Builds the query from the shared filter, the current library and the search text. A library id
// that is not a music-video library becomes nullopt, in line with pickerValue() showing "all";
// blank search text becomes nullopt as well.
MusicVideoQuery MvLibraryViewModel::query() const {
    const auto filter = container().read(mvLibraryFilterProvider)->state();
    const QString trimmedId = _currentLibrary.trimmed();
    const std::optional<QString> libraryId =
        isMusicVideoLibraryId(trimmedId, _videoLibraries) ? std::optional<QString>(trimmedId) : std::nullopt;
    return filter.toQuery(libraryId, mvViewModelsNonBlank(_searchText));
}

// The order matters: query(), called by _watchList(), reads _videoLibraries and _currentLibrary,
// so both must be up to date first. Libraries still loading or failed give an empty list, which
// makes the query run without a library until they arrive.
void MvLibraryViewModel::_refresh() {
    const auto libraries = container().read(librariesProvider);
    _videoLibraries = libraries && libraries->value() ? musicVideoLibraries(*libraries->value()) : QList<LibrarySummary>{};
    const auto current = container().read(currentLibraryIdProvider);
    _currentLibrary = current ? current->value() : QString();
    _watchList();
    emit changed();
}

// Moves the list subscription to the query now wanted. An equal query keeps the running one, so
// typing a trailing space in the search, which is trimmed away, starts nothing new.
void MvLibraryViewModel::_watchList() {
    const MusicVideoQuery wanted = query();
    if (_watched && *_watched == wanted) return;
    // Set before subscribing, because the callbacks below compare against it to tell whether their
    // list is still the wanted one.
    _watched = wanted;
    const auto onList = [this](const std::shared_ptr<TracksAsyncValue<MusicVideoListPage>> &list) {
        if (!list) return;
        if (list->isLoading()) {
            // _videos is left alone while loading: after a filter toggle, the 12 cards of the old
            // list, say, stay until the new page replaces them. Only a failure empties the list.
            _status = QStringLiteral("loading");
        } else if (list->hasError()) {
            _status = QStringLiteral("error");
            _errorText = mvViewModelsErrorTextOf(list->error());
            _videos.clear();
        } else {
            _status = QStringLiteral("data");
            _videos = list->value() ? list->value()->items : QList<MusicVideo>{};
        }
        emit changed();
    };
    // Assigning the new subscription replaces the one for the previous query.
    _listSub = container().listen<TracksAsyncValue<MusicVideoListPage>>(musicVideoListProvider(wanted), onList, true);
    // The connection holds the list weakly, since a shared pointer kept in a slot of the notifier
    // itself would keep it alive for good. Connections to earlier lists are not cut here, so the
    // test of _watched drops news from a query that is no longer wanted.
    if (auto list = container().read(musicVideoListProvider(wanted)))
        connect(list.get(), &TracksAsyncNotifier::changed, this, [this, weak = std::weak_ptr(list), onList, wanted] {
            if (_watched && *_watched == wanted)
                if (auto alive = weak.lock()) onList(alive);
        });
}

void MvLibraryViewModel::toggleKtvOnly() { container().read(mvLibraryFilterProvider)->toggleKtvOnly(); }
void MvLibraryViewModel::toggleUnlinkedOnly() { container().read(mvLibraryFilterProvider)->toggleUnlinkedOnly(); }

// Stores nothing here. The shared controller announces the change, and _refresh() then updates the
// picker and the list together.
void MvLibraryViewModel::selectLibrary(const QString &id) {
    if (auto current = container().read(currentLibraryIdProvider)) current->select(id);
}

// The index counts in _videos, in the order cards() gives. The whole list goes to the player along
// with the start position; an index outside the list, such as -1, does nothing.
void MvLibraryViewModel::open(int index) {
    if (index < 0 || index >= _videos.size()) return;
    openMusicVideoPlayer(viewOf(this), index, _videos);
}

QVariantMap MvLibraryViewModel::layoutFor(double width) const {
    const MvGridLayout layout = mvGridLayout(width);
    return {{QStringLiteral("columns"), layout.columns},
            {QStringLiteral("tileWidth"), layout.tileWidth},
            {QStringLiteral("tileHeight"), layout.tileHeight}};
}

// ---- strips --------------------------------------------------------------------------------

void MvStripModel::setKind(const QString &kind) {
    if (kind == _kind) return;
    _kind = kind;
    _watch();
}

void MvStripModel::setText(const QString &text) {
    if (text == _text) return;
    _text = text;
    _watch();
}

QVariantList MvStripModel::cards() const { return cardsOf(_videos); }

// Gives no query while the text is blank or the kind is not one of the three known. Kind and text
// can therefore be set in either order: with kind "album" and text " Blue " the album field
// becomes "Blue", and before the text arrives nothing is asked for.
std::optional<MusicVideoQuery> MvStripModel::query() const {
    const std::optional<QString> value = mvViewModelsNonBlank(_text);
    if (!value) return std::nullopt;
    MusicVideoQuery query;
    if (_kind == QLatin1String("album"))
        query.album = value;
    else if (_kind == QLatin1String("artist"))
        query.artist = value;
    else if (_kind == QLatin1String("search"))
        query.query = value;
    else
        return std::nullopt;
    return query;
}

void MvStripModel::_watch() {
    const std::optional<MusicVideoQuery> wanted = query();
    // Compares queries, not raw properties, so a change that leaves the query the same keeps the
    // cards. Two absent queries are equal too.
    if (wanted == _watched) return;
    _watched = wanted;
    // Unlike the library view, a strip drops its old cards at once: they belong to another album,
    // artist or search and must not show under the new one. This also covers the case where no
    // query is wanted any more.
    _sub.reset();
    _videos.clear();
    emit changed();
    if (!wanted) return;
    const auto onList = [this](const std::shared_ptr<TracksAsyncValue<MusicVideoListPage>> &list) {
        // Loading and failures show nothing at all.
        _videos = list && list->value() ? list->value()->items : QList<MusicVideo>{};
        emit changed();
    };
    _sub = container().listen<TracksAsyncValue<MusicVideoListPage>>(musicVideoListProvider(*wanted), onList, true);
    // As in the library view, the list is held weakly and a late change is dropped unless its
    // query is still the watched one.
    if (auto list = container().read(musicVideoListProvider(*wanted)))
        connect(list.get(), &TracksAsyncNotifier::changed, this, [this, weak = std::weak_ptr(list), onList, wanted] {
            if (_watched == wanted)
                if (auto alive = weak.lock()) onList(alive);
        });
}

void MvStripModel::open(int index) {
    if (index < 0 || index >= _videos.size()) return;
    openMusicVideoPlayer(viewOf(this), index, _videos);
}

// ---- action button --------------------------------------------------------------------------

MvActionButtonModel::MvActionButtonModel(QObject *parent) : QObject(parent) {
    _musicMode = isMusicMode(container());
    _modeSub = container().listen<PlayerMode>(effectivePlayerModeProvider, [this](const std::shared_ptr<PlayerMode> &mode) {
        _musicMode = !mode || *mode == PlayerMode::music;
        emit changed();
    });
}

QQuickItem *MvActionButtonModel::_view() const { return viewOf(this); }

// The old song's links are cleared before the new ones are watched, so that a press in between
// cannot play a video of the previous song.
void MvActionButtonModel::setTrackId(const QString &id) {
    if (id == _trackId) return;
    _trackId = id;
    _links.clear();
    _watchLinks();
    emit changed();
}

void MvActionButtonModel::_watchLinks() {
    // Ends the old subscription first, so an empty track id leaves the button watching nothing.
    _linksSub.reset();
    if (_trackId.isEmpty()) return;
    const auto &provider = trackMusicVideosProvider(_trackId);
    const auto onLinks = [this](const std::shared_ptr<TracksAsyncValue<QList<MusicVideoLink>>> &links) {
        // Loading or failed: no links.
        _links = links && links->value() ? *links->value() : QList<MusicVideoLink>{};
        emit changed();
    };
    _linksSub = container().listen<TracksAsyncValue<QList<MusicVideoLink>>>(provider, onLinks, true);
    // The id is captured by value and compared with the current one, so a late answer for an
    // earlier song does not overwrite the links of the present one.
    if (auto links = container().read(provider))
        connect(links.get(), &TracksAsyncNotifier::changed, this,
                [this, weak = std::weak_ptr(links), onLinks, id = _trackId] {
                    if (id == _trackId)
                        if (auto alive = weak.lock()) onLinks(alive);
                });
}

// The number of links decides: none asks the view for the bind sheet, one plays directly, and two
// or more go through _pickVersion() to gather titles for a choice. Links still loading or failed
// count as none.
void MvActionButtonModel::press() {
    if (_trackId.isEmpty()) return;
    if (_links.isEmpty()) {
        emit bindSheetRequested();
        return;
    }
    if (_links.size() == 1) {
        playVersion(_links.first().mvId);
        return;
    }
    // Links and track id are passed as copies, because the model may move to another song while
    // the details are fetched.
    _pickVersion(this, _links, _trackId);
}

// Collects a video for each link from the cheapest source first: the link itself, then a detail
// provider that already exists, then the server. With links A, B and C where A carries its video
// and B's detail is loaded, only C is requested.
QCoro::Task<void> MvActionButtonModel::_pickVersion(QPointer<MvActionButtonModel> self, QList<MusicVideoLink> links,
                                                    QString trackId) {
    QHash<QString, MusicVideo> videos;
    for (const MusicVideoLink &link : links)
        if (link.video) videos.insert(link.mvId, *link.video);
    QStringList missing;
    for (const MusicVideoLink &link : links) {
        // Skips ids that are already known or already noted, so a video linked twice is fetched
        // once.
        if (videos.contains(link.mvId) || missing.contains(link.mvId)) continue;
        const auto &provider = musicVideoDetailProvider(link.mvId);
        // Only a detail provider that already exists is consulted, and only if it has a value;
        // otherwise the id goes to the request list.
        if (container().exists(provider))
            if (auto detail = container().read(provider); detail && detail->value()) {
                videos.insert(link.mvId, detail->value()->video);
                continue;
            }
        missing << link.mvId;
    }
    if (!missing.isEmpty()) {
        const auto api = container().read(musicVideosApiProvider);
        std::vector<QCoro::Task<MusicVideoDetail>> requests;
        // All requests are made before the first is awaited. QCoro tasks start running when
        // called, so they overlap and the sheet waits about as long as the slowest one, not for
        // their sum.
        for (const QString &id : missing) requests.push_back(api->detail(id));
        for (size_t i = 0; i < requests.size(); ++i) {
            // The catch sits inside the loop so that one failed detail does not lose the others.
            try {
                auto move = std::move(requests[i]);
                const MusicVideoDetail detail = co_await std::move(move);
                videos.insert(detail.video.mvId, detail.video);
            } catch (const ApiError &) {
                // Listed by its link alone.
            }
        }
    }
    // The versions belong to the song pressed for: once the player is on
    // another song, no sheet of the old one's versions opens.
    if (!self || !self->_view() || self->_trackId != trackId) co_return;
    QVariantList entries;
    // Walks the links again, not the hash, so the sheet keeps the order of the links. A version
    // without details still gets an entry, with the general title.
    for (const MusicVideoLink &link : links) {
        const auto found = videos.constFind(link.mvId);
        const bool known = found != videos.constEnd();
        QStringList parts;
        // The subtitle joins only the parts that exist: tag "Live" on a manual link gives the tag,
        // a dot and the manual note, and with neither it is empty.
        if (known && found->versionTag && !found->versionTag->trimmed().isEmpty()) parts << found->versionTag->trimmed();
        if (link.matchSource == QLatin1String("manual")) parts << catalogText("mv.linkedManually");
        entries.append(QVariantMap{
            {QStringLiteral("mvId"), link.mvId},
            {QStringLiteral("title"), known && !found->title.isEmpty() ? found->title : catalogText("mv.musicVideo")},
            {QStringLiteral("subtitle"), parts.join(QStringLiteral(" · "))},
            {QStringLiteral("primary"), link.isPrimary},
        });
    }
    emit self->versionSheetRequested(entries);
}

// Called by press() for a single link and by the view after a choice. The message callback may
// come after the button is gone, so it holds a QPointer and drops the message then.
void MvActionButtonModel::playVersion(const QString &mvId) {
    QQuickItem *view = _view();
    if (!view || mvId.isEmpty()) return;
    QPointer<MvActionButtonModel> self = this;
    finishLogged(kMvViewModelsModule, openMusicVideoForCurrentTrack(view, [self](const QString &message) {
        if (self) emit self->messageRequested(message);
    }, mvId, _trackId));
}

// Takes the video as a QVariant, the form in which MvBindSheetModel::videoAt() hands it out. A
// variant of another type, such as the empty one given for a bad index, does nothing.
void MvActionButtonModel::linkAndPlay(const QVariant &video) {
    QQuickItem *view = _view();
    if (!view || !video.canConvert<MusicVideo>()) return;
    QPointer<MvActionButtonModel> self = this;
    finishLogged(kMvViewModelsModule, linkAndPlayMusicVideo(view, [self](const QString &message) {
        if (self) emit self->messageRequested(message);
    }, _trackId, video.value<MusicVideo>()));
}

// ---- bind sheet ----------------------------------------------------------------------------

QVariantList MvBindSheetModel::cards() const { return cardsOf(_results); }

QVariant MvBindSheetModel::videoAt(int index) const {
    if (index < 0 || index >= _results.size()) return {};
    return QVariant::fromValue(_results.at(index));
}

void MvBindSheetModel::search(const QString &value) {
    // Blank text resets results, error and loading state without asking the server.
    const QString text = value.trimmed();
    if (text.isEmpty()) {
        _results.clear();
        _error.reset();
        _loading = false;
        emit changed();
        return;
    }
    _loading = true;
    _error.reset();
    emit changed();
    // The artist is copied along with the text, so the second search uses the artist as it was
    // when this search began.
    _searchSteps(this, text, _trackArtist.trimmed());
}

// Searches the typed text and, if nothing is found, the track's artist. For text "Blue Sky (Live)"
// and artist "Nova", an empty first page leads to a second request for "Nova"; a page with hits
// ends it there.
QCoro::Task<void> MvBindSheetModel::_searchSteps(QPointer<MvBindSheetModel> self, QString text, QString artist) {
    const auto api = container().read(musicVideosApiProvider);
    try {
        MusicVideoListRequest request;
        request.search = text;
        request.limit = 30;
        auto list = api->list(request);
        MusicVideoListPage page = co_await std::move(list);
        if (!self) co_return;
        self->_results = page.items;
        // Loading ends with the first page, so the search by artist runs without the loading state
        // and its results replace the empty list when they come.
        self->_loading = false;
        emit self->changed();
        // An artist equal to the text would repeat the search that has just come back empty.
        if (page.items.isEmpty() && !artist.isEmpty() && artist != text) {
            // The same request object is reused, so the limit of 30 holds for both searches.
            request.search = artist;
            auto fetchList = api->list(request);
            MusicVideoListPage byArtist = co_await std::move(fetchList);
            if (!self) co_return;
            self->_results = byArtist.items;
            emit self->changed();
        }
    } catch (const ApiError &error) {
        if (!self) co_return;
        self->_loading = false;
        self->_error = FailureText::of(error, FailureText::Subject::feature);
        emit self->changed();
    }
}

// ---- cast sheet ------------------------------------------------------------------------------

MvCastSheetModel::MvCastSheetModel(QObject *parent) : QObject(parent) {
    // devices() and discovering() read the cast controller on each call and keep no copy, so
    // passing its signal on as changed() is enough to have the view read them again.
    if (auto cast = container().read(castControllerProvider))
        _castConnection = connect(cast.get(), &CastController::stateChanged, this, &MvCastSheetModel::changed);
}

void MvCastSheetModel::setVideo(const QVariant &video) {
    if (!video.canConvert<MusicVideo>()) return;
    _video = video.value<MusicVideo>();
    emit changed();
}

QVariantList MvCastSheetModel::devices() const {
    QVariantList entries;
    const auto cast = container().read(castControllerProvider);
    if (!cast) return entries;
    for (const CastDevice &device : cast->state().castDevices()) {
        // Only DLNA devices are offered for music videos; castTo() applies the same condition when
        // it looks the device up.
        if (device.kind != CastDeviceKind::dlna) continue;
        entries.append(QVariantMap{{QStringLiteral("compositeId"), device.compositeId()},
                                   {QStringLiteral("name"), device.name},
                                   {QStringLiteral("subtitle"), device.subtitle}});
    }
    return entries;
}

bool MvCastSheetModel::discovering() const {
    const auto cast = container().read(castControllerProvider);
    return cast && cast->state().isDiscovering;
}

void MvCastSheetModel::discover() {
    if (auto cast = container().read(castControllerProvider)) finishLogged(kMvViewModelsModule, cast->discover(false));
}

void MvCastSheetModel::castTo(const QString &compositeId) {
    // One cast at a time: _castingId names the device in progress, and further calls are ignored
    // until _castSteps() clears it.
    if (_castingId) return;
    const auto cast = container().read(castControllerProvider);
    if (!cast) return;
    for (const CastDevice &device : cast->state().castDevices()) {
        if (device.kind != CastDeviceKind::dlna || device.compositeId() != compositeId) continue;
        // Set before the coroutine starts, because that runs at once up to its first wait and may
        // even finish. Setting it afterwards could then leave the sheet marked as casting with
        // nothing left to clear it.
        _castingId = compositeId;
        emit changed();
        _castSteps(this, _video, device);
        return;
    }
}

// Video and device are taken by value, so the success text names what was really cast, even if
// setVideo() has been called since.
QCoro::Task<void> MvCastSheetModel::_castSteps(QPointer<MvCastSheetModel> self, MusicVideo video, CastDevice device) {
    const auto cast = container().read(castControllerProvider);
    std::optional<QString> failure;
    try {
        auto castVideo = cast->castVideo(video, device);
        co_await std::move(castVideo);
    } catch (...) {
        failure = castFailureText(std::current_exception());
    }
    if (!self) co_return;
    // Cleared before the result is announced, so a handler of either signal can start the next
    // cast straight away.
    self->_castingId.reset();
    emit self->changed();
    if (failure)
        emit self->messageRequested(catalogText("mv.castFailed", {{QStringLiteral("reason"), *failure}}));
    else
        emit self->castSucceeded(catalogText(
            "mv.castSucceeded", {{QStringLiteral("title"), video.title}, {QStringLiteral("device"), device.name}}));
}

// ---- manage sheet ------------------------------------------------------------------------------

QString MvManageSheetModel::describe(const ApiError &error) {
    if (error.statusCode() == 403) return catalogText("mv.needContributePermission");
    return FailureText::withServerReason(error);
}

void MvManageSheetModel::setVideo(const QVariant &video) {
    if (!video.canConvert<MusicVideo>()) return;
    _video = video.value<MusicVideo>();
    emit changed();
    // Links are loaded for the first video set and not again for later ones. _video is assigned
    // before this, since the load takes its id from it.
    if (!_started) {
        _started = true;
        _loadLinks(this, _video.mvId);
    }
}

QVariantList MvManageSheetModel::candidates() const {
    QVariantList entries;
    for (const MvCandidate &candidate : _candidates)
        entries.append(QVariantMap{{QStringLiteral("title"), candidate.title.isEmpty() ? QStringLiteral("—") : candidate.title},
                                   {QStringLiteral("detail"), mvCandidateDetailLine(candidate)},
                                   {QStringLiteral("source"), mvCandidateSourceLine(candidate)}});
    return entries;
}

QVariantList MvManageSheetModel::links() const {
    QVariantList entries;
    for (const MvLinkedTrack &link : _links) {
        // A link can outlast its song: no track, or one with an empty title, is marked as deleted
        // and shown with a fixed text. The short-circuit matters, as the title may be read only
        // when a track is present.
        const bool deleted = !link.track || link.track->title.isEmpty();
        entries.append(
            QVariantMap{{QStringLiteral("trackId"), link.trackId},
                        {QStringLiteral("title"), deleted ? catalogText("mv.songDeleted") : link.track->title},
                        {QStringLiteral("deleted"), deleted},
                        {QStringLiteral("detail"), mvLinkDetailLine(link)}});
    }
    return entries;
}

// Starting texts for the edit form. Absent values become empty strings, and so does a year of 0:
// 2019 gives "2019", while 0 or no year leaves the field blank.
QVariantMap MvManageSheetModel::initialFields() const {
    return {{QStringLiteral("title"), _video.title},
            {QStringLiteral("artist"), _video.artist.value_or(QString())},
            {QStringLiteral("album"), _video.album.value_or(QString())},
            {QStringLiteral("versionTag"), _video.versionTag.value_or(QString())},
            {QStringLiteral("year"), _video.releaseYear && *_video.releaseYear != 0 ? QString::number(*_video.releaseYear)
                                                                                  : QString()}};
}

// Opens an edit or search and clears the last error and notice, so what shows afterwards belongs
// to this action. The public actions test _busy before calling it, which keeps them from
// overlapping; _end() closes the action.
void MvManageSheetModel::_begin() {
    _busy = true;
    _error.reset();
    _notice.reset();
    emit changed();
}

void MvManageSheetModel::_end() {
    _busy = false;
    emit changed();
}

// Runs outside _begin() and _end(), with _linksLoading as its own flag, so loading the links does
// not block saving or searching.
QCoro::Task<void> MvManageSheetModel::_loadLinks(QPointer<MvManageSheetModel> self, QString mvId) {
    const auto api = container().read(mvAdminApiProvider);
    try {
        auto linkedTracks = api->linkedTracks(mvId);
        QList<MvLinkedTrack> links = co_await std::move(linkedTracks);
        if (!self) co_return;
        self->_links = std::move(links);
    } catch (const ApiError &error) {
        if (!self) co_return;
        self->_error = describe(error);
    } catch (...) {
        if (!self) co_return;
        self->_error = FailureText::ofAny(std::current_exception());
    }
    // Reached after success and failure alike, so the loading state ends either way.
    self->_linksLoading = false;
    emit self->changed();
}

void MvManageSheetModel::save(const QString &title, const QString &artist, const QString &album,
                              const QString &versionTag, const QString &year) {
    if (_busy) return;
    const std::optional<int> parsed = mvParseYear(year);
    _begin();
    // The four texts travel as one list, and _saveSteps() reads them by position: title, artist,
    // album, version tag. A change of order must be made in both places.
    _saveSteps(this, _video.mvId, {title.trimmed(), artist.trimmed(), album.trimmed(), versionTag.trimmed()}, parsed);
}

QCoro::Task<void> MvManageSheetModel::_saveSteps(QPointer<MvManageSheetModel> self, QString mvId, QStringList texts,
                                                 std::optional<int> year) {
    const auto api = container().read(mvAdminApiProvider);
    try {
        auto updateMetadata = api->updateMetadata(mvId, texts.at(0), texts.at(1), texts.at(2), texts.at(3), year);
        co_await std::move(updateMetadata);

        if (!self) co_return;
        self->_notice = catalogText("mv.savedAndLocked");
    } catch (const ApiError &error) {
        if (!self) co_return;
        self->_error = describe(error);
    }
    self->_end();
}

void MvManageSheetModel::search(const QString &title) {
    if (_busy) return;
    // Noted before the request, so the view can tell an empty result from a search not yet made.
    // Applying a candidate sets it back.
    _searched = true;
    _begin();
    _searchSteps(this, _video.mvId, title);
}

QCoro::Task<void> MvManageSheetModel::_searchSteps(QPointer<MvManageSheetModel> self, QString mvId, QString title) {
    const auto api = container().read(mvAdminApiProvider);
    try {
        auto searchCandidates = api->searchCandidates(mvId, title);
        MvCandidateSearchResult result = co_await std::move(searchCandidates);
        if (!self) co_return;
        // Both values are replaced only on success; after an ApiError the earlier candidates stay
        // listed beside the error.
        self->_candidates = result.items;
        self->_configured = result.configured;
    } catch (const ApiError &error) {
        if (!self) co_return;
        self->_error = describe(error);
    }
    self->_end();
}

void MvManageSheetModel::apply(int index) {
    if (_busy || index < 0 || index >= _candidates.size()) return;
    // Copied out of the list, because _applySteps() needs it across a wait and clears _candidates
    // at the end.
    const MvCandidate candidate = _candidates.at(index);
    _begin();
    _applySteps(this, _video.mvId, candidate);
}

QCoro::Task<void> MvManageSheetModel::_applySteps(QPointer<MvManageSheetModel> self, QString mvId,
                                                  MvCandidate candidate) {
    const auto api = container().read(mvAdminApiProvider);
    try {
        auto applyCandidate = api->applyCandidate(mvId, candidate);
        const MusicVideo updated = co_await std::move(applyCandidate);
        if (!self) co_return;
        // The form is filled from the video the server returns, not from the candidate, so it
        // shows what was stored. The year follows the same rule as in initialFields().
        emit self->fieldsFilled(
            {{QStringLiteral("title"), updated.title},
             {QStringLiteral("artist"), updated.artist.value_or(QString())},
             {QStringLiteral("album"), updated.album.value_or(QString())},
             {QStringLiteral("versionTag"), updated.versionTag.value_or(QString())},
             {QStringLiteral("year"), updated.releaseYear && *updated.releaseYear != 0 ? QString::number(*updated.releaseYear)
                                                                                      : QString()}});
        self->_notice = catalogText("mv.candidateApplied");
        // The suggestions have served their purpose once one is applied, so the search goes back
        // to its starting state. On an ApiError they stay, and another can be chosen.
        self->_candidates.clear();
        self->_searched = false;
    } catch (const ApiError &error) {
        if (!self) co_return;
        self->_error = describe(error);
    }
    self->_end();
}

void MvManageSheetModel::unlink(const QString &trackId) {
    if (_busy) return;
    _begin();
    _unlinkSteps(this, _video.mvId, trackId);
}

QCoro::Task<void> MvManageSheetModel::_unlinkSteps(QPointer<MvManageSheetModel> self, QString mvId, QString trackId) {
    const auto api = container().read(musicVideosApiProvider);
    try {
        auto unlink = api->unlink(trackId, mvId);
        co_await std::move(unlink);
        if (!self) co_return;
        // Takes the song out of the local list once the server has agreed, without loading the
        // links again. The lambda may refer to trackId because the coroutine holds its own copy.
        self->_links.removeIf([&trackId](const MvLinkedTrack &link) { return link.trackId == trackId; });
        self->_notice = catalogText("mv.unlinked");
    } catch (const ApiError &error) {
        if (!self) co_return;
        self->_error = describe(error);
    }
    self->_end();
}

}  // namespace moravine
