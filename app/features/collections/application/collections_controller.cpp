/*
 * Keeps the user's favourites and playlists on this device and brings them into line with the
 * server. A mutation edits the stored snapshot, puts a matching item in the outbox when signed in,
 * saves both, publishes the new state and schedules a synchronisation, so callers don't wait for
 * the network. A synchronisation fetches the server's view, lays the unsent items over it, sends
 * them one by one and fetches again. Mutations, synchronisations and the load after an owner
 * change run as steps of one queue and share the stored cache. The scope names the owner, and work
 * begun for an earlier owner checks it before sending or publishing. The providers at the end tie
 * the controller to the signed-in session and expose its lists.
 */
#include "features/collections/application/collections_controller.h"

#include "features/auth/application/auth_controller.h"
#include "features/collections/data/collections_api.h"
#include "features/collections/data/collections_repository.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/providers/provider_container.h"

#include <QGuiApplication>
#include <QHash>
#include <QPointer>

#include <algorithm>

namespace moravine {

namespace {

const QString kCollectionsControllerModule = QStringLiteral("collections");

// A synchronisation whose owner is no longer the signed-in one stops before
// its next request: the HTTP client would send it with another account's
// session.
class OwnerChangedError : public std::runtime_error {
public:
    OwnerChangedError() : std::runtime_error("The collections owner changed.") {}
};

// An empty string counts as missing. Both the replay in applyOutbox and the sending in
// _pushOutboxItem rely on this check, so a damaged item throws instead of acting on an empty id.
QString requireField(const std::optional<QString> &value) {
    if (!value || value->isEmpty()) throw CollectionsFormatError(kInvalidOutboxItemMessage);
    return *value;
}

// A refusal the outbox gives up on: the server will never accept the item
// (403 included: the account may not make that change). 401 is not among
// them: it says the session is gone, and dropping the item would lose the
// user's offline edit; it goes once the user signs in again.
bool givesUp(const ApiError &error) {
    // Without a status there was no answer, so the item stays. For example 422 drops the item,
    // while 429 and 503 keep it at the head of the outbox.
    const auto status = error.statusCode();
    if (!status || *status < 400 || *status > 499) return false;
    return *status != 401 && *status != 408 && *status != 409 && *status != 429;
}

// Tracks that are files on this computer: never sent, so never in the
// server's view; their favourite and playlist entries live on this device.
bool collectionsControllerIsDeviceOnlyTrack(const QString &trackId) { return trackId.startsWith(QLatin1String("local:")); }

// An error without a status compares unequal to 404, so a lost connection doesn't pass for a
// missing entry.
bool isMissing(const ApiError &error) { return error.statusCode() == 404; }

}  // namespace

// ---- CollectionsState ---------------------------------------------------------

std::optional<Playlist> CollectionsState::playlistById(const QString &id) const {
    // Only the wanted id is trimmed; stored ids are compared as they are. The caller gets a copy,
    // so changing it doesn't touch the state.
    const QString wanted = id.trimmed();
    for (const Playlist &playlist : playlists)
        if (playlist.id == wanted) return playlist;
    return std::nullopt;
}

// Takes over just what the screens show; the outbox and the id mappings stay in the stored cache.
CollectionsState CollectionsState::fromCache(const CollectionsCache &cache) {
    return CollectionsState{cache.snapshot.favoriteTrackIds, cache.snapshot.playlists};
}

// ---- Start and owner ------------------------------------------------------------

CollectionsController::CollectionsController() : _status(Status::data) { _startup.complete(); }

// An empty clock is replaced by utcNow, so _newItem can call _now without a check.
CollectionsController::CollectionsController(std::shared_ptr<CollectionsRepository> repository, ApiSource api,
                                             Clock now)
    : _repository(std::move(repository)), _api(std::move(api)),
      _now(now ? std::move(now) : Clock(&utcNow)) {}

CollectionsController::~CollectionsController() = default;

// Two steps are needed because _start calls shared_from_this, which works only once a shared_ptr
// owns the object; the constructor is too early for that.
std::shared_ptr<CollectionsController> CollectionsController::create(std::shared_ptr<CollectionsRepository> repository,
                                                                     ApiSource api,
                                                                     std::optional<AuthSession> session, Clock now) {
    std::shared_ptr<CollectionsController> controller(
        new CollectionsController(std::move(repository), std::move(api), std::move(now)));
    controller->_start(std::move(session));
    return controller;
}

// Hooks up the application state, works out the owner and starts the first load. A session that
// gives no scope ends in the error state, and no load is started.
void CollectionsController::_start(std::optional<AuthSession> session) {
    if (!_lifecycleRegistered) {
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            connect(app, &QGuiApplication::applicationStateChanged, this,
                    &CollectionsController::handleApplicationStateChanged);
            // Seeds both fields from the present state, so an application that is already active
            // now is seen as resumed when it leaves and comes back.
            _wasActive = app->applicationState() == Qt::ApplicationActive;
            _lastApplicationState = app->applicationState();
        }
        _lifecycleRegistered = true;
    }
    try {
        _scope = CollectionsScope::forSession(session);
    } catch (...) {
        _error = std::current_exception();
        _status = Status::error;
        // Mutations wait for the startup result while no state is published, so it has to fail
        // here or they would wait forever.
        _startup.fail(_error);
        emit stateChanged();
        return;
    }
    // Nobody awaits this task. The shared pointer passed as a parameter lives in the coroutine's
    // frame and keeps the controller alive until the load ends.
    _firstLoad(shared_from_this(), _scope);
}

