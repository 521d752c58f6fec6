// playerControllerProvider: builds the process's music player over libmpv and
// binds its hooks to the registry. Every hook reads its provider when it is
// called, so the player always sees the current server, session, settings
// and outputs; nothing here keeps a value of another subsystem.

#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "features/auth/application/auth_controller.h"
#include "features/casting/application/remote_outputs.h"
#include "features/offline/application/offline_playback_services.h"
#include "features/player/application/listening_playback_tracker.h"
#include "features/player/application/player_controller.h"
#include "features/player/application/playback_settings_controllers.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "features/player/data/stream_url.h"

#include "features/player/domain/playback_persistence_scope.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/tracks/data/tracks_api.h"

#include <QPointer>

namespace moravine {

namespace {

const QString kModule = QStringLiteral("player");

// Ids fetched from the server per request of loadTracksByIds.
constexpr int kTrackIdChunk = 200;

template <typename T>
std::shared_ptr<T> readFrom(const QPointer<ProviderContainer> &container, const Provider<T> &provider) {
    if (!container) return nullptr;
    return container->read(provider);
}

std::optional<ServerConfig> loadedConfig(const QPointer<ProviderContainer> &container) {
    auto controller = readFrom(container, serverConfigControllerProvider);
    if (!controller) return std::nullopt;
    return controller->current();
}

QCoro::Task<QList<Track>> loadTracksByIds(QPointer<ProviderContainer> container, QStringList ids) {
    QHash<QString, Track> found;
    QStringList remote;
    if (auto local = readFrom(container, localMusicTracksProvider)) {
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
    for (qsizetype start = 0; start < remote.size(); start += kTrackIdChunk) {
        auto api = readFrom(container, tracksApiProvider);
        if (!api) break;
        const QStringList part = remote.mid(start, kTrackIdChunk);
        const QList<Track> chunk = co_await api->fetchTracksByIds(part);
        for (const Track &track : chunk)
            if (!found.contains(track.id)) found.insert(track.id, track);
    }
    QList<Track> answer;
    for (const QString &id : std::as_const(ids))
        if (auto it = found.constFind(id); it != found.constEnd()) answer << *it;
    co_return answer;
}

// The scope key of a signed-in session on a loaded configuration; none
// otherwise. Throws PlayerArgumentError for an empty server scope or user id.
std::optional<QString> persistenceScopeKeyFor(const QPointer<ProviderContainer> &container) {
    auto auth = readFrom(container, authControllerProvider);
    const auto config = loadedConfig(container);
    if (!auth || !auth->state() || !auth->state()->session || !config) return std::nullopt;
    return PlaybackPersistenceScope(config->cacheScopeId(), auth->state()->session->stableUserId()).storageKey();
}

void followPersistenceScope(const std::weak_ptr<PlayerController> &weak, const QPointer<ProviderContainer> &container) {
    auto player = weak.lock();
    if (!player) return;
    std::optional<QString> key;
    try {
        key = persistenceScopeKeyFor(container);
    } catch (const std::exception &error) {
        // The player keeps its previous scope.
        DiagLog::warn(kModule, QStringLiteral("persistence_scope_invalid"), {}, error);
        return;
    }
    if (key == player->persistenceScopeKey()) return;
    auto task = [](std::shared_ptr<PlayerController> p, std::optional<QString> k) -> QCoro::Task<void> {
        try {
            co_await p->switchPersistenceScope(k);
        } catch (...) {
            DiagLog::warn(kModule, QStringLiteral("persistence_scope_switch_failed"), {}, std::current_exception());
        }
    };
    task(player, key);
}

// One remote output: remembers its last configuration and applies the
// activity rules when it changes.
void watchRemoteOutput(const std::shared_ptr<PlayerController> &player, const QPointer<ProviderContainer> &container,
                       const Provider<RemoteOutput> &provider, const QString &name) {
    auto output = readFrom(container, provider);
    if (!output) return;
    const std::weak_ptr<PlayerController> weak = player;
    auto previous = std::make_shared<RemoteOutputConfig>(output->config());
    const Provider<RemoteOutput> *self = &provider;
    QObject::connect(output.get(), &RemoteOutput::configChanged, player.get(), [weak, container, self, name, previous]() {
        auto p = weak.lock();
        auto out = readFrom(container, *self);
        if (!p || !out) return;
        const RemoteOutputConfig now = out->config();
        const bool wasActive = previous->isActive();
        const bool isActive = now.isActive();
        const bool speakerChanged = now.selectedDeviceId != previous->selectedDeviceId;
        *previous = now;
        p->onRemoteOutputChanged(name, wasActive, isActive, speakerChanged);
        if (wasActive == isActive) return;
        if (!isActive) {
            const QString stop = name == QLatin1String("xiaoai")
                                     ? xiaoAiControlActionWord(XiaoAiControlAction::stop)
                                     : QStringLiteral("stop");
            out->control(stop, true);
            return;
        }
        // One auto-push target at a time.
        for (const Provider<RemoteOutput> *other : {&xiaoAiOutputProvider, &localOutputProvider, &airPlayOutputProvider}) {
            if (other == self) continue;
            if (auto o = readFrom(container, *other); o && o->config().autoPushEnabled) o->setAutoPushEnabled(false);
        }
        if (p->state().status == PlaybackStatus::playing && p->state().currentTrack)
            out->pushTrack(*p->state().currentTrack);
    });
}

bool outputActive(const QPointer<ProviderContainer> &container, const Provider<RemoteOutput> &provider) {
    auto output = readFrom(container, provider);
    return output && output->config().isActive();
}

// The stream-origin probe on the current shared client: a new client (a
// sign-in, another server) gets a new probe, and the pending request of the
// old one is cancelled.
class StreamOriginHolder {
public:
    StreamOriginProbe &probeFor(const std::shared_ptr<HttpClient> &client) {
        if (!_probe || _client != client) {
            if (_probe) _probe->cancelStreamOriginRequests();
            _client = client;
            _probe = std::make_unique<StreamOriginProbe>(client);
        }
        return *_probe;
    }
    void cancel() {
        if (_probe) _probe->cancelStreamOriginRequests();
    }

private:
    std::shared_ptr<HttpClient> _client;
    std::unique_ptr<StreamOriginProbe> _probe;
};

}  // namespace

const Provider<MpvAudioPlayerBackend::Options> playerEngineOptionsProvider(
    QStringLiteral("playerEngineOptionsProvider"),
    [](ProviderRef &) { return std::make_shared<MpvAudioPlayerBackend::Options>(); }, ProviderLifetime::keepAlive);

const Provider<PlayerController> playerControllerProvider(
    QStringLiteral("playerControllerProvider"),
    [](ProviderRef &ref) -> std::shared_ptr<PlayerController> {
        const QPointer<ProviderContainer> c(&ref.container());
        auto streamOrigin = std::make_shared<StreamOriginHolder>();

        PlayerControllerDependencies d;
        d.queueRepository = ref.read(queueRepositoryProvider);
        d.resumeRepository = [c]() { return readFrom(c, playbackResumeRepositoryProvider); };
        d.offlineSourceResolver = ref.read(offlinePlaybackSourceResolverProvider);
        d.listeningTracker = [c]() { return readFrom(c, listeningTrackerProvider); };

        d.readServerBaseUrl = [c]() {
            const auto config = loadedConfig(c);
            return config ? config->baseUrl : resolveDefaultServerUrl();
        };
        d.autoDownloadTrack = [c](Track track) -> QCoro::Task<void> {
            auto downloads = readFrom(c, offlineDownloadsControllerProvider);
            if (downloads) co_await downloads->downloadTrack(std::move(track));
        };
        d.isAutoDownloadEnabled = [c]() {
            auto value = readFrom(c, autoDownloadPlaybackProvider);
            return value && *value;
        };
        d.autoCacheTrack = [c](Track track) -> QCoro::Task<void> {
            auto cache = readFrom(c, playbackCacheControllerProvider);
            if (cache) co_await cache->cacheTrack(std::move(track));
        };
        d.isAutoCacheEnabled = [c]() {
            auto value = readFrom(c, autoCachePlaybackProvider);
            return value && *value;
        };
        d.readTranscodingSettings = [c]() {
            auto settings = readFrom(c, playbackTranscodingProvider);
            return settings ? settings->settingsOrDefaults() : PlaybackTranscodingSettings();
        };
        d.readAudioEffects = [c]() {
            auto effects = readFrom(c, audioEffectsProvider);
            return effects ? effects->settingsOrDefaults() : AudioEffectsSettings();
        };
        d.isLanConnection = [c]() {
            const auto config = loadedConfig(c);
            return config && config->isLan();
        };
        d.readOfflineAuthenticated = [c]() {
            auto auth = readFrom(c, authControllerProvider);
            return auth && auth->isOfflineAuthenticated();
        };
        d.failoverEndpoint = [c]() -> QCoro::Task<bool> {
            auto controller = readFrom(c, serverConfigControllerProvider);
            if (!controller || !controller->current()) co_return false;
            co_return co_await controller->failoverActiveEndpoint(controller->current()->baseUrl);
        };
        d.ensureReachableServer = [c]() -> QCoro::Task<void> {
            auto controller = readFrom(c, serverConfigControllerProvider);
            if (controller) co_await controller->ensureReachableEndpoint();
        };
        d.refreshSession = [c]() -> QCoro::Task<bool> {
            auto auth = readFrom(c, authControllerProvider);
            if (!auth) co_return false;
            co_return co_await auth->refreshCurrentSession();
        };
        d.loadTracksByIds = [c](QStringList ids) { return loadTracksByIds(c, std::move(ids)); };
        d.probeStreamOrigin = [c, streamOrigin](QUrl uri) {
            return streamOrigin->probeFor(readFrom(c, httpClientProvider)).probeStreamOrigin(uri);
        };
        d.cancelStreamOriginRequests = [streamOrigin]() { streamOrigin->cancel(); };
        d.playerHttpHeaders = [c](QUrl uri) { return playerHttpHeaders(loadedConfig(c), uri); };

        d.isXiaoAiAutoPushActive = [c]() { return outputActive(c, xiaoAiOutputProvider); };
        d.autoPushXiaoAiTrack = [c](Track track) -> QCoro::Task<void> {
            if (auto o = readFrom(c, xiaoAiOutputProvider)) co_await o->pushTrack(std::move(track));
        };
        d.controlXiaoAi = [c](XiaoAiControlAction action) -> QCoro::Task<void> {
            const QString word = xiaoAiControlActionWord(action);
            if (auto o = readFrom(c, xiaoAiOutputProvider)) co_await o->control(word);
        };
        d.isLocalOutputAutoPushActive = [c]() { return outputActive(c, localOutputProvider); };
        d.autoPushLocalOutputTrack = [c](Track track) -> QCoro::Task<void> {
            if (auto o = readFrom(c, localOutputProvider)) co_await o->pushTrack(std::move(track));
        };
        d.controlLocalOutput = [c](QString action) -> QCoro::Task<void> {
            if (auto o = readFrom(c, localOutputProvider)) co_await o->control(action);
        };
        d.seekLocalOutput = [c](double seconds) -> QCoro::Task<void> {
            if (auto o = readFrom(c, localOutputProvider))
                co_await o->seek(std::chrono::milliseconds(qint64(seconds * 1000.0)));
        };
        d.isAirPlayAutoPushActive = [c]() { return outputActive(c, airPlayOutputProvider); };
        d.autoPushAirPlayTrack = [c](Track track) -> QCoro::Task<void> {
            if (auto o = readFrom(c, airPlayOutputProvider)) co_await o->pushTrack(std::move(track));
        };
        d.controlAirPlay = [c](QString action) -> QCoro::Task<void> {
            if (auto o = readFrom(c, airPlayOutputProvider)) co_await o->control(action);
        };
        d.seekAirPlay = [c](qint64 positionMs) -> QCoro::Task<void> {
            if (auto o = readFrom(c, airPlayOutputProvider)) co_await o->seek(std::chrono::milliseconds(positionMs));
        };
        d.reportPlaybackFailure = [c](Track track, QString message) -> QCoro::Task<void> {
            if (auto api = readFrom(c, trackPlaybackFailureApiProvider)) co_await api->reportFailure(track.id, message);
        };

        auto backend = std::make_shared<MpvAudioPlayerBackend>(*ref.read(playerEngineOptionsProvider));
        auto player = std::make_shared<PlayerController>(backend, std::move(d));
        ref.bindChanges(player.get(), &PlayerController::stateChanged);
        const std::weak_ptr<PlayerController> weak = player;
        ref.onDispose([weak]() {
            if (auto alive = weak.lock()) alive->dispose();
        });

        // Sign-in state (at once, then on every change).
        followPersistenceScope(weak, c);
        ref.listen<AuthController>(authControllerProvider, [weak, c](const std::shared_ptr<AuthController> &) {
            followPersistenceScope(weak, c);
        });

        // Music volume (at once, then on every change).
        auto setVolume = [weak](double volume) {
            if (auto p = weak.lock()) {
                auto task = [](std::shared_ptr<PlayerController> player, double v) -> QCoro::Task<void> {
                    try {
                        co_await player->setVolume(v);
                    } catch (...) {
                        DiagLog::warn(kModule, QStringLiteral("volume_apply_failed"), {}, std::current_exception());
                    }
                };
                task(p, volume);
            }
        };
        setVolume(*ref.read(musicVolumeProvider));
        ref.listen<double>(musicVolumeProvider, [setVolume](const std::shared_ptr<double> &v) { setVolume(*v); });

        watchRemoteOutput(player, c, localOutputProvider, QStringLiteral("local_output"));
        watchRemoteOutput(player, c, airPlayOutputProvider, QStringLiteral("airplay"));
        watchRemoteOutput(player, c, xiaoAiOutputProvider, QStringLiteral("xiaoai"));

        // Audio effects: applied when a loaded value differs from the last.
        auto lastEffects = std::make_shared<std::optional<AudioEffectsSettings>>();
        ref.listen<AudioEffectsController>(audioEffectsProvider,
                                           [weak, lastEffects](const std::shared_ptr<AudioEffectsController> &effects) {
                                               auto p = weak.lock();
                                               if (!p || !effects || !effects->settings()) return;
                                               if (*lastEffects && **lastEffects == *effects->settings()) return;
                                               *lastEffects = *effects->settings();
                                               p->applyAudioEffects();
                                           });

        // Server configuration: a new active address reloads the stream; a
        // new server identity moves the persisted queue to its scope.
        auto lastBaseUrl = std::make_shared<std::optional<QString>>();
        if (const auto config = loadedConfig(c)) *lastBaseUrl = config->baseUrl;
        ref.listen<ServerConfigController>(
            serverConfigControllerProvider, [weak, c, lastBaseUrl](const std::shared_ptr<ServerConfigController> &controller) {
                auto p = weak.lock();
                if (!p || !controller) return;
                const auto &config = controller->current();
                const std::optional<QString> previous = *lastBaseUrl;
                *lastBaseUrl = config ? std::optional<QString>(config->baseUrl) : std::nullopt;
                followPersistenceScope(weak, c);
                if (previous && config && *previous != config->baseUrl) p->reloadCurrentRemoteSource();
            });
        return player;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
