#include "features/tracks/presentation/track_groups_controller.h"

#include "core/config/server_config_controller.h"
#include "core/network/api_error.h"
#include "features/collections/application/collections_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "library/application/tracks_providers.h"
#include "library/presentation/library_track_actions.h"
#include "l10n/app_localizations.h"

namespace moravine {

namespace {

QString countText(const char *key, qsizetype count) {
    return AppLocalizations::of().text(QString::fromLatin1(key), {{QStringLiteral("count"), int(count)}});
}

const QString kSeparator = QStringLiteral(" · ");

}  // namespace

TrackGroupsController::TrackGroupsController(QObject *parent) : QObject(parent) {
    _workflow = new TrackWorkflow(this);
    connect(_workflow, &TrackWorkflow::routeRequested, this, &TrackGroupsController::routeRequested);
    connect(_workflow, &TrackWorkflow::messageRequested, this, &TrackGroupsController::messageRequested);
    connect(_workflow, &TrackWorkflow::playlistPickerRequested, this, &TrackGroupsController::playlistPickerRequested);
    connect(_workflow, &TrackWorkflow::playlistNameRequested, this, &TrackGroupsController::playlistNameRequested);

    ProviderContainer &container = ProviderContainer::instance();
    _tracksSubscription = container.listen<TracksAsyncValue<TrackList>>(
        tracksProvider,
        [this](const std::shared_ptr<TracksAsyncValue<TrackList>> &value) {
            _library = value;
            _rebuild();
        },
        true);
    // A list kept from an earlier failure is loaded again for a new view.
    if (_library && _library->hasError()) container.invalidate(tracksProvider);
    _favoritesSubscription = container.listen<CollectionsController>(
        collectionsControllerProvider, [this](const std::shared_ptr<CollectionsController> &) { _rebuild(); }, false);
    _configSubscription = container.listen<ServerConfigController>(
        serverConfigControllerProvider, [this](const std::shared_ptr<ServerConfigController> &) { _rebuild(); },
        false);
    _preferencesSubscription = container.listen<PlayerPreferencesController>(
        playerPreferencesProvider, [this](const std::shared_ptr<PlayerPreferencesController> &) { _rebuild(); },
        false);
}

TrackGroupsController::~TrackGroupsController() = default;

void TrackGroupsController::setKind(const QString &kind) {
    const TrackGroupType type = kind == QLatin1String("artist") ? TrackGroupType::artist : TrackGroupType::album;
    if (type == _type) return;
    _type = type;
    emit kindChanged();
    _rebuild();
}

void TrackGroupsController::setGroupName(const QString &name) {
    if (_detail && name == _groupName) return;
    _detail = true;
    _groupName = name;
    emit kindChanged();
    _rebuild();
}

QString TrackGroupsController::albumSummary(const QList<Track> &tracks) {
    QList<std::optional<QString>> artists;
    for (const Track &track : tracks) artists.append(track.artist);
    const QStringList unique = uniqueGroupValues(artists);
    const QString count = countText("library.trackCount", tracks.size());
    if (unique.isEmpty()) return count;
    return unique.join(kSeparator) + kSeparator + count;
}

QString TrackGroupsController::artistSummary(const QList<Track> &tracks) {
    QList<std::optional<QString>> albums;
    for (const Track &track : tracks) albums.append(track.album);
    return countText("library.albumCount", uniqueGroupValues(albums).size()) + kSeparator +
           countText("library.trackCount", tracks.size());
}

QVariantList TrackGroupsController::detailRows(const QList<Track> &groupTracks, TrackGroupType type,
                                               bool separateDiscs,
                                               const std::function<bool(const QString &)> &isFavorite) {
    QVariantList rows;
    const bool showAlbum = type == TrackGroupType::artist;
    const auto appendTrack = [&](const Track &track, qsizetype queueIndex) {
        QVariantMap row = trackRowMap(track, showAlbum);
        row.insert(QStringLiteral("kind"), QStringLiteral("track"));
        row.insert(QStringLiteral("queueIndex"), int(queueIndex));
        row.insert(QStringLiteral("favorite"), isFavorite ? isFavorite(track.id) : false);
        rows.append(row);
    };
    const auto libraryIndex = [&](const Track &track) {
        for (qsizetype i = 0; i < groupTracks.size(); ++i)
            if (groupTracks.at(i).id == track.id) return i;
        return qsizetype(0);
    };
    if (type == TrackGroupType::album && separateDiscs) {
        const std::map<int, QList<Track>> discs = discGroupsOf(groupTracks);
        if (discs.size() >= 2) {
            for (const auto &[disc, tracks] : discs) {
                rows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("disc")},
                                        {QStringLiteral("disc"), disc},
                                        {QStringLiteral("count"), int(tracks.size())}});
                for (const Track &track : tracks) appendTrack(track, libraryIndex(track));
            }
            return rows;
        }
    }
    for (qsizetype i = 0; i < groupTracks.size(); ++i) appendTrack(groupTracks.at(i), i);
    return rows;
}