// Publishes the stored lists before any answer from the server. Runs outside the queue, which is
// why it must check the status after the load: switchToSession may have published for another
// owner in the meantime.
QCoro::Task<void> CollectionsController::_firstLoad(std::shared_ptr<CollectionsController> self,
                                                    CollectionsScope scope) {
    try {
        auto load = self->_repository->load(scope);
        const CollectionsCache cache = co_await std::move(load);
        // An owner change during the first load has published its own state.
        if (self->_status == Status::loading) {
            // Queued before the state is published, so a mutation made by a stateChanged listener
            // is queued after this synchronisation.
            if (scope.authenticated) self->_scheduleSync(scope);
            self->_publish(CollectionsState::fromCache(cache));
        }
        // Completed even when another owner has taken over, because started() and waiting
        // mutations need an end either way.
        self->_startup.complete();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        self->_startup.fail(failure);
        // After an owner change the failure belongs to the former owner's store, so the published
        // state stays and only the startup result carries the error.
        if (self->_status == Status::loading) {
            self->_error = failure;
            self->_status = Status::error;
            emit self->stateChanged();
        }
    }
}

// Ends once the first load is over and carries its error if it failed; it doesn't wait for the
// first synchronisation.
QCoro::Task<void> CollectionsController::started() const { return _startup.future(); }

// Stops what could start new work from outside: the retry timer and the application state signal.
// Steps already in the queue hold their own shared pointer and still run. A second call does
// nothing more, as the flag is cleared.
void CollectionsController::dispose() {
    if (_retryTimer) _retryTimer->stop();
    if (!_lifecycleRegistered) return;
    if (auto *app = QCoreApplication::instance()) disconnect(app, nullptr, this, nullptr);
    _lifecycleRegistered = false;
}

// The fields are set before the signal, so listeners that read the controller see the new state. A
// published state also clears an earlier error, after which mutations no longer look at the
// startup result.
void CollectionsController::_publish(CollectionsState state) {
    _state = std::move(state);
    _error = nullptr;
    _status = Status::data;
    emit stateChanged();
}

// Changes the owner at once and loads the new lists later, in the queue. A session that gives no
// scope is logged and leaves the present owner and state as they are.
void CollectionsController::switchToSession(const std::optional<AuthSession> &session) {
    if (!_repository) return;
    CollectionsScope scope;
    try {
        scope = CollectionsScope::forSession(session);
    } catch (...) {
        DiagLog::warn(kCollectionsControllerModule, QStringLiteral("invalid_session"), {}, std::current_exception());
        return;
    }
    // A session change that leads to the same scope keeps the lists, the count of failed runs and
    // a waiting retry.
    if (scope == _scope) return;
    // Set before anything else is done, so a synchronisation still running for the former owner
    // fails its next _requireCurrent check.
    _scope = scope;
    _failedRuns = 0;
    if (_retryTimer) _retryTimer->stop();
    // The empty state takes the former owner's lists off the screens while the new ones load. It
    // also sets the status to data, which tells a first load still under way not to publish.
    _publish(CollectionsState{});
    auto self = shared_from_this();
    _queue.enqueue(QStringLiteral("switch_owner"), [self, scope]() { return self->_loadAfterSwitch(scope); });
}

// Runs as a queue step, behind work already queued for the former owner.
QCoro::Task<void> CollectionsController::_loadAfterSwitch(CollectionsScope scope) {
    auto self = shared_from_this();
    auto load = self->_repository->load(scope);
    const CollectionsCache cache = co_await std::move(load);
    // The owner may change again during the load. After quick switches from A to B to C, the step
    // for B finds C here and leaves the lists to C's own step.
    if (self->_scope != scope) co_return;
    self->_publish(CollectionsState::fromCache(cache));
    if (scope.authenticated) {
        // Called directly, because this is already a queue step; the synchronisation thus follows
        // the load without other steps in between.
        auto run = self->_runSync(scope);
        co_await std::move(run);
    }
}

// Synchronises when the application comes back, since the lists may have changed elsewhere.
// Active, inactive, active gives one synchronisation; the first activation after an inactive start
// gives none, as the first load schedules its own.
void CollectionsController::handleApplicationStateChanged(Qt::ApplicationState state) {
    const bool resumed = state == Qt::ApplicationActive && _wasActive && _lastApplicationState != Qt::ApplicationActive;
    _lastApplicationState = state;
    if (state == Qt::ApplicationActive) _wasActive = true;
    if (resumed && _repository && _scope.authenticated) _scheduleSync(_scope);
}

// ---- Queue and commit -------------------------------------------------------------

template <typename T>
QCoro::Task<T> CollectionsController::_enqueue(std::function<QCoro::Task<T>()> step) {
    return _queue.run<T>(std::move(step));
}

// Saves first and publishes second, so a failed save throws before the lists show something that
// isn't stored. The cache goes to the store of its own scope even after an owner change; just the
// publication is left out.
QCoro::Task<void> CollectionsController::_commit(CollectionsScope scope, CollectionsCache cache) {
    // Called from queue steps that hold a keep-alive of this controller.
    auto save = _repository->save(scope, cache);
    co_await std::move(save);
    if (_scope == scope) _publish(CollectionsState::fromCache(cache));
}

