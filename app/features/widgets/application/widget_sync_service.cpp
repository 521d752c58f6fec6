/*
 * Turns changes of the player, the lyric, the player mode and the collections into widget
 * snapshots. The provider's factory connects the listeners; a listener asks the service for a
 * snapshot, which the builder (buildFrom) assembles from the live providers at that moment. The
 * throttled way leaves it in _pending until _onTimer moves it to _push, while the immediate way
 * calls _push directly. The first push comes last in the factory, when the listeners are already
 * in place.
 */
#include "features/widgets/application/widget_sync_service.h"

#include "core/config/server_config.h"
#include "core/config/server_config_controller.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/collections/application/collections_controller.h"
#include "features/player/application/player_controller.h"
#include "features/system_media/application/system_media_controller.h"

#include <QPointer>

namespace moravine {

WidgetSyncService::WidgetSyncService(SnapshotBuilder builder, QObject *parent)
    : QObject(parent), _builder(std::move(builder)) {
    _timer.setSingleShot(true);
    _timer.setInterval(throttle);
    connect(&_timer, &QTimer::timeout, this, &WidgetSyncService::_onTimer);
}

WidgetSyncService::~WidgetSyncService() { dispose(); }

void WidgetSyncService::schedule(std::optional<WidgetSnapshot> snapshot) {
    if (_disposed) return;
    // An empty optional is queued like any other snapshot, since it says that there is nothing to
    // show; the running timer, not _pending, marks a waiting hand-over.
    _pending = std::move(snapshot);
    // A running window is not restarted: calls at 0, 300 and 900 ms give one push at about 1000 ms
    // with the snapshot from 900. Restarting would put the push off for as long as changes keep
    // coming.
    if (!_timer.isActive()) _timer.start();
}

void WidgetSyncService::dispose() {
    _disposed = true;
    _timer.stop();
    _pending.reset();
}

void WidgetSyncService::_onTimer() {
    std::optional<WidgetSnapshot> snapshot = std::move(_pending);
    // A moved-from optional still counts as filled, so it is emptied explicitly, and before _push,
    // so that a schedule made by a slot of pushed() is not wiped out.
    _pending.reset();
    _push(std::move(snapshot));
}

void WidgetSyncService::_push(std::optional<WidgetSnapshot> snapshot) {
    // No home-screen widget exists on this desktop: the hand-over ends here.
    _lastPushed = std::move(snapshot);
    ++_pushCount;
    emit pushed();
}

namespace {

// What the first trigger compares.
struct TrackAndStatus {
    std::optional<QString> trackId;
    PlaybackStatus status = PlaybackStatus::idle;
    friend bool operator==(const TrackAndStatus &, const TrackAndStatus &) = default;
};

TrackAndStatus trackAndStatusOf(const PlayerController &player) {
    const PlaybackState &state = player.state();
    return {state.currentTrack ? std::optional<QString>(state.currentTrack->id) : std::nullopt, state.status};
}

std::optional<qsizetype> favoriteCountOf(const CollectionsController &collections) {
    // None differs from 0, so finishing the load counts as a change even when there are no
    // favourites.
    if (collections.status() != CollectionsController::Status::data) return std::nullopt;
    return collections.state().favoriteTrackIds.size();
}

std::optional<WidgetSnapshot> buildFrom(ProviderContainer &container) {
    const bool audiobook = *container.read(effectivePlayerModeProvider) == PlayerMode::audiobook;
    QString baseUrl = resolveDefaultServerUrl();
    if (const auto &config = container.read(serverConfigControllerProvider)->current()) baseUrl = config->baseUrl;
    const PlaybackState state = container.read(playerControllerProvider)->state();
    const QString lyric = state.currentTrack ? *container.read(systemMediaCurrentLyricProvider) : QString();
    const QString context = *container.read(systemMediaLyricContextProvider);
    auto collections = container.read(collectionsControllerProvider);
    // The status is tested before state() is used; until the collections are loaded, the track
    // shows as no favourite.
    const bool favorite = state.currentTrack && collections->status() == CollectionsController::Status::data &&
                          collections->state().favoriteTrackIds.contains(state.currentTrack->id);
    return snapshotFromPlayback(baseUrl, lyric, audiobook, favorite, context, state);
}

// Follows one controller's stateChanged, calling `onChange` when `key` of
// its state changes; a new controller from the provider replaces the old.
template <typename Controller, typename Key>
class ChangeFollower {
public:
    using KeyOf = std::function<Key(const Controller &)>;
    ChangeFollower(QPointer<WidgetSyncService> service, KeyOf keyOf) : _service(service), _keyOf(std::move(keyOf)) {}
    // The slot captures this, and the service may outlive the follower, so the connection has to
    // go first.
    ~ChangeFollower() { QObject::disconnect(_connection); }

