// desktopLyricsSwitchProvider: the player page's port to the desktop lyric
// panel (features/player/application/desktop_lyrics_switch.h), over
// desktopLyricsControllerProvider, read at every call.

#include "core/providers/container_bound.h"
#include "core/providers/provider_container.h"
#include "features/lyrics/application/desktop_lyrics_controller.h"
#include "features/player/application/desktop_lyrics_switch.h"

#include <QPointer>

namespace moravine {

namespace {

// Holds a listener token for the life of its parent.
class ListenerHolder : public QObject {
public:
    explicit ListenerHolder(QObject *parent) : QObject(parent) {}
    std::shared_ptr<void> token;
};

class ControllerDesktopLyricsSwitch : public DesktopLyricsSwitch {
public:
    explicit ControllerDesktopLyricsSwitch(ProviderContainer &container) : _container(&container) {}

    bool isEnabled() const override {
        const auto lyrics = controller();
        return lyrics && lyrics->isEnabled();
    }
    // Each call holds the controller until its step has finished.
    QCoro::Task<void> enable() override {
        const auto lyrics = controller();
        if (!lyrics) co_return;
        auto step = lyrics->enable();
        co_await std::move(step);
    }
    QCoro::Task<void> disable() override {
        const auto lyrics = controller();
        if (!lyrics) co_return;
        auto step = lyrics->disable();
        co_await std::move(step);
    }
    QCoro::Task<void> refreshStatus() override {
        const auto lyrics = controller();
        if (!lyrics) co_return;
        auto step = lyrics->refreshStatus();
        co_await std::move(step);
    }
    // The context listens to the controller for as long as it lives.
    void onStateChanged(QObject *context, std::function<void()> changed) override {
        const auto lyrics = controller();
        if (!lyrics || !context) return;
        (new ListenerHolder(context))->token = lyrics->holdListener();
        QObject::connect(lyrics.get(), &DesktopLyricsController::stateChanged, context, std::move(changed));
    }

private:
    std::shared_ptr<DesktopLyricsController> controller() const {
        return _container ? _container->read(desktopLyricsControllerProvider) : nullptr;
    }
    QPointer<ProviderContainer> _container;
};

}  // namespace

const Provider<DesktopLyricsSwitch> desktopLyricsSwitchProvider(QStringLiteral("desktopLyricsSwitchProvider"), madeWithContainer<DesktopLyricsSwitch, ControllerDesktopLyricsSwitch>(), ProviderLifetime::keepAlive);

}  // namespace moravine
