/*
 * Gathers the player controller's state, the preferences, the favourites and the playlists into
 * values that QML reads through properties. Provider subscriptions and controller signals end in
 * one of the refresh methods, which update the members first and then emit the signal of their
 * group. A controller state goes through refreshPlayback, which copies it into _state and then
 * works on the track, the playback facts and the position, in that order. Actions run the other
 * way, as guarded coroutines on the controllers, and their effects are seen when the same
 * subscriptions and signals fire. PlayerArtworkRules at the end builds cover URLs without a page
 * model.
 */
#include "features/player/presentation/page/player_page_model.h"

#include "library/application/track_route_extra.h"
#include "library/domain/bitrate_rules.h"

#include "core/async/discard_result.h"
#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/routing/app_router.h"
#include "features/collections/application/collections_controller.h"
#include "features/player/application/desktop_lyrics_switch.h"
#include "features/player/presentation/page/player_page_rules.h"
#include "features/player/presentation/player_display_format.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/preferences/domain/preference_enums.h"
#include "library/application/tracks_providers.h"
#include "l10n/app_localizations.h"
#include "l10n/l10n_helpers.h"

#include <QTimer>
#include <QGuiApplication>
#include <QUrl>

namespace moravine {

namespace {

const QString kPlayerPageModelModule = QStringLiteral("player");

// Looks the text up in the active language on each call, so nothing is cached: after a language
// change the getters that use it only need their notify signal.
QString localized(const char *key, const QVariantMap &args = {}) {
    return AppLocalizations::of().text(QString::fromLatin1(key), args);
}

}  // namespace

PlayerPageModel::PlayerPageModel(QObject *parent) : QObject(parent) {
    ProviderContainer &c = ProviderContainer::instance();
    // The provider listeners are plain callbacks without a QObject context, so nothing disconnects
    // them by way of Qt. Each one checks this pointer before it touches the page.
    QPointer<PlayerPageModel> guard(this);
    _subscriptions.push_back(c.listen<PlayerController>(playerControllerProvider, [guard](const auto &player) {
        // Attaching to the controller already held would only repeat the connections, so an
        // unchanged value is ignored.
        if (guard && player != guard->_player) guard->attach(player);
    }));
    // One callback serves all preference providers: refreshPreferences reads the whole group
    // again, so it needs neither the value nor its source.
    const auto onPreferences = [guard](const auto &) {
        if (guard) guard->refreshPreferences();
    };
    _subscriptions.push_back(c.listen<bool>(drivingModeEnabledProvider, onPreferences));
    _subscriptions.push_back(c.listen<PlayerLayoutStyle>(playerLayoutStyleProvider, onPreferences));
    _subscriptions.push_back(c.listen<DesktopPlayerSidePanel>(desktopPlayerSidePanelProvider, onPreferences));
    _subscriptions.push_back(c.listen<PlayerSecondScreen>(playerSecondScreenProvider, onPreferences));
    _subscriptions.push_back(c.listen<bool>(showPlaybackInfoChipsProvider, onPreferences));
    _subscriptions.push_back(c.listen<qint64>(inAppLyricsColorArgbProvider, onPreferences));
    const auto onCollections = [guard](const auto &) {
        if (guard) guard->refreshCollections();
    };
    _subscriptions.push_back(c.listen<QStringList>(favoriteTrackIdsProvider, onCollections));
    _subscriptions.push_back(c.listen<QList<Playlist>>(playlistsProvider, onCollections));
    if (auto lyrics = c.read(desktopLyricsSwitchProvider)) {
        lyrics->onStateChanged(this, [this]() { refreshPreferences(); });
        // Back in the foreground: the panel may have been closed or the
        // compositor changed meanwhile, so its status is read again.
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                // Only the change to active matters here; going to the background or being
                // suspended starts no refresh.
                if (state != Qt::ApplicationActive) return;
                auto controller = ProviderContainer::instance().read(desktopLyricsSwitchProvider);
                if (controller) run("refresh_desktop_lyrics_status", [controller]() { return controller->refreshStatus(); });
            });
    }
    // The track's title and artist are stored as localized text, so they are rebuilt by force
    // although the track is the same. The mode and delivery labels are built when read, so the
    // signal is enough for them. The position text is stored too, and publishPosition would not
    // renew it before the next full second.
    connect(AppLocalizations::notifier(), &ActiveLocaleNotifier::activeChanged, this, [this]() {
        refreshTrack(true);
        Q_EMIT playbackChanged();
        _positionText = PlayerPageRules::formatPlaybackTime(_state.position);
        Q_EMIT positionTextChanged();
        Q_EMIT collectionsChanged();
    });
    // A cover that turns up later changes no track fact, so without force refreshTrack would
    // return early and keep the old artwork URL.
    connect(&_keptCover, &KeptCover::found, this, [this]() { refreshTrack(true); });
    // The first fill happens here, so that a view reading the properties right after construction
    // gets real values.
    attach(c.read(playerControllerProvider));
    refreshPreferences();
    refreshCollections();
}

