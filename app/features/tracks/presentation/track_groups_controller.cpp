/*
 * Serves two kinds of page: a list of albums or artists, and the tracks of one group once
 * setGroupName() has been called. _follow() subscribes to the group index or to the group's
 * tracks, and the callbacks store the value and call _rebuild(), which derives status, texts and
 * rows and emits changed(). On a list page _rebuild() passes the index to _regroup(), which fills
 * the model at once from an existing tally or later from a worker thread. The listing behind the
 * model creates an entry only when its row is asked for.
 */
#include "features/tracks/presentation/track_groups_controller.h"

#include "core/config/server_config_controller.h"
#include "core/network/api_error.h"
#include "features/collections/application/collections_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "library/application/tracks_providers.h"
#include "library/presentation/library_track_actions.h"
#include "l10n/app_localizations.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <optional>
#include <vector>

namespace moravine {

namespace {

QString countText(const char *key, qsizetype count) {
    return AppLocalizations::of().text(QString::fromLatin1(key), {{QStringLiteral("count"), int(count)}});
}

const QString kTrackGroupsControllerSeparator = QStringLiteral(" · ");

}  // namespace

// ---- list model ----------------------------------------------------------------

namespace {
// A single role carries the whole entry as one map, so new fields need no new roles.
constexpr int kGroupEntryRole = Qt::UserRole + 1;
}

void TrackGroupListModel::setListing(TrackGroupListing listing) {
    // The sizes are compared before the old listing is replaced, and countChanged follows the
    // reset so that its receivers already read the new count.
    const bool countChanges = listing.size() != _listing.size();
    beginResetModel();
    _listing = std::move(listing);
    endResetModel();
    if (countChanges) emit countChanged();
}

QVariantMap TrackGroupListModel::entryMap(int row) const {
    // A row outside the listing gives an empty map. This is also the bounds check for
    // TrackGroupListing::entry(), which makes none of its own.
    if (row < 0 || row >= _listing.size()) return {};
    return _summary(_listing.entry(row));
}

QVariant TrackGroupListModel::data(const QModelIndex &index, int role) const {
    if (role != kGroupEntryRole || !index.isValid()) return {};
    return entryMap(index.row());
}

QHash<int, QByteArray> TrackGroupListModel::roleNames() const { return {{kGroupEntryRole, "groupEntry"}}; }

// ---- controller ------------------------------------------------------------------

TrackGroupsController::TrackGroupsController(QObject *parent) : QObject(parent) {
    // The model gets its maps through this callback because the subtitle depends on the kind of
    // grouping, which the controller knows.
    _groupModel = new TrackGroupListModel([this](const TrackGroupEntry &entry) { return _entryMap(entry); }, this);
    _workflow = pageTrackWorkflow(this);

    ProviderContainer &container = ProviderContainer::instance();
    // QML sets the kind and the group name right after construction: the
    // library is followed once they are known (a list page never loads the
    // whole track list).
    QMetaObject::invokeMethod(this, &TrackGroupsController::_follow, Qt::QueuedConnection);
    // The three subscriptions below do not bring in groups or tracks; they rebuild because the
    // rows also depend on favourites and the disc preference, and artwork on the base URL.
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

void TrackGroupsController::_follow() {
    ProviderContainer &container = ProviderContainer::instance();
    // From here on the setters may call _follow() themselves. Before that they only store their
    // values, and the queued first call picks them up together.
    _following = true;
    if (_detail) {
        // The key joins kind and name, so an album and an artist of the same name are followed
        // separately. An unchanged key with an active subscription returns early and keeps the
        // loaded tracks.
        const QString key = groupTracksKey(_type == TrackGroupType::album, _groupName);
        if (_tracksSubscription.active() && key == _followedKey) return;
        _indexSubscription.reset();
        _groupIndex.reset();
        _followedKey = key;
        const Provider<TracksAsyncValue<QList<Track>>> &provider = libraryGroupTracksProvider(key);
        _tracksSubscription = container.listen<TracksAsyncValue<QList<Track>>>(
            provider,
            [this](const std::shared_ptr<TracksAsyncValue<QList<Track>>> &value) {
                _library = value;
                _rebuild();
            },
            true);
        // A list kept from an earlier failure is loaded again for a new view.
        if (_library && _library->hasError()) invalidateLibraryTracks(container);
    } else {
        // The index serves albums and artists alike, so one subscription is enough for a list page
        // whatever its kind.
        if (_indexSubscription.active()) return;
        _indexSubscription = container.listen<TracksAsyncValue<LibraryGroupIndex>>(
            libraryGroupIndexProvider,
            [this](const std::shared_ptr<TracksAsyncValue<LibraryGroupIndex>> &value) {
                _groupIndex = value;
                _rebuild();
            },
            true);
        if (_groupIndex && _groupIndex->hasError()) container.invalidate(libraryGroupIndexProvider);
    }
}

void TrackGroupsController::setKind(const QString &kind) {
    // Anything other than "artist" counts as album.
    const TrackGroupType type = kind == QLatin1String("artist") ? TrackGroupType::artist : TrackGroupType::album;
    if (type == _type) return;
    _type = type;
    emit kindChanged();
    // Only a detail page has to follow another source when the kind changes. A list page keeps its
    // index, and _rebuild() groups it again for the new type.
    if (_following && _detail) _follow();
    _rebuild();
}

void TrackGroupsController::setGroupName(const QString &name) {
    // The _detail test lets the first call through even when the name equals the initial one,
    // since that call is what switches to the detail page.
    if (_detail && name == _groupName) return;
    _detail = true;
    _groupName = name;
    emit kindChanged();
    if (_following) _follow();
    _rebuild();
}

// Both track-list overloads reduce the tracks to their distinct names and pass them on, so a
// detail header and a list entry get their wording from the same place.
QString TrackGroupsController::albumSummary(const QList<Track> &tracks) {
    QList<std::optional<QString>> artists;
    for (const Track &track : tracks) artists.append(track.artist);
    return albumSummary(uniqueGroupValues(artists), tracks.size());
}

QString TrackGroupsController::artistSummary(const QList<Track> &tracks) {
    QList<std::optional<QString>> albums;
    for (const Track &track : tracks) albums.append(track.album);
    return artistSummary(uniqueGroupValues(albums), tracks.size());
}

QString TrackGroupsController::albumSummary(const QStringList &uniqueArtists, qsizetype trackCount) {
    const QString count = countText("library.trackCount", trackCount);
    // Artists "A" and "B" give "A · B · " followed by the track count. Without any artist the
    // count stands alone, with no leading separator.
    if (uniqueArtists.isEmpty()) return count;
    return uniqueArtists.join(kTrackGroupsControllerSeparator) + kTrackGroupsControllerSeparator + count;
}

QString TrackGroupsController::artistSummary(const QStringList &uniqueAlbums, qsizetype trackCount) {
    return countText("library.albumCount", uniqueAlbums.size()) + kTrackGroupsControllerSeparator + countText("library.trackCount", trackCount);
}

QList<TrackGroupEntry> TrackGroupsController::groupEntries(const QList<Track> &tracks, TrackGroupType type) {
    // Goes through a group index, so entries made from plain tracks are named and ordered like
    // those of a library list.
    return groupEntries(LibraryGroupIndex::fromTracks(tracks), type);
}

QList<TrackGroupEntry> TrackGroupsController::groupEntries(const LibraryGroupIndex &library, TrackGroupType type) {
    const TrackGroupListing listing(library, type);
    QList<TrackGroupEntry> entries;
    // Unlike the model, this creates every entry up front.
    entries.reserve(listing.size());
    for (qsizetype at = 0; at < listing.size(); ++at) entries.append(listing.entry(at));
    return entries;
}

TrackGroupListing::TrackGroupListing(const LibraryGroupIndex &library, TrackGroupType type)
    : _library(library), _albums(type == TrackGroupType::album) {
    // As groupTracks() and uniqueGroupValues() group and name them, from
    // the groups tallied as the list was read (or tallied here in one pass):
    // only the groups are gone over, not the tracks.
    // Their order too was settled as they were tallied.
    _tally = library.groups ? library.groups : std::make_shared<const LibraryGroupTally>(LibraryGroupTally::of(library));
    _order = _tally->order(_albums);
    // A settled order holds one index for each group, so equal sizes mean there is nothing to
    // sort. Otherwise a copy is sorted, because the tally is shared and const, and the order is
    // then read again from that copy.
    if (_order.size() == _tally->groups(_albums).size()) return;
    // (A tally not settled: sorted here.)
    LibraryGroupTally settled = *_tally;
    settled.settleOrder();
    _tally = std::make_shared<const LibraryGroupTally>(std::move(settled));
    _order = _tally->order(_albums);
}

TrackGroupEntry TrackGroupListing::entry(qsizetype at) const {
    // Two steps lead to the group: the list position picks an index from the order, and that index
    // picks the group. With the order {2, 0, 1}, position 0 shows group 2. The caller must keep
    // `at` within size().
    const LibraryGroupTally::Group &group = _tally->groups(_albums)[size_t(_order[size_t(at)])];
    QStringList values;
    values.reserve(group.valueTexts.size());
    for (const qint32 text : group.valueTexts) values.append(_library.texts.at(text).trimmed());
    // If the library kept no track for the group's first row, a bare one is made from that row's
    // id, so artwork and actions still have an id to work with.
    const auto record = _library.firstTracks.constFind(group.firstRow);
    return TrackGroupEntry{_library.texts.at(group.nameText).trimmed(),
                           record != _library.firstTracks.constEnd() ? *record
                                                                     : Track(_library.idAt(group.firstRow), QString()),
                           std::move(values), group.trackCount, _library.firstItems.value(group.firstRow)};
}

Track TrackGroupEntry::firstTrack() const {
    // The raw item is parsed only when a row is shown. Without one, or if it cannot be parsed, the
    // prepared track is used.
    if (firstItem.isEmpty()) return first;
    return Track::fromJsonItem(firstItem).value_or(first);
}

QVariantMap TrackGroupsController::_entryMap(const TrackGroupEntry &entry) const {
    QVariantMap map = trackRowMap(entry.firstTrack(), false);
    map.insert(QStringLiteral("name"), entry.name);
    // The type comes from _grouped and not from _type: after a change of kind the model keeps its
    // old entries until the new grouping is in, and their values must be worded as what they are.
    map.insert(QStringLiteral("subtitle"), _grouped.type == TrackGroupType::album
                                               ? albumSummary(entry.uniqueValues, entry.trackCount)
                                               : artistSummary(entry.uniqueValues, entry.trackCount));
    map.insert(QStringLiteral("gridSubtitle"), countText("library.trackCount", entry.trackCount));
    return map;
}

QVariantList TrackGroupsController::groups() const {
    QVariantList list;
    // While loading, after an error and on a detail page the list is empty, even if the model
    // still holds entries.
    if (_status != QLatin1String("data") || _detail) return list;
    for (int row = 0; row < _groupModel->count(); ++row) list.append(_groupModel->entryMap(row));
    return list;
}

void TrackGroupsController::_regroup(const LibraryGroupIndex &library) {
    // Each call makes earlier ones stale, including a call that finishes at once. If a worker
    // started as generation 5 ends after generation 6 began, its result is dropped.
    const quint64 generation = ++_groupingGeneration;
    const TrackGroupType type = _type;
    if (library.groups) {
        // Tallied and put in order as it was read: listing it takes the
        // order and no more, at once.
        _grouping = Grouping{};
        // _grouped is set before the model is reset, since views may read rows during the reset
        // and _entryMap() takes the type from it.
        _grouped = Grouping{library.rows, type, true};
        _groupModel->setListing(TrackGroupListing(library, type));
        return;
    }
    // Marks this library and type as under way, so rebuilds caused by favourites or preferences
    // meanwhile do not start the same work again.
    _grouping = Grouping{library.rows, _type, true};
    // The watcher is a child: a view closed meanwhile takes it along, and
    // the worker's result then goes nowhere.
    auto *watcher = new QFutureWatcher<TrackGroupListing>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation]() {
        // Comes before the generation check so that stale watchers are freed too. The deletion
        // waits for the event loop, so result() can still be read below.
        watcher->deleteLater();
        if (generation != _groupingGeneration) return;
        _grouped = _grouping;
        _grouping = Grouping{};
        _groupModel->setListing(watcher->result());
        // Now that the grouping matches, this rebuild moves the status from "loading" to "data".
        _rebuild();
    });
    // The worker gets its own copies of library and type and touches no member of the controller,
    // which may change or be destroyed while it runs.
    watcher->setFuture(QtConcurrent::run(
        [library, type] { return TrackGroupListing(library, type); }));
}

