#pragma once
// CollectionsController: the one owner of the current user's favourites and
// playlists while the app runs.
//
// Every change is applied at once to the stored cache of the current owner
// (signed out, or one user on one server), so collections work without a
// connection. For a signed-in owner the change is also appended to the
// owner's outbox and a synchronisation is queued, which replays the outbox
// to the server (oldest first) and takes the server's view back.
//
// All reads and writes of the stored cache run one at a time on a private
// serial queue: mutations, the load after a change of owner and every
// synchronisation. Each step takes the owner when it starts, writes only that
// owner's storage and publishes only while that owner is still current, so a
// step that began for an account that has since signed out never shows its
// result, and a synchronisation stops before its next request once its owner
// is no longer the signed-in one. Failures of a synchronisation are logged
// ("collections", "fallback_after_error") and never reach callers. A run
// that the server or the connection stopped with changes still pending is
// tried again after a pause that doubles at each failure (retryDelays), so
// an edit made while the server was away reaches it once it answers again,
// without waiting for the next edit.
//
// Other features read the published state through the providers below. Test
// doubles may derive from this class and override the favourite operations.

#include "features/collections/domain/collections_model.h"

#include "core/async/completer.h"
#include "core/async/serial_queue.h"
#include "core/providers/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class CollectionsApi;
class CollectionsRepository;

// What the controller publishes: always made from a cache's snapshot.
struct CollectionsState {
    QStringList favoriteTrackIds;
    QList<Playlist> playlists;

    // The first playlist whose id equals the trimmed id.
    std::optional<Playlist> playlistById(const QString &id) const;
    static CollectionsState fromCache(const CollectionsCache &cache);

    friend bool operator==(const CollectionsState &, const CollectionsState &) = default;
};

class CollectionsController : public QObject, public std::enable_shared_from_this<CollectionsController> {
    Q_OBJECT
public:
    enum class Status { loading, data, error };
    using ApiSource = std::function<std::shared_ptr<CollectionsApi>()>;
    using Clock = std::function<UtcTimestamp()>;

    // Starts at once: loads the cache of the session's owner (outside the
    // queue) and, when signed in, queues a synchronisation. `api` is asked
    // for the current API at every synchronisation.
    static std::shared_ptr<CollectionsController> create(std::shared_ptr<CollectionsRepository> repository,
                                                         ApiSource api, std::optional<AuthSession> session,
                                                         Clock now = {});
    ~CollectionsController() override;

    Status status() const { return _status; }
    // The last published state (empty while loading and after a failed start).
    const CollectionsState &state() const { return _state; }
    std::exception_ptr error() const { return _error; }
    const CollectionsScope &currentScope() const { return _scope; }
    // Completes when the first load has finished (rethrows its failure).
    QCoro::Task<void> started() const;

    virtual bool isFavoriteTrack(const QString &trackId) const;

    // Each fails at once with CollectionsArgumentError ("Must not be empty.")
    // for a blank argument; false when nothing changed.
    virtual QCoro::Task<bool> addFavoriteTrack(QString trackId);
    virtual QCoro::Task<bool> removeFavoriteTrack(QString trackId);
    QCoro::Task<Playlist> createPlaylist(QString name);
    QCoro::Task<bool> renamePlaylist(QString playlistId, QString name);
    QCoro::Task<bool> deletePlaylist(QString playlistId);
    QCoro::Task<bool> addTrackToPlaylist(QString playlistId, QString trackId);
    QCoro::Task<bool> removeTrackFromPlaylist(QString playlistId, QString trackId);
    // One synchronisation of the owner current now; never fails.
    QCoro::Task<void> sync();
    // Completes once the queue is empty, steps queued meanwhile included.
    QCoro::Task<void> settled();

    // The sign-in state changed: a new owner is shown at once (empty), its
    // cache loaded on the queue and, when signed in, synchronised.
    void switchToSession(const std::optional<AuthSession> &session);
    // The application's lifecycle: a return to the foreground synchronises a
    // signed-in owner.
    void handleApplicationStateChanged(Qt::ApplicationState state);

    // The pause before another run after a failed one: `first`, doubled at
    // each failure in a row, never more than `longest`.
    struct RetryDelays {
        std::chrono::milliseconds first{5000};
        std::chrono::milliseconds longest{60000};
    };
    void setRetryDelays(RetryDelays delays) { _retryDelays = delays; }
    // Stops following the application's lifecycle.
    void dispose();