// Cut before the members are destroyed: QObject's own clean-up of connections comes only after
// them.
PlayerPageModel::~PlayerPageModel() { disconnect(_stateConnection); }

// Takes a null controller as well: refreshPlayback then falls back to an empty PlaybackState,
// which clears the track and the playback values of the previous controller.
void PlayerPageModel::attach(std::shared_ptr<PlayerController> player) {
    disconnect(_stateConnection);
    _player = std::move(player);
    if (_player) {
        _stateConnection = connect(_player.get(), &PlayerController::stateChanged, this, &PlayerPageModel::refreshPlayback);
        // While a cast session leads, the transport shows and skips its target.
        connect(_player.get(), &PlayerController::castSessionChanged, this, &PlayerPageModel::refreshPlayback);
    }
    refreshPlayback();
}

// Read anew on each call, so a switch of server takes effect at the next cover URL. The default
// server stands in both when there is no config controller and when it has no current server.
QString PlayerPageModel::activeBaseUrl() const {
    if (auto config = ProviderContainer::instance().read(serverConfigControllerProvider); config && config->current())
        return config->current()->baseUrl;
    return resolveDefaultServerUrl();
}

// The position is left out on purpose: two states that differ only in position give equal facts,
// so a position report does not emit playbackChanged. The list fills PlaybackFacts by position and
// must keep the order of its members. The two cast fields stay false here, since they come from
// the controller and not from the state.
PlayerPageModel::PlaybackFacts PlayerPageModel::playbackFactsOf(const PlaybackState &state, int seekCount) {
    return {state.status,           state.isBuffering,      state.duration.count(),
            state.canSkipPrevious(), state.canSkipNext(),   state.playbackMode,
            state.errorMessage,     state.audioFormat,      state.isTranscoding,
            seekCount};
}

// Filled by position like the playback facts. The leading true tells a track with empty fields
// from no track at all.
PlayerPageModel::TrackFacts PlayerPageModel::trackFactsOf(const std::optional<Track> &track) {
    if (!track) return {};
    return {true,          track->id,        track->title,       track->artist,      track->album,
            track->artworkUrl, track->extension, track->parentPath, track->sizeBytes, track->cueOffsetMs,
            track->cueDurationMs};
}

void PlayerPageModel::refreshPlayback() {
    // Must come first: refreshTrack, the facts and publishPosition all work from this copy.
    _state = _player ? _player->state() : PlaybackState{};
    refreshTrack();
    PlaybackFacts facts = playbackFactsOf(_state, _seekCount);
    // The controller's transport answers replace the skip flags taken from the state, and they
    // match what the getters return. Without them a change in a cast session that leaves
    // PlaybackState equal would go unnoticed.
    if (_player) {
        facts.castPlaying = _player->transportPlaying();
        facts.canSkipPrevious = _player->transportCanSkipPrevious();
        facts.canSkipNext = _player->transportCanSkipNext();
        facts.castSeekable = _player->transportCanSeek();
    }
    // The facts are empty before the first call, so that call emits whatever the state holds.
    if (!_playbackFacts || !(facts == *_playbackFacts)) {
        _playbackFacts = std::move(facts);
        Q_EMIT playbackChanged();
    }
    publishPosition();
}

