/*
 * Turns one output's configuration changes into player reactions by comparing each new
 * configuration with the last one seen, and stops or hands over playback only when the output
 * crosses between active and inactive.
 */
#include "features/player/application/remote_output_watch.h"

#include "core/providers/provider_container.h"

#include <memory>
#include <utility>

namespace moravine {

void watchRemoteOutput(QObject *context, const QPointer<ProviderContainer> &container,
                       const Provider<RemoteOutput> &provider, RemoteOutputWatch watch) {
    auto output = readFrom(container, provider);
    if (!output) return;
    // Shared with the connected lambda, since it must outlive this call.
    auto previous = std::make_shared<RemoteOutputConfig>(output->config());
    const Provider<RemoteOutput> *self = &provider;
    QObject::connect(output.get(), &RemoteOutput::configChanged, context, [container, self, previous, watch]() {
        auto out = readFrom(container, *self);
        if (!watch.alive() || !out) return;
        const RemoteOutputConfig now = out->config();
        // Stored before any callback runs, so a change made from inside one is compared with the
        // newest values.
        const RemoteOutputConfig before = std::exchange(*previous, now);
        if (watch.changed) watch.changed(before, now);
        const bool isActive = now.isActive();
        // A new device on an output that stays active ends here: only `changed` hears of it.
        if (before.isActive() == isActive) return;
        if (!isActive) {
            const QString stop = self == &xiaoAiOutputProvider ? xiaoAiControlActionWord(XiaoAiControlAction::stop)
                                                              : QStringLiteral("stop");
            // Forced, as auto-push may be what was just switched off (enabled and auto-push going
            // from true, true to true, false).
            out->control(stop, true);
            return;
        }
        // One auto-push target at a time.
        for (const Provider<RemoteOutput> *other : {&xiaoAiOutputProvider, &localOutputProvider, &airPlayOutputProvider}) {
            if (other == self) continue;
            if (auto o = readFrom(container, *other); o && o->config().autoPushEnabled) o->setAutoPushEnabled(false);
        }
        watch.pushCurrent(*out);
    });
}

}  // namespace moravine
