/*
 * Feeds the playlist pages: the list of all playlists while _playlistId is empty, and a single
 * playlist once it is set. Two streams come in: _sync copies the playlists from the collections
 * controller, and _followTracks keeps _tracks in step with the matching tracks provider. Both end
 * in changed(), after which the getters build their rows from these copies. Playback and track
 * menus go out through _workflow. Edits run as coroutines that hold the page through a QPointer
 * and answer with a route, close or message signal, since the page may be gone before they end.
 */
#include "features/collections/presentation/playlists_page_controller.h"

#include "core/artwork/artwork_image_provider.h"
#include "core/config/server_config.h"
#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/logged_task.h"
#include "core/network/api_error.h"
#include "core/routing/app_router.h"
#include "features/collections/application/collection_tracks_providers.h"
#include "features/collections/application/collections_controller.h"
#include "library/presentation/library_presentation.h"
#include "library/presentation/library_track_actions.h"
#include "l10n/app_localizations.h"

#include <QHash>

namespace moravine {

namespace {

const QString kPlaylistsPageControllerModule = QStringLiteral("collections");

// A failure the page absorbs is logged whether or not the page is still
// shown: a playlist's tracks under "tracks", like every failure of a track's
// workflow; the playlist itself (its deletion) under "collections".
void logAbsorbed(const QString &module, std::exception_ptr failure) {
    DiagLog::warn(module, QStringLiteral("fallback_after_error"), {}, DiagError(ApiError::fromObject(failure)));
}

QString statusName(TracksAsyncNotifier *value) {
    // Loading is tested before the error, so a reload after a failure reads as "loading";
    // tracksStatus overrides that with the kept error.
    if (!value || value->isLoading()) return QStringLiteral("loading");
    return value->hasError() ? QStringLiteral("error") : QStringLiteral("data");
}

}  // namespace

PlaylistsPageController::PlaylistsPageController(QObject *parent)
    : QObject(parent), _workflow(pageTrackWorkflow(this)) {
    // Later changes to the collections, from this page or elsewhere, reach it through this
    // subscription.
    _collectionsSubscription = ProviderContainer::instance().listen<CollectionsController>(
        collectionsControllerProvider, [this](const std::shared_ptr<CollectionsController> &) { _sync(); }, true);
    _followTracks();
}

void PlaylistsPageController::setPlaylistId(const QString &id) {
    // Setting the same id again must not drop the subscription and load the tracks anew.
    if (id == _playlistId) return;
    // The id has to be stored first, because _sync and _followTracks both read it to choose what
    // to show.
    _playlistId = id;
    emit playlistIdChanged();
    _sync();
    _followTracks();
}

// Lets go of the old provider and its value before it listens to the new one, so a late change of
// the former playlist cannot write into _tracks. The kept error goes too, as it belongs to that
// playlist.
void PlaylistsPageController::_followTracks() {
    QObject::disconnect(_tracksConnection);
    _tracksSubscription.reset();
    _tracksValue.reset();
    _keptTracksError.reset();
    const auto onValue = [this](const std::shared_ptr<TracksAsyncValue<QList<Track>>> &value) {
        // The provider may hand over a new value object, and each object also reports its own
        // changes. Cutting the old connection first leaves only the current object driving the
        // page.
        QObject::disconnect(_tracksConnection);
        _tracksValue = value;
        const auto update = [this]() {
            // While no list is there, in the first load or after a failure without data, the page
            // shows an empty one.
            _tracks = _tracksValue && _tracksValue->value() ? *_tracksValue->value() : QList<Track>();
            // The reload started by retry() has ended, well or badly, so the value speaks for
            // itself again: either there are tracks or there is a fresh error.
            if (!_tracksValue || !_tracksValue->isLoading()) _keptTracksError.reset();
            emit changed();
        };
        if (_tracksValue) _tracksConnection = connect(_tracksValue.get(), &TracksAsyncNotifier::changed, this, update);
        // The connection reports only later changes, so what the value already holds is taken over
        // here.
        update();
    };
    ProviderContainer &container = ProviderContainer::instance();
    // retry() makes the same choice; the two must agree, or it would reload a provider that the
    // page does not follow.
    if (_playlistId.isEmpty())
        _tracksSubscription =
            container.listen<TracksAsyncValue<QList<Track>>>(playlistPreviewTracksProvider, onValue, true);
    else
        _tracksSubscription =
            container.listen<TracksAsyncValue<QList<Track>>>(playlistTracksProvider(_playlistId), onValue, true);
}

void PlaylistsPageController::_sync() {
    auto controller = ProviderContainer::instance().read(collectionsControllerProvider);
    _playlists = controller ? controller->state().playlists : QList<Playlist>();
    // Stays empty on the list page and also when the playlist has been deleted; playFrom and
    // removeTrack then do nothing.
    _playlist = controller && !_playlistId.isEmpty() ? controller->state().playlistById(_playlistId) : std::nullopt;
    emit changed();
}

QString PlaylistsPageController::collectionsStatus() const {
    auto controller = ProviderContainer::instance().read(collectionsControllerProvider);
    if (!controller) return QStringLiteral("loading");
    switch (controller->status()) {
    case CollectionsController::Status::loading: return QStringLiteral("loading");
    case CollectionsController::Status::error: return QStringLiteral("error");
    case CollectionsController::Status::data: return QStringLiteral("data");
    }
    // The switch names each status and has no default, so a compiler can warn when one is added.
    // This line only covers a value outside the enumeration.
    return QStringLiteral("data");
}

QString PlaylistsPageController::tracksStatus() const {
    // After Retry the failure stays on screen until the reload has ended.
    if (_keptTracksError) return QStringLiteral("error");
    return statusName(_tracksValue.get());
}

QString PlaylistsPageController::tracksError() const {
    // Asks in the same order as tracksStatus, so the status "error" and its text come from the
    // same source.
    if (_keptTracksError) return *_keptTracksError;
    if (!_tracksValue || !_tracksValue->hasError()) return {};
    return ApiError::fromObject(_tracksValue->error()).message();
}

QString PlaylistsPageController::playlistRoute(const QString &playlistId) {
    // Playlist::fromJson accepts any text that is not blank as an id, so it is encoded before it
    // becomes part of a path.
    return QStringLiteral("/collections/") + AppRouter::encodeComponent(playlistId);
}

QString PlaylistsPageController::trackCountText(int count) const {
    return AppLocalizations::of().text(QStringLiteral("library.trackCount"), {{QStringLiteral("count"), count}});
}

QList<Track> PlaylistsPageController::_knownTracks(const Playlist &playlist) const {
    // Maps each track id to its position in _tracks. Walking the playlist's own ids afterwards
    // gives the playlist's order and leaves out tracks that are not loaded: ids a, b, c with c and
    // a loaded give a, c.
    QHash<QString, qsizetype> byId;
    for (qsizetype i = 0; i < _tracks.size(); ++i) byId.insert(_tracks.at(i).id, i);
    QList<Track> known;
    for (const QString &id : playlist.trackIds)
        if (const auto it = byId.constFind(id); it != byId.constEnd()) known.append(_tracks.at(*it));
    return known;
}

QVariantList PlaylistsPageController::playlists() const {
    QVariantList list;
    for (const Playlist &playlist : _playlists) {
        const QList<Track> known = _knownTracks(playlist);
        // The first known track stands for the playlist: its cover, and
        // meanwhile (or without one) its album's letter and colour.
        const QVariantMap first = known.isEmpty() ? QVariantMap() : trackRowMap(known.first(), true);
        // The count covers every id in the playlist, loaded or not: 12 ids with 3 known tracks
        // show 12. With no known track the artwork id and letter are empty and the colour pair is
        // 1.
        list.append(QVariantMap{{QStringLiteral("id"), playlist.id},
                                {QStringLiteral("name"), playlist.name},
                                {QStringLiteral("trackCount"), int(playlist.trackIds.size())},
                                {QStringLiteral("count"), trackCountText(int(playlist.trackIds.size()))},
                                {QStringLiteral("artworkTrackId"), known.isEmpty() ? QString() : known.first().id},
                                {QStringLiteral("placeholderLetter"), first.value(QStringLiteral("placeholderLetter")).toString()},
                                {QStringLiteral("placeholderPair"), first.value(QStringLiteral("placeholderPair"), 1).toInt()}});
    }
    return list;
}

QVariantList PlaylistsPageController::tracks() const {
    const AppLocalizations &l10n = AppLocalizations::of();
    QVariantList list;
    for (const Track &track : _tracks) {
        const QVariantMap row = trackRowMap(track, true);  // the artwork placeholder
        list.append(QVariantMap{{QStringLiteral("id"), track.id},
                                {QStringLiteral("title"), l10n.trackTitle(track.title)},
                                {QStringLiteral("artistLine"), trackArtistLine(track, true, l10n)},
                                {QStringLiteral("detailLine"), trackDetailLine(track)},
                                {QStringLiteral("placeholderLetter"), row.value(QStringLiteral("placeholderLetter"))},
                                {QStringLiteral("placeholderPair"), row.value(QStringLiteral("placeholderPair"))}});
    }
    return list;
}

QString PlaylistsPageController::artworkSource(const QString &trackId, double logicalSize,
                                               double devicePixelRatio) const {
    if (trackId.isEmpty()) return {};
    auto config = ProviderContainer::instance().read(serverConfigControllerProvider);
    // Until a server is configured the default address is used; if that is empty too, the empty
    // result means there is no picture to ask for.
    const QString base = config && config->current() ? config->current()->baseUrl : resolveDefaultServerUrl();
    if (base.isEmpty()) return {};
    // Worked out once, so that the URL and the image source name the same size.
    const int pixels = artworkPixelSize(logicalSize, devicePixelRatio);
    return ArtworkImages().source(trackArtworkUrl(base, trackId, pixels), trackId, pixels);
}

void PlaylistsPageController::openPlaylist(const QString &playlistId) { emit routeRequested(playlistRoute(playlistId)); }

void PlaylistsPageController::playPlaylist(const QString &playlistId) {
    // Searches the whole list rather than _playlist, so it works on the page where no single
    // playlist is open. An unknown id does nothing, and so does an empty playlist, for which
    // first() would not be allowed.
    for (const Playlist &playlist : _playlists)
        if (playlist.id == playlistId && !playlist.trackIds.isEmpty()) {
            finishLogged(QStringLiteral("tracks"), _workflow->playTrackIds(playlist.trackIds, playlist.trackIds.first(), _knownTracks(playlist)));
            return;
        }
}

void PlaylistsPageController::playAll(bool shuffle) {
    // Plays the loaded tracks only, unlike playFrom, which passes all ids of the playlist.
    if (_tracks.isEmpty()) return;
    finishLogged(QStringLiteral("tracks"), _workflow->playTracksWithMode(_tracks, shuffle));
}

void PlaylistsPageController::playFrom(const QString &trackId) {
    // The ids come from the playlist and so include tracks that are not loaded; _tracks goes along
    // for those that are.
    if (!_playlist) return;
    finishLogged(QStringLiteral("tracks"), _workflow->playTrackIds(_playlist->trackIds, trackId, _tracks));
}

QVariantList PlaylistsPageController::menuEntries(const QString &trackId) const {
    for (const Track &track : _tracks) {
        if (track.id != trackId) continue;
        TrackMenuOptions options;
        auto collections = ProviderContainer::instance().read(collectionsControllerProvider);
        // Read when the menu is built, so it shows the state at that moment; without a controller
        // the track counts as no favourite.
        options.isFavorite = collections && collections->isFavoriteTrack(trackId);
        options.showOfflineButton = true;
        return trackMenuEntryMaps(track, options);
    }
    return {};
}

// Returns a copy, so an action that is still running is not affected when a reload replaces
// _tracks.
std::optional<Track> PlaylistsPageController::_track(const QString &trackId) const {
    for (const Track &track : std::as_const(_tracks))
        if (track.id == trackId) return track;
    return std::nullopt;
}

void PlaylistsPageController::triggerMenuAction(const QString &trackId, const QString &actionName) {
    runPageTrackMenuAction(this, *_workflow, _track(trackId), actionName);
}

QVariantMap PlaylistsPageController::metadataFields(const QString &trackId) const {
    return trackMetadataFields(_track(trackId));
}

void PlaylistsPageController::saveMetadata(const QString &trackId, const QString &title, const QString &artist,
                                           const QString &album, const QString &genres) {
    saveTrackMetadata(*_workflow, _track(trackId), title, artist, album, genres);
}

void PlaylistsPageController::_failed() {
    emit messageRequested(AppLocalizations::of().text(QStringLiteral("library.playlistUpdateFailed")));
}

void PlaylistsPageController::createPlaylist(const QString &name) {
    // A blank name creates nothing (the dialog has closed without one).
    if (name.trimmed().isEmpty()) return;
    // The task is not awaited here. QCoro starts it at once, and it may go on after the page has
    // been destroyed.
    _createTask(QPointer<PlaylistsPageController>(this), name.trimmed());
}

// The parameters are taken by value because a coroutine keeps them across its suspensions, when
// the caller's own strings may be gone.
QCoro::Task<void> PlaylistsPageController::_createTask(QPointer<PlaylistsPageController> self, QString name) {
    auto controller = ProviderContainer::instance().read(collectionsControllerProvider);
    try {
        auto create = controller->createPlaylist(name);
        const Playlist created = co_await std::move(create);
        // The page can be destroyed during the wait. The playlist exists all the same; only the
        // move to its page is dropped.
        if (!self) co_return;
        emit self->routeRequested(playlistRoute(created.id));
    } catch (...) {
        // Nobody awaits this task, so an exception that left it would reach no one. It is logged
        // before the page is checked, so a closed page loses the message but not the log entry.
        logAbsorbed(QStringLiteral("tracks"), std::current_exception());
        if (self) self->_failed();
    }
}

void PlaylistsPageController::renamePlaylist(const QString &playlistId, const QString &name) {
    // Unlike createPlaylist, a blank name is answered with a message here.
    if (name.trimmed().isEmpty()) {
        emit messageRequested(AppLocalizations::of().text(QStringLiteral("library.renamePlaylistNameRequired")));
        return;
    }
    // The same name as now: nothing to store, nothing to tell.
    const auto current =
        ProviderContainer::instance().read(collectionsControllerProvider)->state().playlistById(playlistId);
    // An id that is not found does not stop here; it goes on to _renameTask, which reports the
    // failure.
    if (current && current->name == name.trimmed()) return;
    _renameTask(QPointer<PlaylistsPageController>(this), playlistId, name.trimmed());
}

QCoro::Task<void> PlaylistsPageController::_renameTask(QPointer<PlaylistsPageController> self, QString id,
                                                       QString name) {
    auto controller = ProviderContainer::instance().read(collectionsControllerProvider);
    try {
        auto rename = controller->renamePlaylist(id, name);
        // There are three endings: true brings the success message, false the failure message
        // without a log entry, and an exception is logged and brings the failure message.
        const bool changed = co_await std::move(rename);
        if (!self) co_return;
        // No such playlist any more (deleted meanwhile, here or by a sync).
        if (!changed) {
            emit self->messageRequested(AppLocalizations::of().text(QStringLiteral("library.playlistUpdateFailed")));
            co_return;
        }
        emit self->messageRequested(
            AppLocalizations::of().text(QStringLiteral("library.renamePlaylistSucceeded"), {{QStringLiteral("name"), name}}));
    } catch (...) {
        logAbsorbed(QStringLiteral("tracks"), std::current_exception());
        if (self) self->_failed();
    }
}

void PlaylistsPageController::retry() {
    ProviderContainer &container = ProviderContainer::instance();
    auto controller = container.read(collectionsControllerProvider);
    // The two halves of the page fail independently, so the collections are synchronised only if
    // they are in error, while the tracks are reloaded in either case.
    if (controller && controller->status() == CollectionsController::Status::error)
        finishLogged(kPlaylistsPageControllerModule, controller->sync());
    // This must come before invalidate(), since the reload can replace the value and its error
    // text. The update in _followTracks clears it again.
    if (_tracksValue && _tracksValue->hasError()) _keptTracksError = tracksError();
    if (_playlistId.isEmpty()) container.invalidate(playlistPreviewTracksProvider);
    else container.invalidate(playlistTracksProvider(_playlistId));
}

void PlaylistsPageController::deletePlaylist(const QString &playlistId) {
    _deleteTask(QPointer<PlaylistsPageController>(this), playlistId);
}

QCoro::Task<void> PlaylistsPageController::_deleteTask(QPointer<PlaylistsPageController> self, QString id) {
    auto controller = ProviderContainer::instance().read(collectionsControllerProvider);
    try {
        auto remove = controller->deletePlaylist(id);
        co_await std::move(remove);
        if (!self) co_return;
        // The page closes only after the deletion has succeeded; after a failure it stays open and
        // shows the message.
        emit self->closeRequested();
    } catch (...) {
        logAbsorbed(kPlaylistsPageControllerModule, std::current_exception());
        if (self) self->_failed();
    }
}

void PlaylistsPageController::removeTrack(const QString &trackId) {
    if (!_playlist) return;
    // The id is copied now, so the removal still concerns this playlist if the page moves to
    // another one during the wait.
    _removeTask(QPointer<PlaylistsPageController>(this), _playlist->id, trackId);
}

QCoro::Task<void> PlaylistsPageController::_removeTask(QPointer<PlaylistsPageController> self, QString id,
                                                       QString trackId) {
    auto controller = ProviderContainer::instance().read(collectionsControllerProvider);
    try {
        auto remove = controller->removeTrackFromPlaylist(id, trackId);
        // Success emits nothing here: the shorter playlist reaches the page through the
        // collections subscription and _sync. That is why `self` is needed only in the failure
        // branch.
        co_await std::move(remove);
    } catch (...) {
        logAbsorbed(QStringLiteral("tracks"), std::current_exception());
        if (self) self->_failed();
    }
}

}  // namespace moravine
