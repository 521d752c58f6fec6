// audiobookPlayerProvider: the process's audiobook player over its own
// libmpv instance (made when the player first plays, with the same engine
// options as the music player's) and the hooks into the registry. Every hook
// reads its provider when it is called, so the player always sees the
// current server, sign-in and outputs.

#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/state_store_provider.h"
#include "features/audiobooks/application/audiobook_player.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "features/auth/application/auth_controller.h"
#include "features/player/application/remote_output_watch.h"
#include "features/player/application/remote_outputs.h"
#include "features/player/application/player_controller.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "features/player/data/stream_url.h"
#include "features/preferences/application/player_preferences_controller.h"
#include "features/preferences/application/player_preferences_providers.h"

#include <QPointer>

namespace moravine {

namespace {

const QString kAudiobookPlayerProviderModule = QStringLiteral("audiobooks");

// The pair that listening records are filed under: the current server's cache scope and the
// session's stable user id. No controller, state, session or server config, or a pair that is not
// valid, gives none. The restore below also uses it as its test for being signed in, so a change
// here moves both.
std::optional<AudiobookOutboxOwner> signedInOwner(const QPointer<ProviderContainer> &container) {
    auto auth = readFrom(container, authControllerProvider);
    const auto config = currentServerConfig(container);
    if (!auth || !auth->state() || !auth->state()->session || !config) return std::nullopt;
    AudiobookOutboxOwner owner{config->cacheScopeId(), auth->state()->session->stableUserId()};
    if (!owner.isValid()) return std::nullopt;
    return owner;
}

// An output that can't be read counts as inactive, so callers need no null check of their own.
bool outputActive(const QPointer<ProviderContainer> &container, const Provider<RemoteOutput> &provider) {
    auto output = readFrom(container, provider);
    return output && output->config().isActive();
}

// Without a music player the task completes at once, which lets the audiobook start just the same.
// `music` stays in the coroutine's frame until the pause has finished.
QCoro::Task<void> pauseMusic(QPointer<ProviderContainer> container) {
    auto music = readFrom(container, playerControllerProvider);
    if (!music) co_return;
    auto pausing = music->pause();
    co_await std::move(pausing);
}

// Stores the audiobook volume through the preferences controller; without one the volume is not
// stored and the caller sees an ordinary completion.
QCoro::Task<void> saveVolume(QPointer<ProviderContainer> container, double volume) {
    auto preferences = readFrom(container, playerPreferencesControllerProvider);
    if (!preferences) co_return;
    auto saving = preferences->setAudiobookVolume(volume);
    co_await std::move(saving);
}

// `backend` is taken by value so that the frame shares ownership of the engine: the raw `engine`
// pointer stays valid while the rate change is awaited. A backend of another type keeps its rate,
// and no error is raised.
QCoro::Task<void> setRate(std::shared_ptr<AudioPlayerBackend> backend, double rate) {
    auto *engine = dynamic_cast<MpvAudioPlayerBackend *>(backend.get());
    if (!engine) co_return;
    auto setting = engine->setPlaybackRate(rate);
    co_await std::move(setting);
}

// One remote output: when it becomes active the others stop taking tracks
// and the chapter that plays moves to it; when it stops, it is told to stop.
void followRemoteOutput(const std::shared_ptr<AudiobookPlayer> &player, const QPointer<ProviderContainer> &container,
                        const Provider<RemoteOutput> &provider) {
    // The hooks handed to the watch hold the player weakly, so watching an output does not keep
    // the player alive.
    const std::weak_ptr<AudiobookPlayer> weak = player;
    watchRemoteOutput(player.get(), container, provider,
                      {.alive = [weak]() { return !weak.expired(); },
                       .changed =
                           [weak](const RemoteOutputConfig &previous, const RemoteOutputConfig &now) {
                               // Only a flip between active and inactive changes where the volume
                               // belongs. An edit to an output that stays active, or stays
                               // inactive, ends here.
                               if (previous.isActive() == now.isActive()) return;
                               if (auto p = weak.lock()) p->syncVolume();
                           },
                       .pushCurrent =
                           [weak](RemoteOutput &out) {
                               auto p = weak.lock();
                               // A paused chapter is not pushed: switching an output on must not
                               // start playback the listener had paused.
                               if (p && p->state().isPlaying && p->currentTrack()) out.pushTrack(*p->currentTrack());
                           }});
}

}  // namespace

// Builds the player in a fixed order: hooks first, then the player, its disposal, its volume, the
// outputs and last the restore. The restore comes last so that a returning book meets a player
// whose volume and outputs are already wired.
const Provider<AudiobookPlayerController> audiobookPlayerProvider(
    QStringLiteral("audiobookPlayerProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<AudiobookPlayerController> {
        // A QPointer turns null when the container is destroyed, so a hook that runs late does not
        // hold a dangling address.
        const QPointer<ProviderContainer> c(&ref.container());
        AudiobookPlayerDependencies d;
        d.api = [c]() { return readFrom(c, audiobookApiProvider); };
        // The engine is made when the player first needs it, not when the
        // program starts.
        auto options = ref.read(playerEngineOptionsProvider);
        // The options are read once, while the provider is built, and travel with the hook;
        // without them the engine gets default ones.
        d.createBackend = [options]() -> std::shared_ptr<AudioPlayerBackend> {
            return std::make_shared<MpvAudioPlayerBackend>(options ? *options : MpvAudioPlayerBackend::Options());
        };
        d.setPlaybackRate = [](std::shared_ptr<AudioPlayerBackend> backend, double rate) {
            return setRate(std::move(backend), rate);
        };
        // Without a configured server, addresses are resolved against the default one, so the hook
        // has a URL to give either way.
        d.readServerBaseUrl = [c]() {
            const auto config = currentServerConfig(c);
            return config ? config->baseUrl : resolveDefaultServerUrl();
        };
        // The headers are worked out for each URI from the config of that moment, so a change of
        // server is picked up by the next request.
        d.playerHttpHeaders = [c](QUrl uri) { return playerHttpHeaders(currentServerConfig(c), uri); };
        d.pauseMusicPlayer = [c]() { return pauseMusic(c); };
        d.saveAudiobookVolume = [c](double volume) { return saveVolume(c, volume); };
        // Both stores are read once here and handed over as they are, unlike the hooks around
        // them.
        d.preferences = ref.read(preferenceStoreProvider);
        d.listeningStore = ref.read(outboxStateStoreProvider);
        d.outboxOwner = [c]() { return signedInOwner(c); };

        d.isXiaoAiAutoPushActive = [c]() { return outputActive(c, xiaoAiOutputProvider); };
        d.isLocalOutputAutoPushActive = [c]() { return outputActive(c, localOutputProvider); };
        d.isAirPlayAutoPushActive = [c]() { return outputActive(c, airPlayOutputProvider); };
        d.autoPushXiaoAiTrack = [c](Track track) { return pushToOutput(c, &xiaoAiOutputProvider, std::move(track)); };
        d.autoPushLocalOutputTrack = [c](Track track) {
            return pushToOutput(c, &localOutputProvider, std::move(track));
        };
        d.autoPushAirPlayTrack = [c](Track track) { return pushToOutput(c, &airPlayOutputProvider, std::move(track)); };
        // The word goes through the XiaoAi action and back, so this output gets a word from its
        // own set of actions. The two outputs below get the player's word unchanged.
        d.controlXiaoAi = [c](QString word) {
            return controlOutput(c, &xiaoAiOutputProvider, xiaoAiControlActionWord(xiaoAiControlActionFor(word)));
        };
        d.controlLocalOutput = [c](QString word) { return controlOutput(c, &localOutputProvider, std::move(word)); };
        d.controlAirPlay = [c](QString word) { return controlOutput(c, &airPlayOutputProvider, std::move(word)); };
        // The player gives seconds here but milliseconds for AirPlay. The cast drops the fraction:
        // 12.3456 s becomes 12345 ms.
        d.seekLocalOutput = [c](double seconds) {
            return seekOutput(c, &localOutputProvider, std::chrono::milliseconds(qint64(seconds * 1000.0)));
        };
        d.seekAirPlay = [c](qint64 ms) { return seekOutput(c, &airPlayOutputProvider, std::chrono::milliseconds(ms)); };

        auto player = AudiobookPlayer::create(std::move(d));
        ref.bindChanges(player.get(), &AudiobookPlayerController::stateChanged);
        const std::weak_ptr<AudiobookPlayer> weak = player;
        ref.onDispose([weak]() {
            if (auto alive = weak.lock()) alive->dispose();
        });

        // Audiobook volume (at once, then on every change).
        if (auto volume = ref.read(audiobookVolumeProvider)) player->applyVolume(*volume);
        // An empty value leaves the volume as it is.
        ref.listen<double>(audiobookVolumeProvider, [weak](const std::shared_ptr<double> &v) {
            if (auto p = weak.lock(); p && v) p->applyVolume(*v);
        });

        followRemoteOutput(player, c, localOutputProvider);
        followRemoteOutput(player, c, airPlayOutputProvider);
        followRemoteOutput(player, c, xiaoAiOutputProvider);

        // The last book comes back (paused) once the player exists, and
        // after a sign-in while no book is loaded. Signed out there is no
        // progress to ask for.
        auto restoreIfSignedIn = [weak, c]() {
            // Runs on each notification from the auth controller, not just on a sign-in, and does
            // not itself look at whether a book is loaded.
            auto p = weak.lock();
            if (!p || !signedInOwner(c)) return;
            // The player is a parameter and not a capture on purpose. Parameters are copied into
            // the coroutine's frame, while captures live in the lambda object, which is gone once
            // the outer function returns and the coroutine may still be suspended.
            auto restoring = [](std::shared_ptr<AudiobookPlayer> player) -> QCoro::Task<void> {
                try {
                    auto restore = player->restoreLastProgress(false);
                    co_await std::move(restore);
                } catch (...) {
                    // Nobody awaits this task, so an exception has to end here; the log entry is
                    // its one trace.
                    DiagLog::warn(kAudiobookPlayerProviderModule, QStringLiteral("restore_failed"), {}, DiagError(std::current_exception()));
                }
            };
            // The returned task is dropped, and the coroutine runs on without it. QCoro tasks
            // start at once, so the restore gets as far as its first suspension before the flush
            // below begins, and both may then be in flight together.
            restoring(p);
            // Sends what the outbox still holds, apart from the restore so that a failure of one
            // does not stop the other. A failed flush is tried again at the next auth
            // notification.
            auto flushing = [](std::shared_ptr<AudiobookPlayer> player) -> QCoro::Task<void> {
                try {
                    auto flush = player->flushListeningOutbox();
                    co_await std::move(flush);
                } catch (...) {
                }
            };
            flushing(p);
        };
        // Covers a session that already exists when the player is made; the listener below covers
        // those that come later.
        restoreIfSignedIn();
        ref.listen<AuthController>(authControllerProvider,
                                   [restoreIfSignedIn](const std::shared_ptr<AuthController> &) { restoreIfSignedIn(); });
        return player;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
