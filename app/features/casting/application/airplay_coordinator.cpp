/*
 * Turns player events and user commands about AirPlay into calls on the cast controller. A track
 * start enters AirPlayPlaybackCoordinator, which checks the AirPlay state and hands over to
 * AirPlayActions; that picks a receiver from the controller's list and awaits castToAirPlay. Both
 * classes hold just a QPointer to the container and look up controllers and settings when called,
 * so a changed setting counts from the next call. Failures travel up through AirPlayActions as
 * exceptions and end in the coordinator's log.
 */
#include "features/casting/application/airplay_coordinator.h"

#include "core/diagnostics/error_text.h"
#include "core/providers/container_bound.h"
#include "core/providers/provider_container.h"
#include "features/casting/application/cast_controller.h"
#include "features/casting/application/output_settings.h"
#include "features/casting/application/remote_output_log.h"
#include "features/casting/application/remote_output_tracks.h"
#include "library/data/tracks_api.h"
#include "l10n/app_localizations.h"

namespace moravine {

namespace {

QString airplayCoordinatorText(const QString &key, const QVariantMap &args = {}) { return AppLocalizations::of().text(key, args); }

// Null once the container is gone, so callers test the result before use.
std::shared_ptr<CastController> castController(const QPointer<ProviderContainer> &container) {
    return container ? container->read(castControllerProvider) : nullptr;
}

// A container that is gone counts as inactive. A true result therefore also tells the caller that
// the container was alive at that moment.
bool airPlayActive(const QPointer<ProviderContainer> &container) {
    return container && container->read(airPlayConfigProvider)->state().isActive();
}

// Free coroutines: each holds what it waits on (see docs/ASYNC.md).
QCoro::Task<void> castTo(std::shared_ptr<CastController> cast, AirPlayDevice device, Track track, bool pausePlayer) {
    // The controller is taken by value, so this coroutine's frame keeps it alive until the cast
    // has ended, whatever the caller lets go of.
    auto run = cast->castToAirPlay(std::move(device), std::move(track), pausePlayer);
    co_await std::move(run);
}

}  // namespace

// ---- actions ---------------------------------------------------------------------------------

AirPlayActions::AirPlayActions(ProviderContainer &container) : _container(&container) {}

std::optional<AirPlayDevice> AirPlayActions::_resolveTargetDevice() const {
    const auto cast = castController(_container);
    if (!cast) return std::nullopt;
    // Read without an await in between: each publish of the controller replaces the state this
    // list belongs to.
    const QList<AirPlayDevice> &devices = cast->state().airPlayDevices;
    if (devices.isEmpty()) return std::nullopt;
    // The choice is only a wish. With "a" and "b" listed, a selected "b" gives "b", while a
    // selected "c" or no selection falls through to "a".
    const std::optional<QString> selected = _container->read(airPlayConfigProvider)->state().selectedDeviceId;
    if (selected)
        for (const AirPlayDevice &device : devices)
            if (device.id == *selected) return device;
    return devices.first();
}

QCoro::Task<void> AirPlayActions::pushTrack(Track track) const {
    const QPointer<ProviderContainer> container = _container;
    const std::optional<AirPlayDevice> device = _resolveTargetDevice();
    if (!device) throw RemoteOutputError(airplayCoordinatorText(QStringLiteral("remoteOutput.noAirPlaySpeaker")));
    // A device was just resolved through this same controller and nothing was awaited since, so no
    // null test follows.
    const auto cast = castController(container);
    // While AirPlay follows the player, the player keeps playing (muted).
    const bool pausePlayer = !airPlayActive(container);
    auto casting = castTo(cast, *device, std::move(track), pausePlayer);
    co_await std::move(casting);
}

QCoro::Task<void> AirPlayActions::searchAndPlay(QString query) const {
    const QString trimmed = query.trimmed();
    // A blank query or a gone container ends quietly, unlike pushTrack, which throws when it has
    // no receiver.
    if (trimmed.isEmpty() || !_container) co_return;
    const auto api = _container->read(tracksApiProvider);
    // The caller may drop this object while the search runs. The copy lives in the coroutine
    // frame, so pushTrack is called on something that still exists after the await.
    const AirPlayActions self = *this;
    auto search = firstSearchResult(api, trimmed);
    Track found = co_await std::move(search);
    auto push = self.pushTrack(std::move(found));
    co_await std::move(push);
}

QCoro::Task<void> AirPlayActions::pushCurrentPlayerQueue() const {
    std::optional<Track> item = _container ? currentPlayerItem(*_container) : std::nullopt;
    // Thrown inside the coroutine, so the caller meets it when awaiting the task.
    if (!item) throw RemoteOutputError(airplayCoordinatorText(QStringLiteral("remoteOutput.emptyQueue")));
    const AirPlayActions self = *this;
    auto push = self.pushTrack(std::move(*item));
    co_await std::move(push);
}

QCoro::Task<void> AirPlayActions::setVolume(int volume) const {
    const auto cast = castController(_container);
    // No receiver is resolved here: the value goes unchanged to what the controller has active,
    // and without a controller nothing happens.
    if (!cast) co_return;
    auto run = cast->setVolume(volume);
    co_await std::move(run);
}

QCoro::Task<void> AirPlayActions::seek(qint64 positionMs) const {
    const auto cast = castController(_container);
    if (!cast) co_return;
    auto run = cast->seek(positionMs);
    co_await std::move(run);
}

// The words are compared exactly, so "Pause" with a capital matches no branch and the task just
// completes.
QCoro::Task<void> AirPlayActions::control(QString action) const {
    const auto cast = castController(_container);
    if (!cast) co_return;
    // The command goes to whatever target the cast controller has active:
    // switching AirPlay auto-push off also stops a DLNA renderer.
    if (action == QLatin1String("play") || action == QLatin1String("resume")) {
        auto run = cast->resume();
        co_await std::move(run);
    } else if (action == QLatin1String("pause")) {
        auto run = cast->pause();
        co_await std::move(run);
    } else if (action == QLatin1String("stop")) {
        auto run = cast->stop();
        co_await std::move(run);
    }
}

// ---- coordinator -----------------------------------------------------------------------------

AirPlayPlaybackCoordinator::AirPlayPlaybackCoordinator(ProviderContainer &container) : _container(&container) {}

bool AirPlayPlaybackCoordinator::_isActive() const { return airPlayActive(_container); }

QCoro::Task<void> AirPlayPlaybackCoordinator::pushTrack(Track track) const {
    if (!_isActive()) co_return;
    const auto actions = _container->read(airPlayActionsProvider);
    try {
        // Passed as a copy, because the log line after the await still needs the id and title.
        auto push = actions->pushTrack(track);
        co_await std::move(push);
        qCDebug(remoteOutputLog).noquote() << "AirPlay auto-pushed track: " + track.id + " (" + track.title + ")";
    } catch (...) {
        qCWarning(remoteOutputLog).noquote() << "AirPlay auto-push failed: " + errorTextOf(std::current_exception());
    }
}

QCoro::Task<void> AirPlayPlaybackCoordinator::control(QString action, bool force) const {
    // With force the active test is skipped, and with it the container test inside _isActive().
    // That is why the next line tests the container by itself.
    if (!force && !_isActive()) co_return;
    if (!_container) co_return;
    const auto actions = _container->read(airPlayActionsProvider);
    try {
        auto run = actions->control(action);
        co_await std::move(run);
    } catch (...) {
        qCWarning(remoteOutputLog).noquote() << "AirPlay control failed: " + errorTextOf(std::current_exception());
    }
}

QCoro::Task<void> AirPlayPlaybackCoordinator::seek(qint64 positionMs) const {
    if (!_isActive()) co_return;
    // No container test is needed: _isActive() has just read through it and returned true.
    const auto actions = _container->read(airPlayActionsProvider);
    try {
        auto run = actions->seek(positionMs);
        co_await std::move(run);
    } catch (...) {
        qCWarning(remoteOutputLog).noquote() << "AirPlay seek failed: " + errorTextOf(std::current_exception());
    }
}

const Provider<AirPlayActions> airPlayActionsProvider(QStringLiteral("airPlayActionsProvider"), madeWithContainer<AirPlayActions>());

const Provider<AirPlayPlaybackCoordinator> airPlayPlaybackCoordinatorProvider(QStringLiteral("airPlayPlaybackCoordinatorProvider"), madeWithContainer<AirPlayPlaybackCoordinator>());

}  // namespace moravine
