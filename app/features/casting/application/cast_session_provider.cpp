// The music player's cast session (features/player/application/
// cast_session.h) over the cast controller: active while the controller's
// target took the sound over from the music player.

#include "features/player/application/cast_session.h"

#include "core/providers/container_bound.h"
#include "features/casting/application/cast_controller.h"

#include <QPointer>

namespace moravine {

namespace {

// Holds no playback state of its own: each answer and command looks the controller up again, so it
// reaches the one in place at that moment. The change signal alone is tied to one particular
// controller, and _follow moves it when the controller is rebuilt.
class ControllerCastSession : public ContainerBoundPort<CastSession> {
public:
    explicit ControllerCastSession(ProviderContainer &container) : ContainerBoundPort(container) {
        _follow(container.read(castControllerProvider));
        _rebuilt = container.listen<CastController>(
            castControllerProvider, [this](const std::shared_ptr<CastController> &controller) { _follow(controller); });
    }

    bool isActive() const override {
        const auto c = controller();
        return c && c->leadsMusicPlayer();
    }
    // Does not check isActive(): it tells the target's state whoever started the cast.
    bool isPlaying() const override {
        const auto c = controller();
        return c && c->state().remote().isPlaying;
    }
    // With three tracks in the cast list and the first on the target, next is true and previous is
    // false; at the last track it is the other way round. Without a controller every ability is
    // false.
    CastSessionAbilities abilities() const override {
        const auto c = controller();
        if (!c) return {};
        const std::optional<CastDevice> target = c->state().activeCastDevice();
        // A renderer takes no seek from this program; a receiver does.
        return {.seek = target && target->kind == CastDeviceKind::airplay,
                .next = c->hasNextInList(),
                .previous = c->hasPreviousInList()};
    }

    QCoro::Task<void> play() override { return on([](CastController &c) { return c.resume(); }); }
    QCoro::Task<void> pause() override { return on([](CastController &c) { return c.pause(); }); }
    QCoro::Task<void> stop() override { return on([](CastController &c) { return c.stop(); }); }
    QCoro::Task<void> next() override { return on([](CastController &c) { return c.skipInList(1); }); }
    QCoro::Task<void> previous() override { return on([](CastController &c) { return c.skipInList(-1); }); }
    QCoro::Task<void> seek(std::chrono::milliseconds position) override {
        return on([position](CastController &c) { return c.seek(position.count()); });
    }
    // The picked track and its list go to the target being cast to.
    QCoro::Task<void> playTracks(QList<Track> tracks, int index) override {
        // This lambda is no coroutine: it returns the task of castQueue, which takes the list and
        // the device by value. Without a target or tracks it returns a task that ends at once, so
        // the caller can await either way. An index outside the list is clamped by castQueue.
        return on([tracks, index](CastController &c) -> QCoro::Task<void> {
            const std::optional<CastDevice> target = c.state().activeCastDevice();
            if (!target || tracks.isEmpty()) return []() -> QCoro::Task<void> { co_return; }();
            return c.castQueue(tracks, *target, index);
        });
    }

private:
    std::shared_ptr<CastController> controller() const { return container().read(castControllerProvider); }

    // A static coroutine with its parameters by value: its frame owns the controller and the
    // command until the step ends, so a rebuild of the provider meanwhile cannot destroy the
    // controller under a running command.
    static QCoro::Task<void> run(std::shared_ptr<CastController> c, std::function<QCoro::Task<void>(CastController &)> command) {
        if (!c) co_return;
        auto step = command(*c);
        co_await std::move(step);
    }
    // Picks the controller when the command is given, not when its task is awaited. With none
    // there, the command ends without doing anything.
    QCoro::Task<void> on(std::function<QCoro::Task<void>(CastController &)> command) {
        return run(controller(), std::move(command));
    }

    void _follow(const std::shared_ptr<CastController> &controller) {
        // Released first, so a replaced controller that a running command still keeps alive no
        // longer announces its changes here.
        QObject::disconnect(_connection);
        if (controller)
            _connection = QObject::connect(controller.get(), &CastController::stateChanged, this, &CastSession::changed);
        // Sent on every swap, even to no controller, because the answers above may differ from
        // then on.
        emit changed();
    }

    QMetaObject::Connection _connection;
    ProviderSubscription _rebuilt;
};

}  // namespace

const Provider<CastSession> castSessionProvider(QStringLiteral("castSessionProvider"),
                                                madeWithContainer<CastSession, ControllerCastSession>(),
                                                ProviderLifetime::keepAlive);

}  // namespace moravine
