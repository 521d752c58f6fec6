#pragma once
// What the audiobook plug-in page shows of AirPlay: the receiver that plays,
// or how many receivers were found. The audiobooks feature owns this port;
// the casting feature defines the provider over its CastController
// (features/casting/application/airplay_summary_binding.cpp).

#include "core/providers/provider.h"
#include "core/providers/provider_container.h"

#include <QString>

#include <functional>
#include <optional>

namespace moravine {

struct AirPlaySummary {
    // The name of the AirPlay receiver playing now (empty when it has none);
    // none while no AirPlay receiver plays.
    std::optional<QString> playingReceiver;
    // The receivers found so far.
    int foundReceivers = 0;
};

class AirPlaySummarySource {
public:
    virtual ~AirPlaySummarySource() = default;
    virtual AirPlaySummary summary() const = 0;
    // Calls `changed` at every change of the casting state while the
    // subscription lives.
    [[nodiscard]] virtual ProviderSubscription followChanges(std::function<void()> changed) = 0;
};

extern const Provider<AirPlaySummarySource> airPlaySummaryProvider;

}  // namespace moravine
