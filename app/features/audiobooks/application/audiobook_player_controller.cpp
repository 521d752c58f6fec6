#include "features/audiobooks/application/audiobook_player_controller.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_unbound.h"

namespace moravine {

namespace {
QCoro::Task<void> nothing() {
    warnProviderUnbound(QStringLiteral("audiobooks"), QStringLiteral("audiobookPlayerProvider"));
    co_return;
}
}  // namespace

QCoro::Task<void> AudiobookPlayerController::play() { return nothing(); }
QCoro::Task<void> AudiobookPlayerController::pause() { return nothing(); }
QCoro::Task<void> AudiobookPlayerController::next() { return nothing(); }
QCoro::Task<void> AudiobookPlayerController::previous() { return nothing(); }
QCoro::Task<void> AudiobookPlayerController::seek(std::chrono::milliseconds) { return nothing(); }
QCoro::Task<void> AudiobookPlayerController::seekBy(std::chrono::milliseconds) { return nothing(); }
QCoro::Task<void> AudiobookPlayerController::refreshRemoteProgress() { return nothing(); }
void AudiobookPlayerController::stopAfterCurrentChapter() {
    warnProviderUnbound(QStringLiteral("audiobooks"), QStringLiteral("audiobookPlayerProvider"));
}
void AudiobookPlayerController::clearStopAfterCurrentChapter() {
    warnProviderUnbound(QStringLiteral("audiobooks"), QStringLiteral("audiobookPlayerProvider"));
}

const Provider<AudiobookPlayerController> audiobookPlayerProvider(
    QStringLiteral("audiobookPlayerProvider"),
    [](ProviderRef &ref) {
        auto player = std::make_shared<AudiobookPlayerController>();
        ref.bindChanges(player.get(), &AudiobookPlayerController::stateChanged);
        return player;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
