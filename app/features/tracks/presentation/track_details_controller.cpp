/*
 * Turns one track into display-ready state for its page: status, error text, information rows,
 * favourite flag and track map. The id decides whether the track comes from the local scans or
 * from a provider keyed by id; updates from that source, the favourites or the server
 * configuration all end in _rebuild(), which derives the state anew from _shown() and emits
 * changed(). Actions ask _shown() again when they are called and pass the result to the page's
 * workflow. Methods that are given a track id do nothing, or return nothing, unless it is the id
 * of the shown track.
 */
#include "features/tracks/presentation/track_details_controller.h"

#include "core/config/server_config_controller.h"
#include "core/network/api_error.h"
#include "core/network/local_track_ids.h"
#include "features/local_music/application/local_music_controller.h"
#include "features/collections/application/collections_controller.h"
#include "features/player/presentation/player_display_format.h"
#include "l10n/catalog_text.h"
#include "library/application/track_route_extra.h"
#include "library/application/tracks_providers.h"
#include "library/domain/bitrate_rules.h"
#include "library/presentation/library_presentation.h"
#include "library/presentation/library_track_actions.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_helpers.h"

namespace moravine {

namespace {

// Every row starts with "last" false; informationRows() sets it on its closing row.
QVariantMap trackDetailsControllerRow(const char *icon, const char *labelKey, const QString &value, const QString &action = QString()) {
    return {{QStringLiteral("icon"), QString::fromLatin1(icon)},
            {QStringLiteral("label"), catalogText(labelKey)},
            {QStringLiteral("value"), value},
            {QStringLiteral("action"), action},
            {QStringLiteral("last"), false}};
}

}  // namespace

TrackDetailsController::TrackDetailsController(QObject *parent) : QObject(parent) {
    _workflow = pageTrackWorkflow(this);
    ProviderContainer &container = ProviderContainer::instance();
    // These two subscriptions cover what _rebuild() reads besides the track itself: the favourite
    // flag from the collections, and the base URL.
    _favoritesSubscription = container.listen<CollectionsController>(
        collectionsControllerProvider, [this](const std::shared_ptr<CollectionsController> &) { _rebuild(); }, false);
    _configSubscription = container.listen<ServerConfigController>(
        serverConfigControllerProvider, [this](const std::shared_ptr<ServerConfigController> &) { _rebuild(); },
        false);
}

TrackDetailsController::~TrackDetailsController() = default;

void TrackDetailsController::setTrackId(const QString &trackId) {
    // An unchanged id is skipped only while its subscription is active, so an id that is not being
    // followed yet still goes through _follow().
    if (trackId == _trackId && _trackSubscription.active()) return;
    _trackId = trackId;
    _follow();
}

void TrackDetailsController::setRouteExtra(const QVariant &extra) {
    _routeExtra = extra;
    // The raw extra is kept for the property and its unwrapped track for _shown(). Id and extra
    // may be set in either order, since both setters lead to a rebuild.
    _initial = TrackRouteExtra::unwrap(extra);
    _rebuild();
}

void TrackDetailsController::_follow() {
    // The old subscription and both of its results go first, so that _shown() cannot return the
    // previous track's record under the new id. _local has to be settled before listening starts,
    // because the callbacks reach _shown() through _rebuild().
    _trackSubscription.reset();
    _value.reset();
    _local = isLocalTrackId(_trackId);
    _localTrack.reset();
    if (_local) {
        // A file on this computer: its record is the one the local scans
        // made. The server never sees its id.
        _trackSubscription = ProviderContainer::instance().listen<LocalMusicController>(
            localMusicControllerProvider,
            [this](const std::shared_ptr<LocalMusicController> &local) {
                // Without a controller or a scanned record this becomes empty, and _rebuild() then
                // reports an error.
                _localTrack = local ? local->scannedTrack(_trackId) : std::nullopt;
                _rebuild();
            },
            true);
    } else if (!_trackId.isEmpty()) {
        _trackSubscription = ProviderContainer::instance().listen<TracksAsyncValue<Track>>(
            trackByIdProvider(_trackId),
            [this](const std::shared_ptr<TracksAsyncValue<Track>> &value) {
                _value = value;
                _rebuild();
            },
            true);
    }
    // An empty id subscribes to nothing, so this call is what brings the page up to date: it shows
    // the route's track if there is one and "loading" otherwise.
    _rebuild();
}

// For a local id only the scanned record counts, and the route's track is not used even when that
// record is absent. For other ids a fetched value wins over the route's track, which stays in use
// as long as there is no value.
std::optional<Track> TrackDetailsController::_shown() const {
    if (_local) return _localTrack;
    if (_value && _value->value()) return *_value->value();
    return _initial;
}

QString TrackDetailsController::durationLabel(std::optional<int> seconds) {
    const QString text = formatTrackDuration(seconds);
    return text.isEmpty() ? QStringLiteral("-") : text;
}

QString TrackDetailsController::fileTypeLabel(const std::optional<QString> &extension) {
    // A missing extension and one of blanks only both give "-", while " mp3 " gives "MP3".
    const QString trimmed = extension ? extension->trimmed() : QString();
    return trimmed.isEmpty() ? QStringLiteral("-") : trimmed.toUpper();
}

QString TrackDetailsController::averageBitrateLabel(const Track &track) {
    const std::optional<int> kbps = authoritativeBitrateKbps(track);
    return kbps ? QString::number(*kbps) + QStringLiteral(" kbps") : QStringLiteral("-");
}

QString TrackDetailsController::pathLabel(const Track &track) {
    // Blank text counts as missing, so a path of spaces with the file name "a.flac" shows
    // "a.flac". The dash is left for tracks with neither.
    if (track.path && !track.path->trimmed().isEmpty()) return track.path->trimmed();
    if (track.fileName && !track.fileName->trimmed().isEmpty()) return track.fileName->trimmed();
    return QStringLiteral("-");
}

QVariantList TrackDetailsController::informationRows(const Track &track) {
    const AppLocalizations &l10n = AppLocalizations::of();
    QVariantList rows;
    rows.append(trackDetailsControllerRow("music", "library.title", TrackL10n::localizedTitle(track, l10n)));
    rows.append(trackDetailsControllerRow("person", "library.sortByArtist", TrackL10n::localizedArtist(track, l10n),
                    hasArtistName(track) ? QStringLiteral("viewArtist") : QString()));
    rows.append(trackDetailsControllerRow("album", "library.sortByAlbum",
                    hasAlbumName(track) ? track.album->trimmed() : catalogText("library.unknownAlbum"),
                    hasAlbumName(track) ? QStringLiteral("viewAlbum") : QString()));
    rows.append(trackDetailsControllerRow("category", "library.genre",
                    track.genres.isEmpty() ? QStringLiteral("-") : track.genres.join(QStringLiteral(" · "))));
    rows.append(trackDetailsControllerRow("clock", "library.duration", durationLabel(track.durationSeconds)));
    rows.append(trackDetailsControllerRow("audioFile", "library.fileType", fileTypeLabel(track.extension)));
    rows.append(trackDetailsControllerRow("equalizer", "library.averageBitrate", averageBitrateLabel(track)));
    // An unknown sample rate drops the row instead of showing "-", so a track has nine or ten rows
    // and a view must not rely on fixed positions.
    if (const std::optional<QString> rate = formatSampleRate(track.sampleRateHz))
        rows.append(trackDetailsControllerRow("speed", "library.sampleRate", *rate));
    rows.append(trackDetailsControllerRow("folder", "library.path", pathLabel(track)));
    QVariantMap last = trackDetailsControllerRow("tag", "library.identifier", track.id);
    last.insert(QStringLiteral("last"), true);
    rows.append(last);
    return rows;
}

void TrackDetailsController::_rebuild() {
    _baseUrl = libraryBaseUrl();
    // All derived state is cleared before the new state is chosen, so a track that disappears
    // leaves no rows, favourite mark or error text behind.
    _errorText.clear();
    _rows.clear();
    _trackMap.clear();
    _favorite = false;
    const std::optional<Track> shown = _shown();
    if (shown) {
        // A track to show outranks any failure: when the lookup fails but the route brought a
        // track, the status stays "data" and the error text stays empty.
        _status = QStringLiteral("data");
        const AppLocalizations &l10n = AppLocalizations::of();
        _trackMap = trackRowMap(*shown, false);
        _trackMap.insert(QStringLiteral("artist"), TrackL10n::localizedArtist(*shown, l10n));
        // The header's album is empty when there is none, whereas the album row spells out that it
        // is unknown.
        _trackMap.insert(QStringLiteral("album"), hasAlbumName(*shown) ? shown->album->trimmed() : QString());
        _rows = informationRows(*shown);
        auto collections = ProviderContainer::instance().read(collectionsControllerProvider);
        _favorite = collections && collections->isFavoriteTrack(shown->id);
    } else if (_local) {
        // A missing scan record is an error and not a wait. If the local music controller later
        // delivers the record, its callback rebuilds and the page turns to "data".
        _status = QStringLiteral("error");
        _errorText = catalogText("library.localTrackNotScanned");
    } else if (_value && _value->hasError()) {
        _status = QStringLiteral("error");
        _errorText = ApiError::fromObject(_value->error()).message();
    } else {
        // Reached when there is neither a track nor an error, which includes an empty id.
        _status = QStringLiteral("loading");
    }
    emit changed();
}

QString TrackDetailsController::artworkSource(const QString &trackId, double logicalSize,
                                              double devicePixelRatio) const {
    return libraryArtworkSource(_baseUrl, trackId, logicalSize, devicePixelRatio);
}

// This and the next four actions fetch the track at the moment of the call, so a tap before any
// track is known does nothing.
void TrackDetailsController::playNow() {
    if (const auto track = _shown()) runTrackStep(_workflow->playNow(*track));
}
void TrackDetailsController::playNext() {
    if (const auto track = _shown()) runTrackStep(_workflow->playNext(*track));
}
void TrackDetailsController::addToQueue() {
    if (const auto track = _shown()) runTrackStep(_workflow->addToQueue(*track));
}
void TrackDetailsController::addToPlaylist() {
    if (const auto track = _shown()) runTrackMenuAction(*_workflow, *track, TrackMenuAction::addToPlaylist);
}
void TrackDetailsController::toggleFavorite() {
    if (const auto track = _shown()) runTrackStep(_workflow->toggleFavorite(*track));
}

void TrackDetailsController::runRowAction(const QString &action) {
    const auto track = _shown();
    if (!track) return;
    // The names are checked again because the action arrives as plain text and the shown track may
    // have changed since its row was built.
    if (action == QLatin1String("viewArtist") && hasArtistName(*track)) _workflow->viewArtist(*track);
    if (action == QLatin1String("viewAlbum") && hasAlbumName(*track)) _workflow->viewAlbum(*track);
}

QVariantList TrackDetailsController::menuEntries(const QString &trackId) const {
    const auto track = _shown();
    if (!track || track->id != trackId) return {};
    TrackMenuOptions options;
    options.isFavorite = _favorite;
    options.showOfflineButton = true;
    QVariantList entries = trackMenuEntryMaps(*track, options);
    if (_local) {
        // An entry whose action name is not recognised stays in the list; only a known action that
        // is not allowed for local files is removed.
        entries.removeIf([](const QVariant &entry) {
            const std::optional<TrackMenuAction> action =
                trackMenuActionNamed(entry.toMap().value(QStringLiteral("action")).toString());
            return action && !isLocalTrackMenuAction(*action);
        });
    }
    return entries;
}

bool TrackDetailsController::isLocalTrackMenuAction(TrackMenuAction action) {
    // What works on a file of this computer without telling the server its
    // path: the player, this device's lists, browsing by name, and matching
    // by the file's terms.
    switch (action) {
    case TrackMenuAction::playNow:
    case TrackMenuAction::playNext:
    case TrackMenuAction::addToQueue:
    case TrackMenuAction::addToPlaylist:
    case TrackMenuAction::viewAlbum:
    case TrackMenuAction::viewArtist:
    case TrackMenuAction::information:
    case TrackMenuAction::toggleFavorite:
    case TrackMenuAction::scrape:
        return true;
    // An action added to the enum later stays off local files until it is listed above. Both the
    // menu filter and triggerMenuAction() depend on this answer.
    default:
        return false;
    }
}

void TrackDetailsController::triggerMenuAction(const QString &trackId, const QString &actionName) {
    const auto track = _shown();
    const std::optional<TrackMenuAction> action = trackMenuActionNamed(actionName);
    if (!track || track->id != trackId || !action) return;
    // The name comes in from the view and need not stem from the filtered menu, so the local rule
    // is applied here once more.
    if (_local && !isLocalTrackMenuAction(*action)) return;
    TrackMenuHooks hooks;
    hooks.informationDoesNothing = true;
    // The id is captured by value, so the signal names the track the action was started for even
    // if the page has moved to another one.
    hooks.editMetadata = [this, trackId]() { emit editMetadataRequested(trackId); };
    runTrackMenuAction(*_workflow, *track, *action, hooks);
}

QVariantMap TrackDetailsController::metadataFields(const QString &trackId) const {
    const auto track = _shown();
    // A mismatched id gives an empty map, so an edit dialog is not filled with another track's
    // values.
    return track && track->id == trackId ? trackMetadataFields(*track) : QVariantMap();
}

void TrackDetailsController::saveMetadata(const QString &trackId, const QString &title, const QString &artist,
                                          const QString &album, const QString &genres) {
    const auto track = _shown();
    if (_local) return;  // the server keeps no record of a local file
    if (track && track->id == trackId) runTrackStep(_workflow->saveMetadata(*track, title, artist, album, genres));
}

}  // namespace moravine