// Returns without waiting. The scope is captured now and compared with the owner again when the
// step runs, so a stale request does nothing.
void CollectionsController::_scheduleSync(const CollectionsScope &scope) {
    if (!scope.authenticated) return;
    auto self = shared_from_this();
    _queue.enqueue(QStringLiteral("sync"), [self, scope]() { return self->_syncScope(scope); });
}

// Waits for its own queue step. The task also ends normally when the server could not be reached,
// because _runSync logs its failures instead of passing them on.
QCoro::Task<void> CollectionsController::sync() {
    if (!_repository) co_return;
    auto self = shared_from_this();
    const CollectionsScope scope = _scope;
    auto run = self->_enqueue<void>([self, scope]() { return self->_syncScope(scope); });
    co_await std::move(run);
}

// Loops because a step may queue another while the queue drains: a mutation adds its
// synchronisation. A retry that is still waiting on its timer isn't counted.
QCoro::Task<void> CollectionsController::settled() {
    auto self = shared_from_this();
    while (self->_queue.pending() > 0) {
        auto drain = self->_queue.drain();
        co_await std::move(drain);
    }
}

// ---- Mutations ------------------------------------------------------------------

bool CollectionsController::isFavoriteTrack(const QString &trackId) const {
    return _state.favoriteTrackIds.contains(trackId.trimmed());
}

// The clock is read once, so the time in the id and createdAt agree. The fresh playlist id only
// serves to tell apart items made at the same clock reading; it names no playlist.
CollectionsOutboxItem CollectionsController::_newItem(CollectionsOutboxAction action) const {
    CollectionsOutboxItem item;
    const UtcTimestamp now = _now();
    item.id = QStringLiteral("outbox_%1_%2").arg(now.time_since_epoch().count()).arg(_repository->createPlaylistId());
    item.action = action;
    item.createdAt = now;
    return item;
}

// Not a coroutine itself: without storage it throws at the call. The public methods are
// coroutines, so their callers meet that error when they await the task.
QCoro::Task<std::optional<CollectionsController::Mutation>> CollectionsController::_mutate(MutationFn change) {
    if (!_repository) throw std::logic_error("The collections controller has no storage.");
    auto self = shared_from_this();
    return _enqueue<std::optional<Mutation>>([self, change]() { return self->_mutateStep(change); });
}

// Edits the stored cache and not _state, so it builds on what earlier queue steps saved. A change
// that returns nothing ends the step without saving, publishing or synchronising.
QCoro::Task<std::optional<CollectionsController::Mutation>> CollectionsController::_mutateStep(MutationFn change) {
    auto self = shared_from_this();
    // Until a state is published the start decides: mutations wait for it
    // and fail with its error; an owner change afterwards publishes anew.
    if (self->_status != Status::data) {
        auto startup = self->_startup.future();
        co_await std::move(startup);
    }
    // Read after the wait, so the edit goes to the owner who is current when the step runs, not to
    // the one at the time of the call.
    const CollectionsScope scope = self->_scope;
    auto load = self->_repository->load(scope);
    CollectionsCache cache = co_await std::move(load);
    std::optional<Mutation> mutation = change(cache.snapshot, *self);
    if (!mutation) co_return std::nullopt;
    // Snapshot and outbox go into the same save, so the edit and the item that will send it are
    // stored together. Signed out there is no server to tell, and the snapshot alone is kept.
    if (scope.authenticated) cache.outbox.append(mutation->item);
    auto commit = self->_commit(scope, cache);
    co_await std::move(commit);
    self->_scheduleSync(scope);
    co_return mutation;
}

// The result says whether the lists changed on this device, not whether the server took the
// change. The item is made after the change succeeded, so an edit without effect leaves no trace
// in the outbox.
QCoro::Task<bool> CollectionsController::_edit(Edit edit) {
    auto run = _mutate([edit](CollectionsSnapshot &snapshot, CollectionsController &c) -> std::optional<Mutation> {
        if (!edit.change(snapshot)) return std::nullopt;
        auto item = c._newItem(edit.action);
        item.playlistId = edit.playlistId;
        item.trackId = edit.trackId;
        item.playlistName = edit.name;
        return Mutation{item, std::nullopt};
    });
    const auto result = co_await std::move(run);
    co_return result.has_value();
}

// Wraps a change to one playlist into a change to the snapshot. An unknown id returns false, which
// _mutateStep treats as nothing to do.
CollectionsController::Edit CollectionsController::_editPlaylist(CollectionsOutboxAction action, QString playlistId,
                                                               std::function<bool(Playlist &)> change) {
    // The track and the name start empty. Callers must fill in the one their action needs, or
    // requireField throws when the item is replayed or sent.
    Edit edit{action, playlistId, std::nullopt, std::nullopt, nullptr};
    edit.change = [playlistId, change = std::move(change)](CollectionsSnapshot &snapshot) {
        for (Playlist &playlist : snapshot.playlists)
            if (playlist.id == playlistId) return change(playlist);
        return false;
    };
    return edit;
}

