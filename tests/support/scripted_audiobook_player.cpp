/*
 * Puts a real AudiobookPlayer, wired to the test's engine, in place of what the world's container
 * provides for audiobooks. The dependencies the player asks for are closures over the world's
 * container, server address and preferences, and the player's state signal and disposal are tied
 * to the provider.
 */
#include "support/scripted_audiobook_player.h"

#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_player.h"
#include "features/audiobooks/data/audiobook_api.h"

#include <QPointer>

namespace moravine::test {

void useScriptedAudiobookPlayer(SignInWorld &world, std::shared_ptr<ScriptedAudioBackend> engine) {
    // A weak pointer, so the API getter returns null once the container is gone instead of reading
    // through a dangling one.
    const QPointer<ProviderContainer> c(&world.container());
    const QString base = world.serverUrl();
    auto prefs = world.prefs;
    world.container().overrideProvider(
        audiobookPlayerProvider,
        [c, base, prefs, engine](ProviderRef &ref) -> std::shared_ptr<AudiobookPlayerController> {
            AudiobookPlayerDependencies d;
            d.api = [c]() { return c ? c->read(audiobookApiProvider) : nullptr; };
            // Returns the same engine on every call, so the test's own handle sees each command.
            d.createBackend = [engine]() -> std::shared_ptr<AudioPlayerBackend> { return engine; };
            d.readServerBaseUrl = [base]() { return base; };
            d.preferences = prefs;
            auto player = AudiobookPlayer::create(std::move(d));
            ref.bindChanges(player.get(), &AudiobookPlayerController::stateChanged);
            ref.onDispose([player]() { player->dispose(); });
            return player;
        });
}

}  // namespace moravine::test