void PlayerPageModel::setFollowsPosition(bool follows) {
    if (follows == _followsPosition) return;
    _followsPosition = follows;
    Q_EMIT followsPositionChanged();
    // Turning it on publishes the latest position at once, because _state was kept up to date
    // meanwhile. Turning it off makes this call return without effect.
    publishPosition();
}

// The getters return _shownPosition and _shownBuffer rather than _state, so while the page does
// not follow, a view that reads them still gets the values last published.
void PlayerPageModel::publishPosition() {
    if (!_followsPosition) return;
    if (_state.position.count() != _shownPosition || _state.buffer.count() != _shownBuffer) {
        _shownPosition = _state.position.count();
        _shownBuffer = _state.buffer.count();
        Q_EMIT positionChanged();
    }
    // The read-out shows whole seconds: it changes once a second at most.
    if (const qint64 second = std::max<qint64>(0, _state.position.count() / 1000); second != _positionSecond) {
        _positionSecond = second;
        _positionText = PlayerPageRules::formatPlaybackTime(_state.position);
        Q_EMIT positionTextChanged();
    }
}

// Works in two stages. Equal facts end it before any text is built; otherwise the texts are built
// into locals and compared with the members, and trackChanged goes out only if something visible
// differs. A changed file size on a CUE track, for instance, passes the first stage but alters no
// text.
void PlayerPageModel::refreshTrack(bool force) {
    const std::optional<Track> &track = _state.currentTrack;
    TrackFacts facts = trackFactsOf(track);
    if (!force && _trackFacts && facts == *_trackFacts) {
        // The track is stored even when its facts are equal, so that fields not among the facts
        // stay current for detailsExtra.
        _track = track;
        return;
    }
    _trackFacts = std::move(facts);
    const AppLocalizations &l10n = AppLocalizations::of();
    QString title, artist, identity, heading, artwork;
    if (track) {
        title = TrackL10n::localizedTitle(*track, l10n);
        artist = TrackL10n::localizedArtist(*track, l10n);
        const QString album = track->album.value_or(QString()).trimmed();
        // The trimmed album only decides whether there is one; the line shows it as stored. Artist
        // "A" and album "B" give "A · B", while an album of blanks gives just "A".
        identity = album.isEmpty() ? artist : artist + QStringLiteral(" · ") + *track->album;
        heading = identity;
        // A CUE track has no size of its own (the parent file's is not it).
        const QString size = isCueTrack(*track) ? QString() : PlayerPageRules::formatBytes(track->sizeBytes.value_or(0));
        if (!size.isEmpty()) heading += QStringLiteral(" · ") + size;
        // follow comes before url, so that the kept cover asked for below belongs to this track
        // and not to the one before.
        _keptCover.follow(track->id);
        artwork = playerCoverUrl(*track, _keptCover.url(), activeBaseUrl());
    }
    // Compared by id, and two missing tracks count as the same. This and the extension check need
    // the old _track, so both must stay above its assignment.
    const bool sameTrack = track.has_value() == _track.has_value() && (!track || track->id == _track->id);
    // A renewed token alone does not make a new cover: the cover is asked
    // for through artworkRequestUrl, which puts the current token in.
    if (sameTrack && !_artworkUrl.isEmpty() && !artwork.isEmpty() && artwork != _keptCover.url()) artwork = _artworkUrl;
    // The extension is in none of the texts, but trackExtension is notified by trackChanged, so it
    // has to be compared separately.
    const bool extensionChanged = (track ? track->extension : std::nullopt) != (_track ? _track->extension : std::nullopt);
    const bool changed = !sameTrack || extensionChanged || title != _title || artist != _artist
        || identity != _identityLine || heading != _headingLine || artwork != _artworkUrl;
    _track = track;
    if (!changed) return;
    _title = title;
    _artist = artist;
    _identityLine = identity;
    _headingLine = heading;
    _artworkUrl = artwork;
    Q_EMIT trackChanged();
}