// New favourites go to the end of the list. A track that is already there gives false and sends
// nothing.
QCoro::Task<bool> CollectionsController::addFavoriteTrack(QString trackId) {
    const QString id = requireCollectionsValue(trackId, QStringLiteral("trackId"));
    auto run = _edit({CollectionsOutboxAction::addFavorite, std::nullopt, id, std::nullopt,
                      [id](CollectionsSnapshot &snapshot) {
                          if (snapshot.favoriteTrackIds.contains(id)) return false;
                          snapshot.favoriteTrackIds.append(id);
                          return true;
                      }});
    co_return co_await std::move(run);
}

// removeOne tells whether the track was found, and that answer decides whether anything is saved
// and sent.
QCoro::Task<bool> CollectionsController::removeFavoriteTrack(QString trackId) {
    const QString id = requireCollectionsValue(trackId, QStringLiteral("trackId"));
    auto run = _edit({CollectionsOutboxAction::removeFavorite, std::nullopt, id, std::nullopt,
                      [id](CollectionsSnapshot &snapshot) { return snapshot.favoriteTrackIds.removeOne(id); }});
    co_return co_await std::move(run);
}

// The playlist can be used at once under an id made on this device. Once the server has created
// it, _pushOutboxItem records the server's id beside it, so the local id stays valid for the
// screens and for queued items.
QCoro::Task<Playlist> CollectionsController::createPlaylist(QString name) {
    const QString trimmed = requireCollectionsValue(name, QStringLiteral("name"));
    auto run = _mutate([trimmed](CollectionsSnapshot &snapshot, CollectionsController &c) -> std::optional<Mutation> {
        Playlist playlist;
        playlist.id = c._repository->createPlaylistId();
        playlist.name = trimmed;
        snapshot.playlists.append(playlist);
        auto item = c._newItem(CollectionsOutboxAction::createPlaylist);
        item.playlistId = playlist.id;
        item.playlistName = trimmed;
        return Mutation{item, playlist};
    });
    const auto result = co_await std::move(run);
    // The change above returns a mutation with a playlist on every path, so both values are
    // present here.
    co_return *result->created;
}

// A name equal to the present one after trimming counts as no change, so nothing is sent.
QCoro::Task<bool> CollectionsController::renamePlaylist(QString playlistId, QString name) {
    const QString id = requireCollectionsValue(playlistId, QStringLiteral("playlistId"));
    const QString trimmed = requireCollectionsValue(name, QStringLiteral("name"));
    Edit edit = _editPlaylist(CollectionsOutboxAction::renamePlaylist, id, [trimmed](Playlist &playlist) {
        if (playlist.name == trimmed) return false;
        playlist.name = trimmed;
        return true;
    });
    edit.name = trimmed;
    auto run = _edit(std::move(edit));
    co_return co_await std::move(run);
}

// A playlist whose creation is still unsent leaves both items in the outbox. They are sent in
// order: the creation records the server's id and the deletion then uses it.
QCoro::Task<bool> CollectionsController::deletePlaylist(QString playlistId) {
    const QString id = requireCollectionsValue(playlistId, QStringLiteral("playlistId"));
    auto run = _edit({CollectionsOutboxAction::deletePlaylist, id, std::nullopt, std::nullopt,
                      [id](CollectionsSnapshot &snapshot) {
                          return snapshot.playlists.removeIf([&](const Playlist &p) { return p.id == id; }) > 0;
                      }});
    co_return co_await std::move(run);
}

// Keeps a track from being added twice to the same playlist; the second call returns false.
QCoro::Task<bool> CollectionsController::addTrackToPlaylist(QString playlistId, QString trackId) {
    const QString id = requireCollectionsValue(playlistId, QStringLiteral("playlistId"));
    const QString track = requireCollectionsValue(trackId, QStringLiteral("trackId"));
    Edit edit = _editPlaylist(CollectionsOutboxAction::addTrackToPlaylist, id, [track](Playlist &playlist) {
        if (playlist.trackIds.contains(track)) return false;
        playlist.trackIds.append(track);
        return true;
    });
    edit.trackId = track;
    auto run = _edit(std::move(edit));
    co_return co_await std::move(run);
}

// Takes out each occurrence of the track and returns false if the playlist is unknown or doesn't
// hold it.
QCoro::Task<bool> CollectionsController::removeTrackFromPlaylist(QString playlistId, QString trackId) {
    const QString id = requireCollectionsValue(playlistId, QStringLiteral("playlistId"));
    const QString track = requireCollectionsValue(trackId, QStringLiteral("trackId"));
    Edit edit = _editPlaylist(CollectionsOutboxAction::removeTrackFromPlaylist, id,
                              [track](Playlist &playlist) { return playlist.trackIds.removeAll(track) > 0; });
    edit.trackId = track;
    auto run = _edit(std::move(edit));
    co_return co_await std::move(run);
}

// ---- Synchronisation ---------------------------------------------------------------

