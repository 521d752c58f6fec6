/*
 * Sends tracks and transport commands to the local output and keeps the last status read from it.
 * LocalOutputNotifier holds that status and is shared through its provider by the two command
 * classes. The coordinator acts while the output is the active one, talks to the client directly
 * and logs a failed request. The actions skip the active check, go through the notifier and let
 * failures reach their caller. Apart from a volume change, a command that succeeds is followed by
 * a new status read.
 */
#include "features/casting/application/local_output_coordinator.h"

#include "core/diagnostics/error_text.h"
#include "core/providers/container_bound.h"
#include "core/providers/provider_container.h"
#include "features/casting/application/output_settings.h"
#include "features/casting/application/remote_output_log.h"
#include "features/casting/application/remote_output_tracks.h"
#include "library/data/tracks_api.h"
#include "l10n/app_localizations.h"

#include <QTimer>

#include <functional>

namespace moravine {

namespace {

QString localOutputCoordinatorText(const QString &key, const QVariantMap &args = {}) { return AppLocalizations::of().text(key, args); }

// Started and left to run: the status shown may lag a command by one read.
void refreshSoon(const std::shared_ptr<LocalOutputNotifier> &status) {
    // The holder is passed as a parameter, not captured: the coroutine's frame then owns it until
    // the read ends, while captures would be gone with the temporary lambda.
    [](std::shared_ptr<LocalOutputNotifier> s) -> QCoro::Task<void> {
        auto run = s->refresh();
        co_await std::move(run);
    }(status);
}

// The client is looked up for each command. A missing one becomes an exception, so whoever gave
// the command learns that it was not sent.
std::shared_ptr<LocalOutputClient> requireClient(const std::function<std::shared_ptr<LocalOutputClient>()> &client) {
    auto current = client();
    if (!current) throw std::runtime_error("the program is closing");
    return current;
}

// One transport request to the output (`what` names it in the log): the
// status is read again after it, a failure is logged.
QCoro::Task<void> sendThenRefresh(std::function<QCoro::Task<void>()> send,
                                  std::shared_ptr<LocalOutputNotifier> status, QString what) {
    try {
        // Called inside the try, so a failure while the request is being made is logged like one
        // during the exchange.
        auto sent = send();
        co_await std::move(sent);
    } catch (...) {
        qCWarning(remoteOutputLog).noquote()
            << "LocalOutput " + what + " failed: " + errorTextOf(std::current_exception());
        // No status read after a failure: the status shown stays as it was.
        co_return;
    }
    // Not awaited, so the caller's task ends with the request and does not wait for the read.
    refreshSoon(status);
}

}  // namespace

// ---- status holder ---------------------------------------------------------------------------

LocalOutputNotifier::LocalOutputNotifier(std::function<std::shared_ptr<LocalOutputClient>()> client)
    : _client(std::move(client)) {}

// Must be called on a holder owned by a shared_ptr; self keeps it alive across the wait. The old
// status stays in place while the new one is read, so listeners told of the loading still have
// something to show.
QCoro::Task<void> LocalOutputNotifier::refresh() {
    auto self = shared_from_this();
    // Numbers the reads so that overlapping ones cannot overwrite each other out of order. If read
    // 1 is still waiting when read 2 starts, the counter is 2; the answer to read 1 finds 1 != 2
    // and is dropped, and loading lasts until read 2 answers.
    const quint64 generation = ++_generation;
    _loading = true;
    emit stateChanged();
    const auto client = _client();
    if (!client) co_return;
    auto read = client->getStatus();
    LocalOutputStatus status = co_await std::move(read);
    // A newer read decides.
    if (generation != self->_generation) co_return;
    self->_loading = false;
    self->_value = std::move(status);
    emit self->stateChanged();
}

QCoro::Task<void> LocalOutputNotifier::playTrack(Track track, int volume) {
    auto self = shared_from_this();
    auto play = requireClient(_client)->playTrack(std::move(track), volume);
    co_await std::move(play);
    // Awaited, unlike refreshSoon: when the command's task ends the new status is in place, and a
    // failure of this read reaches the caller as well.
    auto refresh = self->refresh();
    co_await std::move(refresh);
}

QCoro::Task<void> LocalOutputNotifier::setVolume(int volume) {
    auto self = shared_from_this();
    auto send = requireClient(_client)->setVolume(volume);
    co_await std::move(send);
    // The accepted volume is written into a copy of the held status instead of reading it again.
    // Before the first read there is nothing to change, and the volume shows with the next status.
    if (!self->_value) co_return;
    self->_value = self->_value->copyWith(volume);
    emit self->stateChanged();
}

QCoro::Task<void> LocalOutputNotifier::control(QString action) {
    auto self = shared_from_this();
    auto send = requireClient(_client)->control(std::move(action));
    co_await std::move(send);
    auto refresh = self->refresh();
    co_await std::move(refresh);
}

QCoro::Task<void> LocalOutputNotifier::testPlay() {
    auto self = shared_from_this();
    auto send = requireClient(_client)->testPlay();
    co_await std::move(send);
    auto refresh = self->refresh();
    co_await std::move(refresh);
}

// ---- coordinator -----------------------------------------------------------------------------

LocalOutputPlaybackCoordinator::LocalOutputPlaybackCoordinator(ProviderContainer &container)
    : _container(&container) {}

// Read anew for every command, so a change of the output setting counts from the next one on.
bool LocalOutputPlaybackCoordinator::_isActive() const {
    return _container && _container->read(localOutputConfigProvider)->state().isActive();
}

// Calls the client rather than the notifier's playTrack, so a failure is logged instead of thrown
// and the push does not wait for the status read. Until a status has been read, the volume sent is
// 60.
QCoro::Task<void> LocalOutputPlaybackCoordinator::pushTrack(Track track) const {
    if (!_isActive()) co_return;
    const auto client = _container->read(localOutputClientProvider);
    const auto status = _container->read(localOutputStatusProvider);
    // The volume the output was last seen at.
    const int volume = status->value() ? status->value()->volume : 60;
    try {
        auto play = client->playTrack(track, volume);
        co_await std::move(play);
    } catch (...) {
        qCWarning(remoteOutputLog).noquote() << "LocalOutput auto-push failed: " + errorTextOf(std::current_exception());
        co_return;
    }
    qCDebug(remoteOutputLog).noquote() << "LocalOutput auto-pushed track: " + track.id + " (" + track.title + ")";
    refreshSoon(status);
}

QCoro::Task<void> LocalOutputPlaybackCoordinator::control(QString action, bool force) const {
    // force lifts the active check alone; without a container nothing is sent in either case.
    if (!_container || (!force && !_isActive())) co_return;
    const auto client = _container->read(localOutputClientProvider);
    // The client and the action are captured by copy, and the function lives in the frame of
    // sendThenRefresh, so both last until the request is over.
    auto sending = sendThenRefresh([client, action]() { return client->control(action); },
                                   _container->read(localOutputStatusProvider), QStringLiteral("control"));
    co_await std::move(sending);
}

QCoro::Task<void> LocalOutputPlaybackCoordinator::seek(double seconds) const {
    if (!_isActive()) co_return;
    const auto client = _container->read(localOutputClientProvider);
    auto sending = sendThenRefresh([client, seconds]() { return client->seek(seconds); },
                                   _container->read(localOutputStatusProvider), QStringLiteral("seek"));
    co_await std::move(sending);
}

// ---- actions ---------------------------------------------------------------------------------

LocalOutputActions::LocalOutputActions(ProviderContainer &container) : _container(&container) {}

// A query of nothing but spaces ends quietly, without a search. A failed search or a refused track
// reaches the caller.
QCoro::Task<void> LocalOutputActions::searchAndPlay(QString query) const {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty() || !_container) co_return;
    // Both are fetched before the first wait, so the container is not needed once the search has
    // begun.
    const auto api = _container->read(tracksApiProvider);
    const auto status = _container->read(localOutputStatusProvider);
    auto search = firstSearchResult(api, trimmed);
    Track found = co_await std::move(search);
    auto play = status->playTrack(std::move(found), 60);
    co_await std::move(play);
}

