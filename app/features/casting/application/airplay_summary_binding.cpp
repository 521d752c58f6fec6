// airPlaySummaryProvider: the audiobook plug-in page's view of AirPlay
// (features/audiobooks/application/airplay_summary.h), over
// castControllerProvider, read at every call.

#include "core/providers/container_bound.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/application/airplay_summary.h"
#include "features/casting/application/cast_controller.h"

#include <QPointer>

namespace moravine {

namespace {

// Answers from the cast controller's current state. Once the container is gone, summary() returns
// the default summary.
class CastAirPlaySummary : public AirPlaySummarySource {
public:
    explicit CastAirPlaySummary(ProviderContainer &container) : _container(&container) {}

    AirPlaySummary summary() const override {
        AirPlaySummary summary;
        if (!_container) return summary;
        const CastState &cast = _container->read(castControllerProvider)->state();
        const CastRemoteState remote = cast.remote();
        // The active target may also be a DLNA renderer, so the kind is checked. The name is
        // filled in for an active receiver even while it is paused.
        if (remote.device && remote.device->kind == CastDeviceKind::airplay) summary.playingReceiver = remote.device->name;
        summary.foundReceivers = int(cast.airPlayDevices.size());
        return summary;
    }
    // The callback carries no data, so a watcher has to call summary() again to learn what
    // changed. Without a container the subscription is empty and changed is dropped uncalled.
    ProviderSubscription followChanges(std::function<void()> changed) override {
        if (!_container) return {};
        return _container->listen<CastController>(
            castControllerProvider, [changed = std::move(changed)](const std::shared_ptr<CastController> &) { changed(); });
    }

private:
    QPointer<ProviderContainer> _container;
};

}  // namespace

const Provider<AirPlaySummarySource> airPlaySummaryProvider(QStringLiteral("airPlaySummaryProvider"), madeWithContainer<AirPlaySummarySource, CastAirPlaySummary>(), ProviderLifetime::keepAlive);

}  // namespace moravine