CollectionsSnapshot CollectionsController::applyOutbox(CollectionsSnapshot snapshot,
                                                       const QList<CollectionsOutboxItem> &outbox) {
    // Replays the items in the order they were made. Each case must also work when the server
    // already has the change, because an item can still be in the outbox after it took effect.
    // With favourites a, b and the items "add c" and "remove a", the result is b, c.
    for (const CollectionsOutboxItem &item : outbox) {
        auto withId = [&](const std::optional<QString> &id) {
            return std::any_of(snapshot.playlists.begin(), snapshot.playlists.end(),
                               [&](const Playlist &p) { return id && p.id == *id; });
        };
        switch (item.action) {
        case CollectionsOutboxAction::addFavorite: {
            const QString track = requireField(item.trackId);
            if (!snapshot.favoriteTrackIds.contains(track)) snapshot.favoriteTrackIds.append(track);
            break;
        }
        case CollectionsOutboxAction::removeFavorite:
            if (!snapshot.favoriteTrackIds.isEmpty()) snapshot.favoriteTrackIds.removeAll(requireField(item.trackId));
            break;
        case CollectionsOutboxAction::createPlaylist: {
            const QString id = requireField(item.playlistId);
            // The server's view may already hold the playlist under its local id, thanks to
            // mapRemotePlaylistIds; adding it again would show it twice.
            if (withId(id)) break;
            Playlist playlist;
            playlist.id = id;
            playlist.name = requireField(item.playlistName);
            snapshot.playlists.append(playlist);
            break;
        }
        case CollectionsOutboxAction::renamePlaylist: {
            const QString id = requireField(item.playlistId);
            // The playlist may have been deleted elsewhere. The replay then skips the rename,
            // while the item stays in the outbox and the server's answer decides its fate.
            if (!withId(id)) break;
            const QString name = requireField(item.playlistName);
            for (Playlist &p : snapshot.playlists)
                if (p.id == id) p.name = name;
            break;
        }
        case CollectionsOutboxAction::deletePlaylist:
            if (snapshot.playlists.isEmpty()) break;
            {
                const QString id = requireField(item.playlistId);
                snapshot.playlists.removeIf([&](const Playlist &p) { return p.id == id; });
            }
            break;
        case CollectionsOutboxAction::addTrackToPlaylist: {
            const QString id = requireField(item.playlistId);
            if (!withId(id)) break;
            const QString track = requireField(item.trackId);
            for (Playlist &p : snapshot.playlists)
                if (p.id == id && !p.trackIds.contains(track)) p.trackIds.append(track);
            break;
        }
        case CollectionsOutboxAction::removeTrackFromPlaylist: {
            const QString id = requireField(item.playlistId);
            // Looks for something to remove first, so the track field is required only when it is
            // used.
            const bool holdsTracks = std::any_of(snapshot.playlists.begin(), snapshot.playlists.end(),
                                                 [&](const Playlist &p) { return p.id == id && !p.trackIds.isEmpty(); });
            if (!holdsTracks) break;
            const QString track = requireField(item.trackId);
            for (Playlist &p : snapshot.playlists)
                if (p.id == id) p.trackIds.removeAll(track);
            break;
        }
        }
    }
    return snapshot;
}

// Gives playlists made on this device their local ids back, so screens and outbox items find them.
// With the pair local p1 and remote 77, a fetched playlist 77 becomes p1; playlists without a pair
// keep the server's id.
CollectionsSnapshot CollectionsController::mapRemotePlaylistIds(CollectionsSnapshot snapshot,
                                                                const QList<std::pair<QString, QString>> &mappings) {
    if (mappings.isEmpty()) return snapshot;
    QHash<QString, QString> reverse;
    for (const auto &[local, remote] : mappings) reverse.insert(remote, local);  // a later entry wins
    for (Playlist &playlist : snapshot.playlists) {
        const auto it = reverse.constFind(playlist.id);
        if (it != reverse.constEnd()) playlist.id = *it;
    }
    return snapshot;
}

// The server knows nothing of local files, so its view would drop them with each fetch; this puts
// them back from the former snapshot. A file the user removed is already gone from that snapshot
// and doesn't return.
CollectionsSnapshot CollectionsController::keepDeviceOnlyEntries(const CollectionsSnapshot &before,
                                                                CollectionsSnapshot after) {
    // Each device-only id goes back behind the nearest entry before it that
    // the new list holds, so the list keeps its order.
    const auto merge = [](const QStringList &previous, QStringList next) {
        // With a, local:x, b, local:y before and b, c from the server, a is gone, so local:x goes
        // to the front; local:y goes behind b. The result is local:x, b, local:y, c.
        QString anchor;
        bool anchored = false;
        for (const QString &id : previous) {
            if (!collectionsControllerIsDeviceOnlyTrack(id)) {
                if (next.contains(id)) {
                    anchor = id;
                    anchored = true;
                }
                continue;
            }
            // A pending outbox item may have put the file in already. It then serves as the anchor
            // and isn't inserted twice.
            if (next.contains(id)) {
                anchor = id;
                anchored = true;
                continue;
            }
            const qsizetype at = anchored ? next.indexOf(anchor) + 1 : 0;
            next.insert(at, id);
            // The inserted id becomes the anchor, so several local files in a row keep their order
            // instead of being reversed.
            anchor = id;
            anchored = true;
        }
        return next;
    };
    after.favoriteTrackIds = merge(before.favoriteTrackIds, after.favoriteTrackIds);
    // Goes through the new playlists alone: one that is gone from the new view isn't brought back
    // for the sake of its local files.
    for (Playlist &playlist : after.playlists) {
        for (const Playlist &old : before.playlists) {
            if (old.id != playlist.id) continue;
            playlist.trackIds = merge(old.trackIds, playlist.trackIds);
            break;
        }
    }
    return after;
}