// Works even when the output is not the active one, and sends a fixed volume of 60 rather than the
// last one seen.
QCoro::Task<void> LocalOutputActions::pushTrack(Track track) const {
    if (!_container) co_return;
    const auto status = _container->read(localOutputStatusProvider);
    auto play = status->playTrack(std::move(track), 60);
    co_await std::move(play);
}

QCoro::Task<void> LocalOutputActions::pushCurrentPlayerQueue() const {
    std::optional<Track> item = _container ? currentPlayerItem(*_container) : std::nullopt;
    // A missing container and a player without a current item end alike. castFailureText shows the
    // message of this error type as it stands.
    if (!item) throw RemoteOutputError(localOutputCoordinatorText(QStringLiteral("remoteOutput.emptyQueue")));
    const auto status = _container->read(localOutputStatusProvider);
    auto play = status->playTrack(std::move(*item), 60);
    co_await std::move(play);
}

QCoro::Task<void> LocalOutputActions::setVolume(int volume) const {
    if (!_container) co_return;
    const auto status = _container->read(localOutputStatusProvider);
    // Goes through the notifier, which also brings the held status up to date.
    auto send = status->setVolume(volume);
    co_await std::move(send);
}

// Unlike the coordinator's control, this passes a failure on and ends after the status has been
// read again.
QCoro::Task<void> LocalOutputActions::control(QString action) const {
    if (!_container) co_return;
    const auto status = _container->read(localOutputStatusProvider);
    auto send = status->control(std::move(action));
    co_await std::move(send);
}

QCoro::Task<void> LocalOutputActions::testPlay() const {
    if (!_container) co_return;
    const auto status = _container->read(localOutputStatusProvider);
    auto send = status->testPlay();
    co_await std::move(send);
}

// ---- providers -------------------------------------------------------------------------------

const Provider<LocalOutputNotifier> localOutputStatusProvider(
    QStringLiteral("localOutputStatusProvider"),
    [](ProviderRef &ref) {
        // The notifier may outlive the container; the pointer is then null and the function below
        // hands out no client.
        const QPointer<ProviderContainer> container(&ref.container());
        auto notifier = std::make_shared<LocalOutputNotifier>([container]() {
            return container ? container->read(localOutputClientProvider) : nullptr;
        });
        ref.bindChanges(notifier.get(), &LocalOutputNotifier::stateChanged);
        // The first read, once the holder is in place, unless a reader (the
        // page) has asked for one meanwhile.
        QTimer::singleShot(0, notifier.get(), [weak = std::weak_ptr<LocalOutputNotifier>(notifier)]() {
            // Held weakly, so the pending first read does not keep a dropped holder alive.
            auto alive = weak.lock();
            if (alive && !alive->value() && !alive->isLoading()) refreshSoon(alive);
        });
        return notifier;
    },
    ProviderLifetime::keepAlive);

const Provider<LocalOutputPlaybackCoordinator> localOutputPlaybackCoordinatorProvider(QStringLiteral("localOutputPlaybackCoordinatorProvider"), madeWithContainer<LocalOutputPlaybackCoordinator>());

const Provider<LocalOutputActions> localOutputActionsProvider(QStringLiteral("localOutputActionsProvider"), madeWithContainer<LocalOutputActions>());

}  // namespace moravine
