#include "features/audiobooks/application/audiobook_services.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"
#include "features/audiobooks/application/audiobook_mode.h"

namespace moravine {

void refreshAudiobookAvailability(ProviderContainer &container) { container.invalidate(audiobookModeAvailableProvider); }

const Provider<AudiobookContinueList> audiobookContinueProvider(
    QStringLiteral("audiobookContinueProvider"),
    [](ProviderRef &) {
        warnProviderUnbound(QStringLiteral("audiobooks"), QStringLiteral("audiobookContinueProvider"));
        return std::make_shared<AudiobookContinueList>();
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