// Must stand directly before a request, with no co_await in between, since the owner can change at
// each suspension. _runSync catches the error and ends without a retry.
void CollectionsController::_requireCurrent(const CollectionsScope &scope) const {
    if (_scope != scope) throw OwnerChangedError();
}

// A step may have waited in the queue while the owner changed; it then ends here without a load or
// a request.
QCoro::Task<void> CollectionsController::_syncScope(CollectionsScope scope) {
    auto self = shared_from_this();
    if (!scope.authenticated || scope != self->_scope) co_return;
    auto run = self->_runSync(scope);
    co_await std::move(run);
}

// Imports adopted data, fetches, sends the outbox and fetches once more, committing after each
// stage so that progress survives a failure. Errors are logged here and not passed on; those worth
// another attempt start the retry timer.
QCoro::Task<void> CollectionsController::_runSync(CollectionsScope scope) {
    auto self = shared_from_this();
    bool pending = false;  // changes not yet sent when the run stopped
    try {
        // Inside the try because the source throws once the provider container has gone.
        const std::shared_ptr<CollectionsApi> api = self->_api();
        auto load = self->_repository->load(scope);
        CollectionsCache cache = co_await std::move(load);
        // Set before the first request, so a run that fails on its first fetch still knows that
        // changes are waiting and retries.
        pending = !cache.outbox.isEmpty() ||
                  (!cache.legacyImported && cache.legacyImportSnapshot && !cache.legacyImportSnapshot->isEmpty());

        // Data adopted from the signed-out store goes to the server once.
        if (!cache.legacyImported) {
            if (cache.legacyImportSnapshot && !cache.legacyImportSnapshot->isEmpty()) {
                self->_requireCurrent(scope);
                auto import = api->importCollections(*cache.legacyImportSnapshot);
                co_await std::move(import);
            }
            cache = cache.copyWith(std::nullopt, std::nullopt, true, std::nullopt, true);
            // Committed before the first fetch, so a later failure in this run doesn't lead to a
            // second import. An import that fails throws past this point and is tried again in the
            // next run.
            auto commit = self->_commit(scope, cache);
            co_await std::move(commit);
        }

        // The server's view with the pending changes laid over it.
        auto refetch = [self, api, scope](CollectionsCache current) -> QCoro::Task<CollectionsCache> {
            // The values are passed as parameters because a coroutine keeps its parameters in its
            // own frame, while captures stay in the lambda object.
            return [](std::shared_ptr<CollectionsController> self, std::shared_ptr<CollectionsApi> api,
                      CollectionsScope scope, CollectionsCache current) -> QCoro::Task<CollectionsCache> {
                self->_requireCurrent(scope);
                auto fetch = api->fetchCollections();
                const CollectionsSnapshot remote = co_await std::move(fetch);
                // The order matters: outbox items name playlists by local id, so the ids are
                // mapped before the items are replayed. Local files come last, placed among the
                // entries that remain.
                current.snapshot = keepDeviceOnlyEntries(
                    current.snapshot,
                    applyOutbox(mapRemotePlaylistIds(remote, current.playlistIdMappings), current.outbox));
                auto commit = self->_commit(scope, current);
                co_await std::move(commit);
                co_return current;
            }(self, api, scope, std::move(current));
        };
        {
            // Comes before the sending, so the lists show the server's view even if a later
            // request fails.
            auto first = refetch(cache);
            cache = co_await std::move(first);
        }

        while (!cache.outbox.isEmpty()) {
            // A copy, because the cache is replaced below while the item is still needed for the
            // log and the refusal.
            const CollectionsOutboxItem item = cache.outbox.first();
            bool gaveUp = false;
            try {
                self->_requireCurrent(scope);
                auto push = self->_pushOutboxItem(api, cache, item);
                CollectionsCache sent = co_await std::move(push);
                // Reached only when the push succeeded. The commit below stores the shorter outbox
                // item by item, so a later run goes on with the first one still unsent.
                sent.outbox.removeFirst();
                cache = sent;
                pending = !cache.outbox.isEmpty();
            } catch (const ApiError &error) {
                // Throwing ends the run with the item still first in the stored outbox. Later
                // items wait behind it, as they may depend on it: a track can't be added to a
                // playlist that isn't created yet.
                if (!givesUp(error)) throw;
                cache.outbox.removeFirst();
                pending = !cache.outbox.isEmpty();
                gaveUp = true;
                DiagLog::warn(kCollectionsControllerModule, QStringLiteral("change_refused"),
                              {{QStringLiteral("action"), collectionsOutboxActionName(item.action)},
                               {QStringLiteral("status"), error.statusCode().value_or(0)}},
                              error);
                // Stored before the signal, so a listener can fetch it with takeRefusedChanges
                // straight away.
                self->_refusals.append({item, error.statusCode().value_or(0)});
                emit self->changeRefused();
            }
            auto commit = self->_commit(scope, cache);
            co_await std::move(commit);
            if (gaveUp) {
                // The snapshot still shows the refused change. A fresh view without its item
                // undoes it: after a refused favourite c, neither the server nor the outbox holds
                // c, so it leaves the list.
                auto again = refetch(cache);
                cache = co_await std::move(again);
            }
        }

        // A fresh view; mutations queued behind this run keep their items in
        // the stored outbox, so the stored cache is the base.
        self->_requireCurrent(scope);
        auto fetch = api->fetchCollections();
        const CollectionsSnapshot remote = co_await std::move(fetch);
        const CollectionsSnapshot mapped = mapRemotePlaylistIds(remote, cache.playlistIdMappings);
        // The mapping above uses the ids recorded while sending, so playlists created in this run
        // appear under their local ids.
        auto reload = self->_repository->load(scope);
        CollectionsCache latest = co_await std::move(reload);
        latest.snapshot = keepDeviceOnlyEntries(latest.snapshot, applyOutbox(mapped, latest.outbox));
        auto commit = self->_commit(scope, latest);
        co_await std::move(commit);
        // Reached only by a complete run; the next failure then starts again with the shortest
        // delay.
        self->_failedRuns = 0;
    } catch (const OwnerChangedError &) {
        DiagLog::diagnostic(kCollectionsControllerModule, QStringLiteral("sync_stopped_owner_changed"));
    } catch (const ApiError &error) {
        DiagLog::warn(kCollectionsControllerModule, QStringLiteral("fallback_after_error"), {}, std::current_exception());
        // No connection, a busy or failing server: the same changes are
        // worth sending again later.
        const auto status = error.statusCode();
        // Status 401 isn't among them: the item stays in the outbox, but sending it again on a
        // timer is of no use before the user signs in.
        const bool passing = !status || *status >= 500 || *status == 408 || *status == 409 || *status == 429;
        // A failed fetch with nothing left to send sets no timer; the next mutation, return to the
        // application or sync() call fetches again.
        if (pending && passing) self->_retryLater(scope);
    } catch (...) {
        DiagLog::warn(kCollectionsControllerModule, QStringLiteral("fallback_after_error"), {}, std::current_exception());
    }
}