    // The outbox replayed on a snapshot (oldest first); keeps its revision.
    // Throws CollectionsFormatError for an item that lacks a field it needs.
    static CollectionsSnapshot applyOutbox(CollectionsSnapshot snapshot, const QList<CollectionsOutboxItem> &outbox);
    // Server playlist ids replaced by the local ids they were created under.
    static CollectionsSnapshot mapRemotePlaylistIds(CollectionsSnapshot snapshot,
                                                    const QList<std::pair<QString, QString>> &mappings);
    // `after` (a view rebuilt from the server) with the entries of files on
    // this computer ("local:" ids) that `before` held: the server never holds
    // them, so they would vanish at every synchronisation. Favourites and
    // playlists (matched by id) keep them where they stood.
    static CollectionsSnapshot keepDeviceOnlyEntries(const CollectionsSnapshot &before, CollectionsSnapshot after);

    // A change the server refused for good: it left the outbox (so the
    // changes behind it still go) and the view no longer shows it.
    struct RefusedChange {
        CollectionsOutboxItem item;
        int statusCode = 0;
    };
    // The refusals not yet shown to the user, oldest first; taking them
    // empties the list, so each is shown once.
    QList<RefusedChange> takeRefusedChanges();
    bool hasRefusedChanges() const { return !_refusals.isEmpty(); }

Q_SIGNALS:
    void stateChanged();
    // A change was refused for good (see takeRefusedChanges).
    void changeRefused();

protected:
    // For test doubles that override the favourite operations: no storage,
    // an empty published state.
    CollectionsController();

private:
    CollectionsController(std::shared_ptr<CollectionsRepository> repository, ApiSource api, Clock now);

    void _start(std::optional<AuthSession> session);
    static QCoro::Task<void> _firstLoad(std::shared_ptr<CollectionsController> self, CollectionsScope scope);
    void _publish(CollectionsState state);
    QCoro::Task<void> _commit(CollectionsScope scope, CollectionsCache cache);
    template <typename T>
    QCoro::Task<T> _enqueue(std::function<QCoro::Task<T>()> step);
    void _scheduleSync(const CollectionsScope &scope);
    QCoro::Task<void> _loadAfterSwitch(CollectionsScope scope);

    // One mutation: `change` edits the snapshot and answers the item to queue
    // (nothing when there is nothing to change) and the operation's result.
    struct Mutation {
        CollectionsOutboxItem item;
        std::optional<Playlist> created;
    };
    using MutationFn = std::function<std::optional<Mutation>(CollectionsSnapshot &, CollectionsController &)>;
    QCoro::Task<std::optional<Mutation>> _mutate(MutationFn change);
    QCoro::Task<std::optional<Mutation>> _mutateStep(MutationFn change);
    CollectionsOutboxItem _newItem(CollectionsOutboxAction action) const;
    // One edit that queues an item: `change` edits the snapshot (false:
    // nothing to change), and the item carries `action` and the fields.
    struct Edit {
        CollectionsOutboxAction action;
        std::optional<QString> playlistId;
        std::optional<QString> trackId;
        std::optional<QString> name;
        std::function<bool(CollectionsSnapshot &)> change;
    };
    // True when the edit changed something.
    QCoro::Task<bool> _edit(Edit edit);
    // An edit of the playlist `playlistId` (none such: nothing to change).
    static Edit _editPlaylist(CollectionsOutboxAction action, QString playlistId, std::function<bool(Playlist &)> change);

    // Synchronisation (one queue step).
    QCoro::Task<void> _syncScope(CollectionsScope scope);
    QCoro::Task<void> _runSync(CollectionsScope scope);
    QCoro::Task<CollectionsCache> _pushOutboxItem(std::shared_ptr<CollectionsApi> api, CollectionsCache cache,
                                                  CollectionsOutboxItem item);
    void _requireCurrent(const CollectionsScope &scope) const;
    void _retryLater(const CollectionsScope &scope);

    std::shared_ptr<CollectionsRepository> _repository;
    ApiSource _api;
    Clock _now;
    CollectionsScope _scope;
    SerialQueue _queue{QStringLiteral("collections")};
    Completer<void> _startup;
    Status _status = Status::loading;
    CollectionsState _state;
    std::exception_ptr _error;
    QList<RefusedChange> _refusals;
    RetryDelays _retryDelays;
    QTimer *_retryTimer = nullptr;
    int _failedRuns = 0;
    bool _lifecycleRegistered = false;
    bool _wasActive = false;
    Qt::ApplicationState _lastApplicationState = Qt::ApplicationInactive;
};

extern const Provider<CollectionsController> collectionsControllerProvider;
// The published playlists (empty while loading or after a failed start).
extern const Provider<QList<Playlist>> playlistsProvider;
// The published favourite ids, in order.
extern const Provider<QStringList> favoriteTrackIdsProvider;
// Per track id: whether it is a favourite; follows the controller.
extern const ProviderFamily<bool, QString> isFavoriteTrackProvider;
// Per playlist id: the published playlist, or none.
extern const ProviderFamily<std::optional<Playlist>, QString> playlistByIdProvider;

}  // namespace moravine
