// playerControllerProvider: builds the process's music player over libmpv and
// binds its hooks to the registry. Every hook reads its provider when it is
// called, so the player always sees the current server, session, settings
// and outputs; nothing here keeps a value of another subsystem.

#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "features/auth/application/auth_controller.h"
#include "features/player/application/remote_output_watch.h"
#include "features/player/application/remote_outputs.h"
#include "features/offline/application/offline_playback_services.h"
#include "features/player/application/listening_playback_tracker.h"
#include "features/player/application/player_controller.h"
#include "features/player/application/playback_settings_controllers.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "features/player/data/stream_url.h"

#include "features/player/domain/playback_persistence_scope.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "library/data/tracks_api.h"

#include <QPointer>

namespace moravine {

namespace {

const QString kPlayerControllerProviderModule = QStringLiteral("player");

// Ids fetched from the server per request of loadTracksByIds.
constexpr int kTrackIdChunk = 200;

// Answers in the order of the ids asked for, not in the order the tracks were found. An id that is
// found nowhere is left out, and one asked for twice appears twice. Ids starting with "local:" are
// looked up in the local source and never sent to the server.
QCoro::Task<QList<Track>> loadTracksByIds(QPointer<ProviderContainer> container, QStringList ids) {
    QHash<QString, Track> found;
    QStringList remote;
    if (auto local = readFrom(container, localMusicSourceProvider)) {
        const QList<Track> localTracks = local->tracks();
        for (const QString &id : std::as_const(ids)) {
            if (!id.startsWith(QLatin1String("local:"))) continue;
            for (const Track &track : localTracks) {
                if (track.id == id) {
                    found.insert(id, track);
                    break;
                }
            }
        }
    }
    for (const QString &id : std::as_const(ids))
        if (!id.startsWith(QLatin1String("local:"))) remote << id;
    // 450 remote ids make three requests, of 200, 200 and 50. They run one after another, and a
    // request that throws ends the whole load without a partial answer.
    for (qsizetype start = 0; start < remote.size(); start += kTrackIdChunk) {
        // Read again for each request, because the container may have gone away during the last
        // wait. In that case the tracks found so far are still returned.
        auto api = readFrom(container, tracksApiProvider);
        if (!api) break;
        const QStringList part = remote.mid(start, kTrackIdChunk);
        auto fetching = api->fetchTracksByIds(part);
        const QList<Track> chunk = co_await std::move(fetching);
        for (const Track &track : chunk)
            if (!found.contains(track.id)) found.insert(track.id, track);
    }
    QList<Track> answer;
    // Walking the requested ids restores their order: for b, x, a with x unknown the answer is b,
    // a.
    for (const QString &id : std::as_const(ids))
        if (auto it = found.constFind(id); it != found.constEnd()) answer << *it;
    co_return answer;
}

// The scope key of a signed-in session on a loaded configuration; none
// otherwise. Throws PlayerArgumentError for an empty server scope or user id.
std::optional<QString> persistenceScopeKeyFor(const QPointer<ProviderContainer> &container) {
    auto auth = readFrom(container, authControllerProvider);
    const auto config = currentServerConfig(container);
    if (!auth || !auth->state() || !auth->state()->session || !config) return std::nullopt;
    return PlaybackPersistenceScope(config->cacheScopeId(), auth->state()->session->stableUserId()).storageKey();
}

// Not awaited by anyone: a failure is logged.
QCoro::Task<void> switchPersistenceScope(std::shared_ptr<PlayerController> player, std::optional<QString> key) {
    // The coroutine owns its copy of the player pointer, so the player outlives the switch even if
    // the provider lets go of it meanwhile.
    try {
        auto switching = player->switchPersistenceScope(std::move(key));
        co_await std::move(switching);
    } catch (...) {
        DiagLog::warn(kPlayerControllerProviderModule, QStringLiteral("persistence_scope_switch_failed"), {}, std::current_exception());
    }
}

// Not awaited by anyone: a failure is logged.
QCoro::Task<void> applyMusicVolume(std::shared_ptr<PlayerController> player, double volume) {
    // As above, the player is held by value until the volume has been applied.
    try {
        auto applying = player->setVolume(volume);
        co_await std::move(applying);
    } catch (...) {
        DiagLog::warn(kPlayerControllerProviderModule, QStringLiteral("volume_apply_failed"), {}, std::current_exception());
    }
}

// Brings the player's persistence scope in line with the current sign-in and server. Signing out
// gives an empty key, which is a scope change like any other. The key is worked out here, before
// the switch starts, so an invalid scope leaves the player as it was.
void followPersistenceScope(const std::weak_ptr<PlayerController> &weak, const QPointer<ProviderContainer> &container) {
    auto player = weak.lock();
    if (!player) return;
    std::optional<QString> key;
    try {
        key = persistenceScopeKeyFor(container);
    } catch (const std::exception &error) {
        // The player keeps its previous scope.
        DiagLog::warn(kPlayerControllerProviderModule, QStringLiteral("persistence_scope_invalid"), {}, error);
        return;
    }
    // Sign-in and configuration notify for many reasons; one that leaves user and server the same
    // must not switch the scope again.
    if (key == player->persistenceScopeKey()) return;
    switchPersistenceScope(player, key);
}

// One remote output: tells the player of each change and applies the
// activity rules.
void playerControllerProviderFollowRemoteOutput(const std::shared_ptr<PlayerController> &player, const QPointer<ProviderContainer> &container,
                        const Provider<RemoteOutput> &provider, const QString &name) {
    // The callbacks hold the player weakly, so watching an output does not keep it alive. Each one
    // checks again, since the player may go between two changes.
    const std::weak_ptr<PlayerController> weak = player;
    watchRemoteOutput(
        player.get(), container, provider,
        {.alive = [weak]() { return !weak.expired(); },
         .changed =
             [weak, name](const RemoteOutputConfig &previous, const RemoteOutputConfig &now) {
                 // Passes on the activity before and after the change, and whether another device
                 // was selected, so that the player can tell a switch of device from turning the
                 // output on or off.
                 if (auto p = weak.lock())
                     p->onRemoteOutputChanged(name, previous.isActive(), now.isActive(),
                                              now.selectedDeviceId != previous.selectedDeviceId);
             },
         .pushCurrent =
             [weak](RemoteOutput &out) {
                 auto p = weak.lock();
                 // A paused or empty player has nothing to push; the output gets a track only if
                 // one is playing right now.
                 if (p && p->state().status == PlaybackStatus::playing && p->state().currentTrack)
                     out.pushTrack(*p->state().currentTrack);
             }});
}

bool playerControllerProviderOutputActive(const QPointer<ProviderContainer> &container, const Provider<RemoteOutput> &provider) {
    auto output = readFrom(container, provider);
    // An output that cannot be read counts as inactive, so nothing is pushed to it.
    return output && output->config().isActive();
}

// The hooks' asynchronous steps. They are free coroutines taking what they
// need by value (a lambda coroutine would keep its captures in the lambda,
// which may be gone once it waits); each holds the object it waits on.

QCoro::Task<void> autoDownloadTrack(QPointer<ProviderContainer> container, Track track) {
    auto downloads = readFrom(container, offlineDownloadsControllerProvider);
    // Without a downloads controller the step ends quietly; having nothing to download with is not
    // a failure for the player.
    if (!downloads) co_return;
    auto download = downloads->downloadTrack(std::move(track));
    co_await std::move(download);
}

QCoro::Task<void> autoCacheTrack(QPointer<ProviderContainer> container, Track track) {
    auto cache = readFrom(container, playbackCacheControllerProvider);
    // The local pointer keeps the cache controller alive until caching has finished.
    if (!cache) co_return;
    auto caching = cache->cacheTrack(std::move(track));
    co_await std::move(caching);
}

QCoro::Task<bool> failoverEndpoint(QPointer<ProviderContainer> container) {
    auto controller = readFrom(container, serverConfigControllerProvider);
    // With no configuration loaded there is no address to move away from, so the answer is false
    // and the caller learns that nothing changed.
    if (!controller || !controller->current()) co_return false;
    auto failover = controller->failoverActiveEndpoint(controller->current()->baseUrl);
    co_return co_await std::move(failover);
}

QCoro::Task<void> ensureReachableServer(QPointer<ProviderContainer> container) {
    auto controller = readFrom(container, serverConfigControllerProvider);
    if (!controller) co_return;
    auto ensure = controller->ensureReachableEndpoint();
    co_await std::move(ensure);
}

QCoro::Task<bool> refreshSession(QPointer<ProviderContainer> container) {
    auto auth = readFrom(container, authControllerProvider);
    // Without an auth controller no session can be renewed, which is reported as false and not as
    // an error.
    if (!auth) co_return false;
    auto refresh = auth->refreshCurrentSession();
    co_return co_await std::move(refresh);
}

QCoro::Task<void> reportPlaybackFailure(QPointer<ProviderContainer> container, Track track, QString message) {
    auto api = readFrom(container, trackPlaybackFailureApiProvider);
    if (!api) co_return;
    // Just the track's id and the message go into the report; the whole track is passed in so that
    // this coroutine owns the id while it waits.
    auto report = api->reportFailure(track.id, std::move(message));
    co_await std::move(report);
}

// The stream-origin probe on the current shared client: a new client (a
// sign-in, another server) gets a new probe, and the pending request of the
// old one is cancelled.
class StreamOriginHolder {
public:
    StreamOriginProbe &probeFor(const std::shared_ptr<HttpClient> &client) {
        // The probe is made on first use and reused as long as the client is the same object. The
        // old probe is cancelled before it is replaced, because afterwards nothing here could
        // reach its request.
        if (!_probe || _client != client) {
            if (_probe) _probe->cancelStreamOriginRequests();
            _client = client;
            _probe = std::make_unique<StreamOriginProbe>(client);
        }
        return *_probe;
    }
    // Does nothing before the first probe exists.
    void cancel() {
        if (_probe) _probe->cancelStreamOriginRequests();
    }

private:
    // Kept to compare with the next client. Owning it also means its address cannot be reused by a
    // new client, which would make the comparison wrongly match.
    std::shared_ptr<HttpClient> _client;
    std::unique_ptr<StreamOriginProbe> _probe;
};

// ---- the hooks -----------------------------------------------------------------------------

// Where the player's queue, resume point, local files and listening reports go.
void bindStorage(PlayerControllerDependencies &d, ProviderRef &ref, const QPointer<ProviderContainer> &c) {
    // The queue repository and the offline resolver are objects taken once, while the player is
    // built. The resume repository and the listening tracker are looked up again at each call.
    d.queueRepository = ref.read(queueRepositoryProvider);
    d.resumeRepository = [c]() { return readFrom(c, playbackResumeRepositoryProvider); };
    d.offlineSourceResolver = ref.read(offlinePlaybackSourceResolverProvider);
    d.listeningTracker = [c]() { return readFrom(c, listeningTrackerProvider); };
}

// The server, the session and the streams.
void bindServer(PlayerControllerDependencies &d, const QPointer<ProviderContainer> &c) {
    // Shared by the probe hook and the cancel hook, so that cancelling reaches the request the
    // other one started. It lives as long as either hook does.
    auto streamOrigin = std::make_shared<StreamOriginHolder>();
    d.readServerBaseUrl = [c]() {
        const auto config = currentServerConfig(c);
        // Before a server is configured the default address stands in, so the player always gets a
        // URL.
        return config ? config->baseUrl : resolveDefaultServerUrl();
    };
    d.isLanConnection = [c]() {
        const auto config = currentServerConfig(c);
        // No configuration counts as not being on the local network.
        return config && config->isLan();
    };
    d.readOfflineAuthenticated = [c]() {
        auto auth = readFrom(c, authControllerProvider);
        return auth && auth->isOfflineAuthenticated();
    };
    d.failoverEndpoint = [c]() { return failoverEndpoint(c); };
    d.ensureReachableServer = [c]() { return ensureReachableServer(c); };
    d.refreshSession = [c]() { return refreshSession(c); };
    d.loadTracksByIds = [c](QStringList ids) { return loadTracksByIds(c, std::move(ids)); };
    d.probeStreamOrigin = [c, streamOrigin](QUrl uri) {
        // The client is read at each probe, which is how a new sign-in or server leads the holder
        // to build a new probe.
        return streamOrigin->probeFor(readFrom(c, httpClientProvider)).probeStreamOrigin(uri);
    };
    d.cancelStreamOriginRequests = [streamOrigin]() { streamOrigin->cancel(); };
    d.playerHttpHeaders = [c](QUrl uri) { return playerHttpHeaders(currentServerConfig(c), uri); };
    d.reportPlaybackFailure = [c](Track track, QString message) {
        return reportPlaybackFailure(c, std::move(track), std::move(message));
    };
}

// Downloads and the playback cache while playing, transcoding and effects.
void bindPlaybackSettings(PlayerControllerDependencies &d, const QPointer<ProviderContainer> &c) {
    d.autoDownloadTrack = [c](Track track) { return autoDownloadTrack(c, std::move(track)); };
    d.isAutoDownloadEnabled = [c]() {
        auto value = readFrom(c, autoDownloadPlaybackProvider);
        // A preference that cannot be read counts as off, so nothing is downloaded unasked. The
        // cache setting below follows the same rule.
        return value && *value;
    };
    d.autoCacheTrack = [c](Track track) { return autoCacheTrack(c, std::move(track)); };
    d.isAutoCacheEnabled = [c]() {
        auto value = readFrom(c, autoCachePlaybackProvider);
        return value && *value;
    };
    d.readTranscodingSettings = [c]() {
        auto settings = readFrom(c, playbackTranscodingProvider);
        // If the provider cannot be read, default settings are returned, so the player needs no
        // case for missing ones. Audio effects are handled alike.
        return settings ? settings->settingsOrDefaults() : PlaybackTranscodingSettings();
    };
    d.readAudioEffects = [c]() {
        auto effects = readFrom(c, audioEffectsProvider);
        return effects ? effects->settingsOrDefaults() : AudioEffectsSettings();
    };
}

// The three remote outputs the transport is mirrored to.
void bindRemoteOutputs(PlayerControllerDependencies &d, const QPointer<ProviderContainer> &c) {
    // The three outputs share the same helpers and differ in their controls: this one takes its
    // action as an enum, which is turned into a word first, and has no seek hook.
    d.isXiaoAiAutoPushActive = [c]() { return playerControllerProviderOutputActive(c, xiaoAiOutputProvider); };
    d.autoPushXiaoAiTrack = [c](Track track) { return pushToOutput(c, &xiaoAiOutputProvider, std::move(track)); };
    d.controlXiaoAi = [c](XiaoAiControlAction action) {
        return controlOutput(c, &xiaoAiOutputProvider, xiaoAiControlActionWord(action));
    };
    d.isLocalOutputAutoPushActive = [c]() { return playerControllerProviderOutputActive(c, localOutputProvider); };
    d.autoPushLocalOutputTrack = [c](Track track) { return pushToOutput(c, &localOutputProvider, std::move(track)); };
    d.controlLocalOutput = [c](QString action) { return controlOutput(c, &localOutputProvider, std::move(action)); };
    d.seekLocalOutput = [c](double seconds) {
        // This hook gets seconds and cuts them down to whole milliseconds: 12.3456 s becomes 12345
        // ms. The AirPlay seek below already gets milliseconds.
        return seekOutput(c, &localOutputProvider, std::chrono::milliseconds(qint64(seconds * 1000.0)));
    };
    d.isAirPlayAutoPushActive = [c]() { return playerControllerProviderOutputActive(c, airPlayOutputProvider); };
    d.autoPushAirPlayTrack = [c](Track track) { return pushToOutput(c, &airPlayOutputProvider, std::move(track)); };
    d.controlAirPlay = [c](QString action) { return controlOutput(c, &airPlayOutputProvider, std::move(action)); };
    d.seekAirPlay = [c](qint64 positionMs) {
        return seekOutput(c, &airPlayOutputProvider, std::chrono::milliseconds(positionMs));
    };
    d.castSession = [c]() { return readFrom(c, castSessionProvider); };
}

// The transport's offer changes with the cast session.
void followCastSession(const std::shared_ptr<PlayerController> &player, const QPointer<ProviderContainer> &c) {
    const auto session = readFrom(c, castSessionProvider);
    if (!session) return;
    // With the player as the receiver, Qt drops the connection when either side is destroyed.
    QObject::connect(session.get(), &CastSession::changed, player.get(), &PlayerController::notifyCastSessionChanged);
}

// Every hook reads its provider when it is called.
PlayerControllerDependencies playerDependencies(ProviderRef &ref, const QPointer<ProviderContainer> &c) {
    PlayerControllerDependencies d;
    bindStorage(d, ref, c);
    bindServer(d, c);
    bindPlaybackSettings(d, c);
    bindRemoteOutputs(d, c);
    return d;
}

// ---- the listeners ---------------------------------------------------------------------------

// Sign-in state (at once, then on every change).
void followSignIn(ProviderRef &ref, const std::weak_ptr<PlayerController> &weak, const QPointer<ProviderContainer> &c) {
    // The first call covers a user who is already signed in, since the listener is there for later
    // changes.
    followPersistenceScope(weak, c);
    ref.listen<AuthController>(authControllerProvider, [weak, c](const std::shared_ptr<AuthController> &) {
        followPersistenceScope(weak, c);
    });
}

// Music volume (at once, then on every change).
void followMusicVolume(ProviderRef &ref, const std::weak_ptr<PlayerController> &weak) {
    // One function serves both the starting value and later changes, so both take the same path.
    // Applying the volume is not awaited, and its failures are logged there.
    auto setVolume = [weak](double volume) {
        if (auto p = weak.lock()) applyMusicVolume(p, volume);
    };
    setVolume(*ref.read(musicVolumeProvider));
    ref.listen<double>(musicVolumeProvider, [setVolume](const std::shared_ptr<double> &v) { setVolume(*v); });
}

// Audio effects: applied when a loaded value differs from the last.
void followAudioEffects(ProviderRef &ref, const std::weak_ptr<PlayerController> &weak) {
    // Shared with the listener as its memory of the last settings seen. It starts empty, so the
    // first loaded value is applied even if it equals the defaults.
    auto lastEffects = std::make_shared<std::optional<AudioEffectsSettings>>();
    ref.listen<AudioEffectsController>(audioEffectsProvider,
                                       [weak, lastEffects](const std::shared_ptr<AudioEffectsController> &effects) {
                                           auto p = weak.lock();
                                           // A notification without loaded settings is skipped and
                                           // does not touch the remembered value.
                                           if (!p || !effects || !effects->settings()) return;
                                           // Repeated notifications with equal settings must not
                                           // make the player apply its effects again.
                                           if (*lastEffects && **lastEffects == *effects->settings()) return;
                                           *lastEffects = *effects->settings();
                                           // The settings are not passed along here; the player
                                           // has the readAudioEffects hook for them.
                                           p->applyAudioEffects();
                                       });
}

// Server configuration: a new active address reloads the stream; a new
// server identity moves the persisted queue to its scope.
void followServerConfig(ProviderRef &ref, const std::weak_ptr<PlayerController> &weak,
                        const QPointer<ProviderContainer> &c) {
    auto lastBaseUrl = std::make_shared<std::optional<QString>>();
    // Seeding it with the present address keeps a first notification about the same address from
    // reloading the stream.
    if (const auto config = currentServerConfig(c)) *lastBaseUrl = config->baseUrl;
    ref.listen<ServerConfigController>(
        serverConfigControllerProvider, [weak, c, lastBaseUrl](const std::shared_ptr<ServerConfigController> &controller) {
            auto p = weak.lock();
            if (!p || !controller) return;
            const auto &config = controller->current();
            // Copied before the next line overwrites the shared value, as the comparison below
            // needs the old address.
            const std::optional<QString> previous = *lastBaseUrl;
            *lastBaseUrl = config ? std::optional<QString>(config->baseUrl) : std::nullopt;
            // The scope switch is started before the reload, though it is not waited for and may
            // still be running when the reload begins.
            followPersistenceScope(weak, c);
            // Only a change from one known address to another reloads. Going from A to B does;
            // from nothing to A, or from A to nothing, does not. After A, nothing, B there is no
            // reload either, because the address before B was empty.
            if (previous && config && *previous != config->baseUrl) p->reloadCurrentRemoteSource();
        });
}

// In this order: sign-in, volume, the three outputs, effects, server.
void installPlayerListeners(ProviderRef &ref, const std::shared_ptr<PlayerController> &player,
                            const QPointer<ProviderContainer> &c) {
    // The provider listeners get the weak pointer, so their registration does not extend the
    // player's life.
    const std::weak_ptr<PlayerController> weak = player;
    followSignIn(ref, weak, c);
    followMusicVolume(ref, weak);
    playerControllerProviderFollowRemoteOutput(player, c, localOutputProvider, QStringLiteral("local_output"));
    playerControllerProviderFollowRemoteOutput(player, c, airPlayOutputProvider, QStringLiteral("airplay"));
    playerControllerProviderFollowRemoteOutput(player, c, xiaoAiOutputProvider, QStringLiteral("xiaoai"));
    followAudioEffects(ref, weak);
    followServerConfig(ref, weak, c);
    // The cast session comes last and uses a Qt signal instead of a registry listener.
    followCastSession(player, c);
}

}  // namespace

// Supplies default-constructed engine options. They are read once, when the player below is built.
const Provider<MpvAudioPlayerBackend::Options> playerEngineOptionsProvider(
    QStringLiteral("playerEngineOptionsProvider"),
    [](ProviderRef &) { return std::make_shared<MpvAudioPlayerBackend::Options>(); }, ProviderLifetime::keepAlive);

// Builds the player in steps: the hooks first, then the backend and the player that takes both,
// and at last the listeners, which may call into the player at once and therefore need it
// complete.
const Provider<PlayerController> playerControllerProvider(
    QStringLiteral("playerControllerProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<PlayerController> {
        // The hooks may be called after the container is gone; a QPointer then turns null instead
        // of dangling.
        const QPointer<ProviderContainer> c(&ref.container());
        PlayerControllerDependencies dependencies = playerDependencies(ref, c);
        auto backend = std::make_shared<MpvAudioPlayerBackend>(*ref.read(playerEngineOptionsProvider));
        auto player = std::make_shared<PlayerController>(backend, std::move(dependencies));
        // Ties the player's stateChanged signal to this provider's own change notifications.
        ref.bindChanges(player.get(), &PlayerController::stateChanged);
        const std::weak_ptr<PlayerController> weak = player;
        // Disposal is asked for explicitly, because others may still share the player when the
        // provider ends. The weak pointer keeps this callback from being one of them.
        ref.onDispose([weak]() {
            if (auto alive = weak.lock()) alive->dispose();
        });
        installPlayerListeners(ref, player, c);
        return player;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