QVariantList TrackGroupsController::detailRows(const QList<Track> &groupTracks, TrackGroupType type,
                                               bool separateDiscs,
                                               const std::function<bool(const QString &)> &isFavorite) {
    QVariantList rows;
    const bool showAlbum = type == TrackGroupType::artist;
    // queueIndex is the track's position in groupTracks, the list playRow() plays from. Disc
    // headings take up rows but no index, so a row number must not be used in its place.
    const auto appendTrack = [&](const Track &track, qsizetype queueIndex) {
        QVariantMap row = trackRowMap(track, showAlbum);
        row.insert(QStringLiteral("kind"), QStringLiteral("track"));
        row.insert(QStringLiteral("queueIndex"), int(queueIndex));
        row.insert(QStringLiteral("favorite"), isFavorite ? isFavorite(track.id) : false);
        rows.append(row);
    };
    // The disc groups hold tracks without their queue position, so it is looked up by id. Tracks
    // sharing an id get the first one's position, and an id not found gets 0.
    const auto libraryIndex = [&](const Track &track) {
        for (qsizetype i = 0; i < groupTracks.size(); ++i)
            if (groupTracks.at(i).id == track.id) return i;
        return qsizetype(0);
    };
    if (type == TrackGroupType::album && separateDiscs) {
        const std::map<int, QList<Track>> discs = discGroupsOf(groupTracks);
        // Headings appear only with two or more discs; a single disc falls through to the plain
        // list. The map is ordered by key, so discs come in ascending number.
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
    _groupTracks.clear();
    _rows.clear();
    _summary.clear();
    _headerTrack.clear();
    // After Retry the failure stays on screen until the reload has ended.
    const bool reloading = _detail ? _library && _library->isLoading() && !_library->value()
                                   : _groupIndex && _groupIndex->isLoading() && !_groupIndex->value();
    // Returns before _status and _errorText are touched, which is what keeps the failure visible.
    // The first rebuild that is no longer waiting for a value ends the retry.
    if (_retrying && reloading) {
        emit changed();
        return;
    }
    _retrying = false;
    _errorText.clear();
    // The cast gives both branches the common base type, so loading and error are read in one way
    // for either source.
    const TracksAsyncNotifier *followed =
        _detail ? static_cast<const TracksAsyncNotifier *>(_library.get()) : _groupIndex.get();
    const bool hasValue = _detail ? _library && _library->value() : _groupIndex && _groupIndex->value();
    // A reload that still holds a value does not count as loading, so the content stays on screen
    // while it is refreshed.
    if (!followed || (followed->isLoading() && !hasValue)) {
        _status = QStringLiteral("loading");
    } else if (followed->hasError()) {
        // Tested ahead of the data branches, so a source with an error shows it even if it still
        // holds a value.
        _status = QStringLiteral("error");
        _errorText = ApiError::fromObject(followed->error()).message();
    } else if (!_detail) {
        _status = QStringLiteral("data");
        // Grouping a large library not tallied yet takes a while: on a
        // worker, the loading view showing meanwhile.
        const LibraryGroupIndex &library = *_groupIndex->value();
        // Work starts only if neither the finished nor the running grouping fits this library and
        // type. With a ready tally _regroup() updates _grouped before returning, so the next line
        // leaves the status at "data"; otherwise it stays "loading" until the worker is done.
        if (!_grouped.matches(library, _type) && !_grouping.matches(library, _type)) _regroup(library);
        if (!_grouped.matches(library, _type)) _status = QStringLiteral("loading");
    } else {
        _status = QStringLiteral("data");
        const QList<Track> &tracks = *_library->value();
        const auto isFavorite = [this](const QString &id) { return _isFavorite(id); };
        _groupTracks = tracksOfGroup(tracks, _type, _groupName);
        // An album is listed and played in disc and track-number order.
        if (_type == TrackGroupType::album) _groupTracks = inAlbumOrder(_groupTracks);
        // A group without tracks is still "data", only with no summary, header or rows. The check
        // also guards first(), which needs a non-empty list.
        if (!_groupTracks.isEmpty()) {
            _summary = _type == TrackGroupType::album ? albumSummary(_groupTracks) : artistSummary(_groupTracks);
            _headerTrack = trackRowMap(_groupTracks.first(), false);
            auto preferences = ProviderContainer::instance().read(playerPreferencesProvider);
            // While the preferences are loading the discs are listed together; their subscription
            // rebuilds the rows once they arrive.
            const bool separate =
                preferences && !preferences->isLoading() && preferences->preferences().separateAlbumDiscs;
            _rows = detailRows(_groupTracks, _type, separate, isFavorite);
        }
    }
    emit changed();
}

bool TrackGroupsController::_isFavorite(const QString &trackId) const {
    auto collections = ProviderContainer::instance().read(collectionsControllerProvider);
    return collections && collections->isFavoriteTrack(trackId);
}

// The group's own tracks are searched first, then the whole followed list. On a list page neither
// holds anything, so the result is empty and toggleFavorite() does nothing.
std::optional<Track> TrackGroupsController::_track(const QString &trackId) const {
    for (const Track &track : _groupTracks)
        if (track.id == trackId) return track;
    if (_library && _library->value())
        for (const Track &track : *_library->value())
            if (track.id == trackId) return track;
    return std::nullopt;
}

QString TrackGroupsController::artworkSource(const QString &trackId, double logicalSize,
                                             double devicePixelRatio) const {
    return libraryArtworkSource(_baseUrl, trackId, logicalSize, devicePixelRatio);
}

void TrackGroupsController::openGroup(const QString &name) {
    // The name becomes a single path segment, so it is encoded: a slash in a name like "A/B" would
    // otherwise split the route.
    const QString prefix = _type == TrackGroupType::album ? QStringLiteral("/albums/") : QStringLiteral("/artists/");
    emit routeRequested(prefix + TrackWorkflow::encodeUriComponent(name), QVariant());
}

void TrackGroupsController::playGroup() {
    if (_groupTracks.isEmpty()) return;
    runTrackStep(_workflow->playTracks(_groupTracks, 0));
}

void TrackGroupsController::playRow(int queueIndex) {
    if (_groupTracks.isEmpty()) return;
    // The whole group is queued and the index only picks where playback starts. One outside the
    // list, such as -1, starts at the first track.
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
    // Read from the collections at the time of the call, not from the built rows, so the menu
    // reflects the current state.
    options.isFavorite = _isFavorite(trackId);
    options.showOfflineButton = true;
    return trackMenuEntryMaps(*track, options);
}

void TrackGroupsController::triggerMenuAction(const QString &trackId, const QString &actionName) {
    runPageTrackMenuAction(this, *_workflow, _track(trackId), actionName);
}

QVariantMap TrackGroupsController::metadataFields(const QString &trackId) const {
    return trackMetadataFields(_track(trackId));
}

void TrackGroupsController::saveMetadata(const QString &trackId, const QString &title, const QString &artist,
                                         const QString &album, const QString &genres) {
    saveTrackMetadata(*_workflow, _track(trackId), title, artist, album, genres);
}

void TrackGroupsController::retry() {
    // Set before the invalidation, because _rebuild() reads the flag as soon as the reload reports
    // itself. Outside the error state it stays false, and a reload then shows its normal status.
    _retrying = _status == QLatin1String("error");
    invalidateLibraryTracks(ProviderContainer::instance());
}

}  // namespace moravine