// Every preference is read again, so each listener can call this without saying what changed.
void PlayerPageModel::refreshPreferences() {
    ProviderContainer &c = ProviderContainer::instance();
    _drivingMode = *c.read(drivingModeEnabledProvider);
    _layoutStyle = enumName(*c.read(playerLayoutStyleProvider));
    _sidePanel = enumName(*c.read(desktopPlayerSidePanelProvider));
    _secondScreen = enumName(*c.read(playerSecondScreenProvider));
    _showInfoChips = *c.read(showPlaybackInfoChipsProvider);
    // The colour is stored as a 64-bit number of which the low 32 bits are ARGB: 4294967295
    // becomes 0xFFFFFFFF, opaque white. fromRgba keeps the alpha, which a QColor built straight
    // from a QRgb would ignore.
    _lyricColor = QColor::fromRgba(QRgb(quint32(*c.read(inAppLyricsColorArgbProvider))));
    auto lyrics = c.read(desktopLyricsSwitchProvider);
    _desktopLyricsEnabled = lyrics && lyrics->isEnabled();
    Q_EMIT preferencesChanged();
}

void PlayerPageModel::setLibraryWanted(bool wanted) {
    if (wanted == _libraryWanted) return;
    // Set before the subscription starts, because refreshCollections consults the flag and would
    // otherwise leave the library map empty.
    _libraryWanted = wanted;
    if (wanted) {
        // Listening keeps the list (and loads it when nobody has yet).
        QPointer<PlayerPageModel> guard(this);
        _librarySubscription = ProviderContainer::instance().listen<TracksAsyncValue<TrackList>>(
            tracksProvider,
            [guard](const auto &value) {
                if (!guard || !value) return;
                // The list loads after the provider is built: follow its changes too.
                QObject::connect(value.get(), &TracksAsyncNotifier::changed, guard, [guard]() {
                    if (guard) guard->refreshCollections();
                });
                guard->refreshCollections();
            },
            true);
    } else {
        // Dropping the subscription is not enough to free the tracks: the refresh that follows
        // sees the flag false and empties the map.
        _librarySubscription.reset();
        refreshCollections();
    }
    Q_EMIT libraryWantedChanged();
}

// Rebuilds the lookup from track id to track from nothing each time. The map is empty while the
// library is not wanted or its list has no value yet, and if an id occurs twice the later track
// wins.
void PlayerPageModel::refreshCollections() {
    ProviderContainer &c = ProviderContainer::instance();
    _favoriteIds = *c.read(favoriteTrackIdsProvider);
    _playlists = *c.read(playlistsProvider);
    _libraryTracks.clear();
    // Only an existing list is read: opening the player never loads the library.
    if (auto tracks = _libraryWanted && c.exists(tracksProvider) ? c.read(tracksProvider) : nullptr;
        tracks && tracks->value())
        for (const Track &track : tracks->value()->tracks) _libraryTracks.insert(track.id, track);
    Q_EMIT collectionsChanged();
    Q_EMIT trackChanged();  // the favourite flag
}

bool PlayerPageModel::isFavorite() const { return _track && _favoriteIds.contains(_track->id); }

QVariant PlayerPageModel::detailsExtra() const { return _track ? TrackRouteExtra::wrap(*_track) : QVariant(); }

// The id becomes a single segment in the middle of the path, so it is encoded before the parts are
// joined. Without a track the route is empty.
QString PlayerPageModel::detailsRoute() const {
    if (!_track) return {};
    return QStringLiteral("/tracks/") + AppRouter::encodeComponent(_track->id) + QStringLiteral("/details");
}

QString PlayerPageModel::lyricsRoute() const {
    if (!_track) return {};
    return QStringLiteral("/player/lyrics/") + AppRouter::encodeComponent(_track->id);
}

// Asks the controller rather than _state, so that during a cast session the button shows what the
// target does. togglePlay decides by the same answer.
bool PlayerPageModel::playing() const {
    return _player ? _player->transportPlaying() : _state.status == PlaybackStatus::playing;
}