void TrackGroupsController::_rebuild() {
    _baseUrl = libraryBaseUrl();
    _groups.clear();
    _groupTracks.clear();
    _rows.clear();
    _summary.clear();
    _headerTrack.clear();
    _errorText.clear();
    if (!_library || (_library->isLoading() && !_library->value())) {
        _status = QStringLiteral("loading");
    } else if (_library->hasError()) {
        _status = QStringLiteral("error");
        _errorText = ApiError::fromObject(_library->error()).message();
    } else {
        _status = QStringLiteral("data");
        const QList<Track> &tracks = _library->value()->tracks;
        const auto isFavorite = [this](const QString &id) { return _isFavorite(id); };
        if (!_detail) {
            for (const TrackGroup &group : groupTracks(tracks, _type)) {
                QVariantMap entry = trackRowMap(group.tracks.first(), false);
                entry.insert(QStringLiteral("name"), group.name);
                entry.insert(QStringLiteral("subtitle"), _type == TrackGroupType::album
                                                             ? albumSummary(group.tracks)
                                                             : artistSummary(group.tracks));
                entry.insert(QStringLiteral("gridSubtitle"), countText("library.trackCount", group.tracks.size()));
                _groups.append(entry);
            }
        } else {
            _groupTracks = tracksOfGroup(tracks, _type, _groupName);
            // An album is listed and played in disc and track-number order.
            if (_type == TrackGroupType::album) _groupTracks = inAlbumOrder(_groupTracks);
            if (!_groupTracks.isEmpty()) {
                _summary = _type == TrackGroupType::album ? albumSummary(_groupTracks) : artistSummary(_groupTracks);
                _headerTrack = trackRowMap(_groupTracks.first(), false);
                auto preferences = ProviderContainer::instance().read(playerPreferencesProvider);
                const bool separate =
                    preferences && !preferences->isLoading() && preferences->preferences().separateAlbumDiscs;
                _rows = detailRows(_groupTracks, _type, separate, isFavorite);
            }
        }
    }
    emit changed();
}

bool TrackGroupsController::_isFavorite(const QString &trackId) const {
    auto collections = ProviderContainer::instance().read(collectionsControllerProvider);
    return collections && collections->isFavoriteTrack(trackId);
}

std::optional<Track> TrackGroupsController::_track(const QString &trackId) const {
    for (const Track &track : _groupTracks)
        if (track.id == trackId) return track;
    if (_library && _library->value())
        for (const Track &track : _library->value()->tracks)
            if (track.id == trackId) return track;
    return std::nullopt;
}

QString TrackGroupsController::artworkSource(const QString &trackId, double logicalSize,
                                             double devicePixelRatio) const {
    return libraryArtworkSource(_baseUrl, trackId, logicalSize, devicePixelRatio);
}

void TrackGroupsController::openGroup(const QString &name) {
    const QString prefix = _type == TrackGroupType::album ? QStringLiteral("/albums/") : QStringLiteral("/artists/");
    emit routeRequested(prefix + TrackWorkflow::encodeUriComponent(name), QVariant());
}

void TrackGroupsController::playGroup() {
    if (_groupTracks.isEmpty()) return;
    runTrackStep(_workflow->playTracks(_groupTracks, 0));
}

void TrackGroupsController::playRow(int queueIndex) {
    if (_groupTracks.isEmpty()) return;
    const int index = queueIndex >= 0 && queueIndex < _groupTracks.size() ? queueIndex : 0;
    runTrackStep(_workflow->playTracks(_groupTracks, index));
}

void TrackGroupsController::toggleFavorite(const QString &trackId) {
    if (const std::optional<Track> track = _track(trackId)) runTrackStep(_workflow->toggleFavorite(*track));
}

QVariantList TrackGroupsController::menuEntries(const QString &trackId) const {
    const std::optional<Track> track = _track(trackId);
    if (!track) return {};
    TrackMenuOptions options;
    options.isFavorite = _isFavorite(trackId);
    options.showOfflineButton = true;
    return trackMenuEntryMaps(*track, options);
}

void TrackGroupsController::triggerMenuAction(const QString &trackId, const QString &actionName) {
    const std::optional<Track> track = _track(trackId);
    const std::optional<TrackMenuAction> action = trackMenuActionNamed(actionName);
    if (!track || !action) return;
    TrackMenuHooks hooks;
    hooks.editMetadata = [this, trackId]() { emit editMetadataRequested(trackId); };
    runTrackMenuAction(*_workflow, *track, *action, hooks);
}

QVariantMap TrackGroupsController::metadataFields(const QString &trackId) const {
    const std::optional<Track> track = _track(trackId);
    return track ? trackMetadataFields(*track) : QVariantMap();
}

void TrackGroupsController::saveMetadata(const QString &trackId, const QString &title, const QString &artist,
                                         const QString &album, const QString &genres) {
    if (const std::optional<Track> track = _track(trackId))
        runTrackStep(_workflow->saveMetadata(*track, title, artist, album, genres));
}

void TrackGroupsController::retry() { ProviderContainer::instance().invalidate(tracksProvider); }

}  // namespace moravine