    // Drops the old connection even when the new controller is null. The present key becomes the
    // baseline, so following by itself schedules nothing.
    void follow(const std::shared_ptr<Controller> &controller) {
        QObject::disconnect(_connection);
        if (!_service || !controller) return;
        Controller *raw = controller.get();
        _last = _keyOf(*raw);
        // The service is the context object, so Qt drops the connection when either it or the
        // controller is destroyed, and raw is not used after that.
        _connection = QObject::connect(raw, &Controller::stateChanged, _service.data(), [this, raw] {
            Key now = _keyOf(*raw);
            // A stateChanged with an equal key ends here: a position update with the same track
            // and status queues nothing.
            if (now == _last) return;
            _last = std::move(now);
            if (_service) _service->scheduleCurrent();
        });
    }

private:
    QPointer<WidgetSyncService> _service;
    KeyOf _keyOf;
    Key _last{};
    QMetaObject::Connection _connection;
};

// Schedules a snapshot when a provider's value (compared by value) changes.
template <typename T>
void scheduleOnChange(ProviderRef &ref, const Provider<T> &provider, QPointer<WidgetSyncService> service,
                      bool immediate = false) {
    // The last value is on the heap because the lambda outlives this function and, not being
    // mutable, could not change a captured copy.
    auto last = std::make_shared<T>(*ref.read(provider));
    ref.listen<T>(provider, [service, last, immediate](const std::shared_ptr<T> &value) {
        if (!service || !value || *value == *last) return;
        *last = *value;
        if (immediate) service->pushCurrent();
        else service->scheduleCurrent();
    });
}

}  // namespace

const Provider<WidgetSyncService> widgetSyncServiceProvider(
    QStringLiteral("widgetSyncServiceProvider"),
    [](ProviderRef &ref) {
        QPointer<ProviderContainer> container = &ref.container();
        auto service = std::make_shared<WidgetSyncService>([container]() -> std::optional<WidgetSnapshot> {
            if (!container) return std::nullopt;
            return buildFrom(*container);
        });
        QPointer<WidgetSyncService> weak = service.get();

        // 1. The current track and the play status (not the position).
        auto player = std::make_shared<ChangeFollower<PlayerController, TrackAndStatus>>(weak, trackAndStatusOf);
        player->follow(ref.read(playerControllerProvider));
        ref.listen<PlayerController>(playerControllerProvider,
                                     [player](const std::shared_ptr<PlayerController> &p) { player->follow(p); });
        // 2. The player mode: handed over at once.
        scheduleOnChange(ref, effectivePlayerModeProvider, weak, /*immediate=*/true);
        // 3. and 4. The lyric line and the lines around it.
        scheduleOnChange(ref, systemMediaCurrentLyricProvider, weak);
        scheduleOnChange(ref, systemMediaLyricContextProvider, weak);
        // 5. The number of favourites (none while the collections are not loaded).
        auto favorites =
            std::make_shared<ChangeFollower<CollectionsController, std::optional<qsizetype>>>(weak, favoriteCountOf);
        favorites->follow(ref.read(collectionsControllerProvider));
        ref.listen<CollectionsController>(collectionsControllerProvider,
                                          [favorites, weak](const std::shared_ptr<CollectionsController> &c) {
                                              favorites->follow(c);
                                              if (weak) weak->scheduleCurrent();
                                          });

        // dispose drops a queued snapshot and makes schedule refuse later ones, so a listener that
        // still fires cannot restart the timer.
        ref.onDispose([weak, player, favorites] {
            if (weak) weak->dispose();
        });

        // The first snapshot, at once.
        service->pushCurrent();
        return service;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