// Also blocks seeking: seekable is false while this is true.
bool PlayerPageModel::busy() const { return _state.status == PlaybackStatus::loading || _state.isBuffering; }

// Gives fixed identifiers for QML to compare, unlike modeLabel, whose text follows the language.
// repeatAll leaves the switch and shares the final return, which also covers a value outside the
// enum.
QString PlayerPageModel::playbackMode() const {
    switch (_state.playbackMode) {
    case PlaybackMode::sequential: return QStringLiteral("sequential");
    case PlaybackMode::repeatOne: return QStringLiteral("repeatOne");
    case PlaybackMode::shuffle: return QStringLiteral("shuffle");
    case PlaybackMode::repeatAll: break;
    }
    return QStringLiteral("repeatAll");
}

QString PlayerPageModel::modeLabel() const {
    switch (_state.playbackMode) {
    case PlaybackMode::sequential: return localized("playerPage.modeSequential");
    case PlaybackMode::repeatOne: return localized("playerPage.modeRepeatOne");
    case PlaybackMode::shuffle: return localized("playerPage.modeShuffle");
    case PlaybackMode::repeatAll: break;
    }
    return localized("playerPage.modeRepeatAll");
}

QString PlayerPageModel::formatLabel() const { return PlayerPageRules::formatLabel(_state.audioFormat).value_or(QString()); }

QString PlayerPageModel::deliveryLabel() const {
    return _state.isTranscoding ? localized("playerPage.transcodedDelivery") : localized("playerPage.directDelivery");
}

QString PlayerPageModel::durationText() const {
    // A duration of zero or less counts as unknown and shows dashes instead of "0:00".
    if (_state.duration.count() <= 0) return QStringLiteral("--:--");
    return PlayerPageRules::formatPlaybackTime(_state.duration);
}

// Counts the favourites found in the loaded library: of five favourites with three in the map the
// result is 3. While the library is not wanted the map is empty and the result is 0.
int PlayerPageModel::resolvedFavoriteCount() const {
    int count = 0;
    for (const QString &id : _favoriteIds) count += _libraryTracks.contains(id) ? 1 : 0;
    return count;
}

// Copies each playlist into a map, because QML cannot read the fields of a plain C++ struct in a
// list.
QVariantList PlayerPageModel::playlists() const {
    QVariantList list;
    for (const Playlist &playlist : _playlists)
        list.append(QVariantMap{{QStringLiteral("id"), playlist.id},
                                {QStringLiteral("name"), playlist.name},
                                {QStringLiteral("trackIds"), playlist.trackIds},
                                {QStringLiteral("count"), int(playlist.trackIds.size())}});
    return list;
}

// ---- rules ---------------------------------------------------------------------------------

QString PlayerPageModel::layoutFor(double width, double height) const {
    return PlayerPageRules::layoutFor(width, height, _drivingMode);
}
// QML passes numbers as doubles; the conversion cuts the fraction off, so 1536.9 counts as 1536
// bytes.
QString PlayerPageModel::formatBytes(double bytes) { return PlayerPageRules::formatBytes(qint64(bytes)); }
QString PlayerPageModel::formatTime(double ms) {
    return PlayerPageRules::formatPlaybackTime(std::chrono::milliseconds(qint64(ms)));
}
double PlayerPageModel::swipeDistanceThreshold(double w) { return PlayerPageRules::swipeDistanceThreshold(w); }
int PlayerPageModel::swipeTarget(int start, double dx, double v, double w) {
    return PlayerPageRules::swipeTarget(start, dx, v, w);
}
double PlayerPageModel::dismissDistance(double h) { return PlayerPageRules::dismissDistance(h); }
double PlayerPageModel::dragDismissProgress(double d, double h) { return PlayerPageRules::dragDismissProgress(d, h); }
double PlayerPageModel::scrollDismissProgress(double p, double h) { return PlayerPageRules::scrollDismissProgress(p, h); }
bool PlayerPageModel::dragDismissCloses(double v, double d, double p, double h) {
    return PlayerPageRules::dragDismissCloses(v, d, p, h);
}
double PlayerPageModel::dismissEase(double p) { return PlayerPageRules::dismissEase(p); }
double PlayerPageModel::dismissTail(double p) { return PlayerPageRules::dismissTail(p); }
double PlayerPageModel::desktopArtworkSide(double w, double h) { return PlayerPageRules::desktopArtworkSide(w, h); }
QString PlayerPageModel::artworkRequestUrl(const QString &url, int pixelSize) const {
    return PlayerPageRules::artworkRequestUrl(url, pixelSize, activeBaseUrl());
}
bool PlayerPageModel::isFileUrl(const QString &url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("file");
}
QColor PlayerPageModel::artworkAccent(const QString &trackId) {
    // fromHsvF wants the hue between 0 and 1, hence the division: 180 degrees becomes 0.5.
    // Saturation and brightness are fixed, so tracks differ in hue alone.
    return QColor::fromHsvF(PlayerPageRules::artworkAccentHue(trackId) / 360.0, 0.72, 0.96);
}
QString PlayerPageModel::artworkInitial(const QString &title) { return PlayerPageRules::artworkInitial(title); }

