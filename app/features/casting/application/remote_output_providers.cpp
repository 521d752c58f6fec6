// The three remote outputs of features/player/application/remote_outputs.h,
// each over its settings holder and its playback coordinator.

#include "features/player/application/remote_outputs.h"

#include "core/diagnostics/error_text.h"
#include "core/providers/container_bound.h"
#include "core/providers/provider_container.h"
#include "features/casting/application/airplay_coordinator.h"
#include "features/casting/application/local_output_coordinator.h"
#include "features/casting/application/output_settings.h"
#include "features/casting/application/remote_output_log.h"
#include "features/casting/application/xiaoai_coordinator.h"
#include "features/casting/application/xiaoai_state.h"

#include <QPointer>

namespace moravine {

namespace {

// One output as the players see it: its settings holder and its coordinator.
// The track and the controls go to the coordinator as they are; the seek is
// the output's own (each speaker takes its own unit).
template <typename Settings, typename Coordinator>
class CoordinatedOutput : public RemoteOutput {
public:
    // Settings must offer state() with `enabled` and `autoPushEnabled`, setAutoPushEnabled() and a
    // stateChanged signal; Coordinator must offer pushTrack() and control() as awaitable tasks.
    // seek() is left to the derived classes.
    CoordinatedOutput(ProviderContainer &container, const QString &name, const Provider<Settings> &settings,
                      const Provider<Coordinator> &coordinator)
        : RemoteOutput(name), _container(&container), _coordinator(&coordinator) {
        // The settings holder is read once and kept for the life of the output, unlike the
        // coordinator, which is looked up again at each call.
        _settings = container.read(settings);
        connect(_settings.get(), &Settings::stateChanged, this, &RemoteOutput::configChanged);
    }
    RemoteOutputConfig config() const override {
        // The third field is the chosen device, which is left as none for the outputs built on
        // this template, AirPlay included.
        return {_settings->state().enabled, _settings->state().autoPushEnabled, std::nullopt};
    }
    // The holder emits stateChanged only after a successful write of a different value, so
    // configChanged follows only then, and config() shows the old value after a failed write.
    void setAutoPushEnabled(bool enabled) override { _settings->setAutoPushEnabled(enabled); }
    QCoro::Task<void> pushTrack(Track track) override {
        // `this->` is needed because the local variable hides the method of the same name. The
        // local shared pointer lives in the coroutine frame and so keeps the coordinator alive
        // until the awaited task has finished.
        const auto coordinator = this->coordinator();
        if (!coordinator) co_return;
        auto pushTrack = coordinator->pushTrack(std::move(track));
        co_await std::move(pushTrack);
    }
    QCoro::Task<void> control(QString action, bool force) override {
        const auto coordinator = this->coordinator();
        // Once the container is gone, a control ends quietly, as a completed task and not as a
        // failure.
        if (!coordinator) co_return;
        auto control = coordinator->control(std::move(action), force);
        co_await std::move(control);
    }

protected:
    // The coordinator while the container lives, else null.
    std::shared_ptr<Coordinator> coordinator() const { return _container ? _container->read(*_coordinator) : nullptr; }

private:
    QPointer<ProviderContainer> _container;
    // Holds an address, not a copy, so the provider passed in must outlive the output; those used
    // below are namespace-scope objects.
    const Provider<Coordinator> *_coordinator;
    std::shared_ptr<Settings> _settings;
};

class AirPlayOutput : public CoordinatedOutput<AirPlayConfigNotifier, AirPlayPlaybackCoordinator> {
public:
    explicit AirPlayOutput(ProviderContainer &container)
        : CoordinatedOutput(container, QStringLiteral("airPlayOutputProvider"), airPlayConfigProvider,
                            airPlayPlaybackCoordinatorProvider) {}
    // In whole milliseconds.
    QCoro::Task<void> seek(std::chrono::milliseconds position) override {
        const auto coordinator = this->coordinator();
        if (!coordinator) co_return;
        // The count goes through unchanged: a position of 1500 ms is sent as 1500.
        auto seek = coordinator->seek(position.count());
        co_await std::move(seek);
    }
};

class LocalOutput : public CoordinatedOutput<LocalOutputConfigNotifier, LocalOutputPlaybackCoordinator> {
public:
    explicit LocalOutput(ProviderContainer &container)
        : CoordinatedOutput(container, QStringLiteral("localOutputProvider"), localOutputConfigProvider,
                            localOutputPlaybackCoordinatorProvider) {}
    // In seconds, from whole milliseconds.
    QCoro::Task<void> seek(std::chrono::milliseconds position) override {
        const auto coordinator = this->coordinator();
        if (!coordinator) co_return;
        // Dividing as double keeps the part below a second: 1500 ms becomes 1.5, where integer
        // division would give 1.
        auto seek = coordinator->seek(double(position.count()) / 1000.0);
        co_await std::move(seek);
    }
};

// Stands apart from CoordinatedOutput because its settings are saved by an awaitable task, its
// config names a chosen device, its control actions are translated and its seek does nothing.
class XiaoAiOutput : public RemoteOutput {
public:
    explicit XiaoAiOutput(ProviderContainer &container)
        : RemoteOutput(QStringLiteral("xiaoAiOutputProvider")), _container(&container) {
        _settings = container.read(xiaoAiConfigProvider);
        // The chosen speaker's name rides along as the "selectedDeviceName"
        // property, for the player's speaker chip.
        const auto publishName = [this] {
            const auto &name = _settings->state().selectedDeviceName;
            // For a dynamic property, an invalid QVariant removes it, so "no speaker chosen" stays
            // distinct from a speaker with an empty name.
            setProperty("selectedDeviceName", name ? QVariant(*name) : QVariant());
        };
        // Called once here because stateChanged reports only later changes; without it the name
        // would be missing until the first one.
        publishName();
        // The property is updated before configChanged goes out, so a listener that reads the name
        // in response gets the new one.
        connect(_settings.get(), &XiaoAiConfigNotifier::stateChanged, this, [this, publishName] {
            publishName();
            Q_EMIT configChanged();
        });
    }
    RemoteOutputConfig config() const override {
        const XiaoAiConfig &c = _settings->state();
        // Unlike the other two outputs, this one passes on the id of the chosen speaker.
        return {c.enabled, c.autoPushEnabled, c.selectedDeviceId};
    }
    void setAutoPushEnabled(bool enabled) override {
        // The interface returns void while the save is a task, so it runs in a coroutine that
        // nobody awaits. The holder and the value are parameters, not captures: the lambda object
        // is gone at the end of this statement, while parameters live in the coroutine frame and
        // keep the holder alive until the save ends.
        [](std::shared_ptr<XiaoAiConfigNotifier> settings, bool value) -> QCoro::Task<void> {
            try {
                auto save = settings->setAutoPushEnabled(value);
                // Since no caller awaits the result, a failure would otherwise go unseen; it is
                // caught here and logged.
                co_await std::move(save);
            } catch (...) {
                qCWarning(remoteOutputLog).noquote()
                    << "XiaoAi auto-push setting not saved: " + errorTextOf(std::current_exception());
            }
        }(_settings, enabled);
    }
    QCoro::Task<void> pushTrack(Track track) override {
        if (!_container) co_return;
        const auto coordinator = _container->read(xiaoAiPlaybackCoordinatorProvider);
        auto pushTrack = coordinator->pushTrack(std::move(track));
        co_await std::move(pushTrack);
    }
    QCoro::Task<void> control(QString action, bool force) override {
        if (!_container) co_return;
        const auto coordinator = _container->read(xiaoAiPlaybackCoordinatorProvider);
        // The player's action name is translated to the speaker's own before it is sent; `force`
        // is passed on as it is.
        auto control = coordinator->control(xiaoAiControlActionFor(action), force);
        co_await std::move(control);

    }
    // The speaker takes no seeks.
    QCoro::Task<void> seek(std::chrono::milliseconds) override { co_return; }

private:
    // A guarded pointer, not an owner: it turns null when the container is destroyed, which the
    // methods above check before each lookup.
    QPointer<ProviderContainer> _container;
    std::shared_ptr<XiaoAiConfigNotifier> _settings;
};

}  // namespace

// The three providers are typed as RemoteOutput, so the players can handle each output without
// knowing its class. Each provider's name matches the name its output gives to the RemoteOutput
// constructor; keep the two the same when renaming.
const Provider<RemoteOutput> xiaoAiOutputProvider(QStringLiteral("xiaoAiOutputProvider"), madeWithContainer<RemoteOutput, XiaoAiOutput>(), ProviderLifetime::keepAlive);
const Provider<RemoteOutput> localOutputProvider(QStringLiteral("localOutputProvider"), madeWithContainer<RemoteOutput, LocalOutput>(), ProviderLifetime::keepAlive);
const Provider<RemoteOutput> airPlayOutputProvider(QStringLiteral("airPlayOutputProvider"), madeWithContainer<RemoteOutput, AirPlayOutput>(), ProviderLifetime::keepAlive);

}  // namespace moravine
