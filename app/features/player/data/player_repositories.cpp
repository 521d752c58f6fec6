/*
 * Declares repository providers whose factories build nothing: each reports its own name through
 * warnProviderUnbound and returns a null pointer.
 */
#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"
#include "features/player/data/playback_resume_repository.h"
#include "features/player/data/queue_repository.h"

namespace moravine {

const Provider<QueueRepository> queueRepositoryProvider(
    QStringLiteral("queueRepositoryProvider"),
    [](ProviderRef &) -> std::shared_ptr<QueueRepository> {
        warnProviderUnbound(QStringLiteral("player"), QStringLiteral("queueRepositoryProvider"));
        return nullptr;
    },
    ProviderLifetime::keepAlive);

const Provider<PlaybackResumeRepository> playbackResumeRepositoryProvider(
    QStringLiteral("playbackResumeRepositoryProvider"),
    [](ProviderRef &) -> std::shared_ptr<PlaybackResumeRepository> {
        warnProviderUnbound(QStringLiteral("player"), QStringLiteral("playbackResumeRepositoryProvider"));
        // A reader that gets this factory's result receives null, so the pointer has to be checked
        // before it is used.
        return nullptr;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