// ---- actions -------------------------------------------------------------------------------

QCoro::Task<void> PlayerPageModel::runGuarded(QPointer<PlayerPageModel> self, QString action,
                                              std::function<QCoro::Task<void>()> operation) {
    // The page may be destroyed while the operation is awaited, so self is tested again before the
    // count goes down. The arguments are taken by value because the coroutine can outlive its
    // caller; operation stays in its frame until the end.
    if (self) ++self->_pending;
    try {
        // Called inside the try, so an exception thrown before the task exists is logged like one
        // raised while it is awaited. Both paths then reach the decrement of _pending.
        auto task = operation();
        co_await task;
    } catch (...) {
        DiagLog::warn(kPlayerPageModelModule, QStringLiteral("player_page_action_failed"), {{QStringLiteral("action"), action}},
                      std::current_exception());
    }
    if (self) --self->_pending;
}

// The returned task is dropped and nobody awaits it, which is why runGuarded has to deal with each
// exception itself.
void PlayerPageModel::run(const char *action, std::function<QCoro::Task<void>()> operation) {
    runGuarded(QPointer<PlayerPageModel>(this), QString::fromLatin1(action), std::move(operation));
}

void PlayerPageModel::play() {
    // The lambda holds its own shared pointer, so the controller lives until the call is done even
    // if the page attaches to another one meanwhile.
    if (auto p = _player) run("play", [p]() { return p->play(); });
}

void PlayerPageModel::pause() {
    if (auto p = _player) run("pause", [p]() { return p->pause(); });
}

void PlayerPageModel::togglePlay() { playing() ? pause() : play(); }

void PlayerPageModel::next() {
    if (auto p = _player) run("next", [p]() { return p->next(); });
}

void PlayerPageModel::previous() {
    if (auto p = _player) run("previous", [p]() { return p->previous(); });
}

// Negative values become 0, and fractions are rounded to whole milliseconds: 89999.6 seeks to
// 90000.
void PlayerPageModel::seek(double ms) {
    auto p = _player;
    if (!p) return;
    // The count is one of the playback facts, so the next refreshPlayback emits playbackChanged
    // even if the seek altered nothing else in them.
    ++_seekCount;
    const auto position = std::chrono::milliseconds(qint64(std::llround(std::max(0.0, ms))));
    run("seek", [p, position]() { return p->seek(position); });
}

void PlayerPageModel::cycleMode() {
    if (_player) _player->cyclePlaybackMode();
}

void PlayerPageModel::toggleFavorite() {
    if (!_track) return;
    auto collections = ProviderContainer::instance().read(collectionsControllerProvider);
    if (!collections) return;
    // The id and the direction are fixed now and captured by value, so a track change during the
    // request cannot redirect it to another track.
    const QString id = _track->id;
    const bool remove = isFavorite();
    // The outcome shows only through the watched favourites.
    run("toggle_favorite", [collections, id, remove]() {
        return discardResult(remove ? collections->removeFavoriteTrack(id) : collections->addFavoriteTrack(id));
    });
}