// The owner may have changed while the failing request was under way, and a retry for the former
// one must not start.
void CollectionsController::_retryLater(const CollectionsScope &scope) {
    if (!scope.authenticated || scope != _scope) return;
    if (!_retryTimer) {
        _retryTimer = new QTimer(this);
        _retryTimer->setSingleShot(true);
        // Reads the scope when the timer fires. The synchronisation goes through the queue like
        // any other.
        connect(_retryTimer, &QTimer::timeout, this, [this]() {
            if (_scope.authenticated) _scheduleSync(_scope);
        });
    }
    using std::chrono::milliseconds;
    milliseconds delay = _retryDelays.first;
    // Doubles the delay for each failed run and stops at the longest, so a high count can't
    // overflow it. With a first delay of 2 s and a longest of 60 s, three earlier failures give 16
    // s; five give 64 s, cut to 60 s.
    for (int i = 0; i < _failedRuns && delay < _retryDelays.longest; ++i) delay *= 2;
    delay = std::min(delay, _retryDelays.longest);
    ++_failedRuns;
    // Restarts a timer that is already running, so at most one retry waits at a time.
    _retryTimer->start(delay);
}

// Sends one item and returns the cache with its id mappings brought up to date. It works on a
// copy, so an error leaves the caller's cache as it was, and removing the item is left to the
// caller. For a device-only track it returns at once, and the caller counts the item as sent.
QCoro::Task<CollectionsCache> CollectionsController::_pushOutboxItem(std::shared_ptr<CollectionsApi> api,
                                                                     CollectionsCache cache,
                                                                     CollectionsOutboxItem item) {
    // A playlist without a mapping came from the server and already has the server's id.
    auto remoteId = [&cache](const QString &localId) { return cache.mappedPlaylistId(localId).value_or(localId); };
    // Local files ("local:" + a path on this computer) are never named to the
    // server: their favourite and playlist changes stay on this device.
    if (item.trackId && collectionsControllerIsDeviceOnlyTrack(*item.trackId)) co_return cache;
    try {
        switch (item.action) {
        case CollectionsOutboxAction::addFavorite: {
            auto call = api->addFavoriteTrack(requireField(item.trackId));
            co_await std::move(call);
            break;
        }
        case CollectionsOutboxAction::removeFavorite: {
            auto call = api->removeFavoriteTrack(requireField(item.trackId));
            co_await std::move(call);
            break;
        }
        case CollectionsOutboxAction::createPlaylist: {
            const QString localId = requireField(item.playlistId);
            auto call = api->createPlaylist(localId, requireField(item.playlistName));
            const Playlist created = co_await std::move(call);
            // Removes an older pair first, so that one local id leads to one server id. If p1 is
            // created as 77, the next queued item for p1 is sent with 77.
            cache.playlistIdMappings.removeIf([&](const auto &entry) { return entry.first == localId; });
            cache.playlistIdMappings.append({localId, created.id});
            break;
        }
        case CollectionsOutboxAction::renamePlaylist: {
            const QString id = remoteId(requireField(item.playlistId));
            auto call = api->renamePlaylist(id, requireField(item.playlistName));
            co_await std::move(call);
            break;
        }
        case CollectionsOutboxAction::deletePlaylist: {
            const QString localId = requireField(item.playlistId);
            auto call = api->deletePlaylist(remoteId(localId));
            co_await std::move(call);
            // Forgotten only after the server confirmed the deletion; a deletion that has to be
            // sent again still needs the server's id.
            cache.playlistIdMappings.removeIf([&](const auto &entry) { return entry.first == localId; });
            break;
        }
        case CollectionsOutboxAction::addTrackToPlaylist: {
            const QString id = remoteId(requireField(item.playlistId));
            auto call = api->addTrackToPlaylist(id, requireField(item.trackId));
            co_await std::move(call);
            break;
        }
        case CollectionsOutboxAction::removeTrackFromPlaylist: {
            const QString id = remoteId(requireField(item.playlistId));
            auto call = api->removeTrackFromPlaylist(id, requireField(item.trackId));
            co_await std::move(call);
            break;
        }
        }
    } catch (const ApiError &error) {
        // A removal of something that is already gone is done.
        const bool removal = item.action == CollectionsOutboxAction::removeFavorite ||
                             item.action == CollectionsOutboxAction::deletePlaylist ||
                             item.action == CollectionsOutboxAction::removeTrackFromPlaylist;
        // Other errors go on to _runSync. There a 404 for an addition or a rename makes the outbox
        // give the item up.
        if (!removal || !isMissing(error)) throw;
        // The same cleanup as after a successful deletion, which the exception skipped.
        if (item.action == CollectionsOutboxAction::deletePlaylist && item.playlistId)
            cache.playlistIdMappings.removeIf([&](const auto &entry) { return entry.first == *item.playlistId; });
    }
    co_return cache;
}

// Empties the list while handing it over, so a refusal is reported once even if several listeners
// ask.
QList<CollectionsController::RefusedChange> CollectionsController::takeRefusedChanges() {
    QList<RefusedChange> taken;
    taken.swap(_refusals);
    return taken;
}

// ---- Providers ------------------------------------------------------------------

namespace {
// No controller or no state yet counts as no session, the same as being signed out.
std::optional<AuthSession> sessionOf(const std::shared_ptr<AuthController> &auth) {
    if (!auth || !auth->state()) return std::nullopt;
    return auth->state()->session;
}
}  // namespace

// One controller lives across sign-ins: the session is read once at creation, and later changes
// arrive through the listener as switchToSession calls.
const Provider<CollectionsController> collectionsControllerProvider(
    QStringLiteral("collectionsControllerProvider"),
    [](ProviderRef &ref) {
        ProviderContainer *container = &ref.container();
        QPointer<ProviderContainer> guard(container);
        // The source may be called by a synchronisation that outlives the container, so it holds a
        // guarded pointer and throws when the container is gone.
        auto api = [guard]() -> std::shared_ptr<CollectionsApi> {
            if (!guard) throw std::runtime_error("The provider container has gone.");
            return guard->read(collectionsApiProvider);
        };
        auto controller = CollectionsController::create(ref.read(collectionsRepositoryProvider), std::move(api),
                                                        sessionOf(ref.read(authControllerProvider)));
        ref.bindChanges(controller.get(), &CollectionsController::stateChanged);
        // The callbacks hold a weak pointer, so they don't keep the controller alive, and they do
        // nothing once it is gone.
        const std::weak_ptr<CollectionsController> weak = controller;
        ref.listen<AuthController>(authControllerProvider, [weak](const std::shared_ptr<AuthController> &auth) {
            if (auto alive = weak.lock()) alive->switchToSession(sessionOf(auth));
        });
        ref.onDispose([weak]() {
            if (auto alive = weak.lock()) alive->dispose();
        });
        return controller;
    },
    ProviderLifetime::keepAlive);

// Hands out a copy of the list, so readers keep a stable value while the controller publishes a
// new one.
const Provider<QList<Playlist>> playlistsProvider(
    QStringLiteral("playlistsProvider"),
    [](ProviderRef &ref) { return std::make_shared<QList<Playlist>>(ref.watch(collectionsControllerProvider)->state().playlists); },
    ProviderLifetime::keepAlive);

const Provider<QStringList> favoriteTrackIdsProvider(
    QStringLiteral("favoriteTrackIdsProvider"),
    [](ProviderRef &ref) {
        return std::make_shared<QStringList>(ref.watch(collectionsControllerProvider)->state().favoriteTrackIds);
    },
    ProviderLifetime::keepAlive);

const ProviderFamily<bool, QString> isFavoriteTrackProvider(
    QStringLiteral("isFavoriteTrackProvider"), [](ProviderRef &ref, const QString &trackId) {
        return std::make_shared<bool>(ref.watch(collectionsControllerProvider)->isFavoriteTrack(trackId.trimmed()));
    });

// An unknown id gives a pointer to an empty optional, not a null pointer, so readers check the
// optional.
const ProviderFamily<std::optional<Playlist>, QString> playlistByIdProvider(
    QStringLiteral("playlistByIdProvider"), [](ProviderRef &ref, const QString &playlistId) {
        const QString wanted = playlistId.trimmed();
        const auto playlists = ref.watch(playlistsProvider);
        for (const Playlist &playlist : *playlists)
            if (playlist.id == wanted) return std::make_shared<std::optional<Playlist>>(playlist);
        return std::make_shared<std::optional<Playlist>>();
    });

}  // namespace moravine