void PlayerPageModel::toggleDesktopLyrics() {
    auto lyrics = ProviderContainer::instance().read(desktopLyricsSwitchProvider);
    if (!lyrics) return;
    // Read once at the press, so the direction is settled before the operation starts.
    const bool enabled = lyrics->isEnabled();
    run("toggle_desktop_lyrics", [lyrics, enabled]() { return enabled ? lyrics->disable() : lyrics->enable(); });
}

void PlayerPageModel::setSidePanel(const QString &panel) {
    static const QStringList names{QStringLiteral("lyrics"), QStringLiteral("visualizer"), QStringLiteral("spectrum"),
                                   QStringLiteral("info")};
    // Names outside the list are dropped here, before fromName has to turn them into an enum
    // value.
    if (!names.contains(panel)) return;
    const DesktopPlayerSidePanel value = fromName<DesktopPlayerSidePanel>(panel);
    auto preferences = ProviderContainer::instance().read(playerPreferencesProvider);
    if (!preferences) return;
    const DesktopPlayerSidePanel chosen = value;
    run("set_side_panel", [preferences, chosen]() { return preferences->setDesktopPlayerSidePanel(chosen); });
}

// Like runGuarded, but it reports the outcome to the page. The ids must not be empty, since the
// first one is where playback starts; playCollection checks that. The player is held by value and
// so outlives the wait.
QCoro::Task<void> PlayerPageModel::playCollectionGuarded(QPointer<PlayerPageModel> self,
                                                         std::shared_ptr<PlayerController> player, QStringList ids,
                                                         QList<Track> known, int request) {
    if (self) ++self->_pending;
    bool ok = true;
    try {
        auto task = player->setQueueTrackIds(ids, ids.first(), known);
        co_await task;
    } catch (...) {
        ok = false;
        DiagLog::warn(kPlayerPageModelModule, QStringLiteral("play_collection_failed"), {}, std::current_exception());
    }
    // With the page gone there is neither a count to lower nor anyone to tell.
    if (!self) co_return;
    --self->_pending;
    // Announced from the event loop, after playCollection returned the
    // request's number (a play that needs no wait ends inside it).
    PlayerPageModel *model = self.data();
    // The model is also the timer's context object, so if it is destroyed before the event loop
    // gets here, the lambda is not run and its raw pointer is never used.
    QTimer::singleShot(0, model, [model, ok, request]() {
        if (ok)
            Q_EMIT model->collectionPlayed(request);
        else
            Q_EMIT model->collectionPlayFailed(request);
    });
}

int PlayerPageModel::playCollection(const QStringList &ids) {
    // 0 means that nothing was started and no outcome signal will follow. Real requests are
    // counted from 1.
    if (ids.isEmpty() || !_player) return 0;
    // Holds the metadata of those ids the library map knows, while the full id list is still
    // passed on. For ids a, b and c with only b in the map, known is just b and all three are
    // queued. With the library not wanted, known is empty.
    QList<Track> known;
    for (const QString &id : ids)
        if (auto it = _libraryTracks.constFind(id); it != _libraryTracks.constEnd()) known.append(*it);
    const int request = ++_collectionRequests;
    playCollectionGuarded(QPointer<PlayerPageModel>(this), _player, ids, known, request);
    return request;
}

}  // namespace moravine

namespace moravine {

// Chooses the server as PlayerPageModel::activeBaseUrl does, repeated here because this singleton
// has no page model to ask. It too is read at each call, so the URL follows the current server.
QString PlayerArtworkRules::requestUrl(const QString &url, int pixelSize) const {
    QString base;
    if (auto config = ProviderContainer::instance().read(serverConfigControllerProvider); config && config->current())
        base = config->current()->baseUrl;
    else
        base = resolveDefaultServerUrl();
    return PlayerPageRules::artworkRequestUrl(url, pixelSize, base);
}

}  // namespace moravine
