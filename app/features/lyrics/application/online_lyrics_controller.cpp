/*
 * Searches online for lyrics of the current track and keeps the first usable match, on the device
 * or on the server depending on the mode. The provider at the end listens to the player, the
 * player mode and the preferences, and turns their changes into calls of handleTrack. That starts
 * a run for a new track, and the run works through Operations, which fetch their services from the
 * container at call time. The generation counter ties a run to its track: after a wait, an
 * overtaken run stops. Once a match is kept, the track's lyricsProvider is invalidated so that
 * views read the new text.
 */
#include "features/lyrics/application/online_lyrics_controller.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/lyrics/application/lyrics_providers.h"
#include "features/lyrics/application/online_lyrics_store_provider.h"
#include "features/lyrics/data/lyrics_api.h"
#include "features/lyrics/data/lyrics_plugin_api.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"

#include <QDateTime>
#include <QPointer>

namespace moravine {

namespace {

// Used for the log entry only; a mode other than `always` is written as onlyWhenMissing.
QString modeName(OnlineLyricsMode mode) {
    return mode == OnlineLyricsMode::always ? QStringLiteral("always") : QStringLiteral("onlyWhenMissing");
}

}  // namespace

OnlineLyricsController::OnlineLyricsController(Operations operations) : _operations(std::move(operations)) {}

OnlineLyricsController::~OnlineLyricsController() = default;

// The controller has to be owned by a shared_ptr, because handleTrack takes weak_from_this.
// Without such an owner that pointer is empty and a run would see itself as outdated at its first
// check.
std::shared_ptr<OnlineLyricsController> OnlineLyricsController::create(Operations operations) {
    return std::shared_ptr<OnlineLyricsController>(new OnlineLyricsController(std::move(operations)));
}

// The id alone is not enough. When the player goes from track A to B and back to A, the first run
// for A matches the id again, but its generation is two behind, so only the latest run counts.
bool OnlineLyricsController::_isCurrent(const QString &trackId, quint64 generation) const {
    return _generation == generation && _rememberedTrackId == trackId;
}

// Signals only when the id really changes, so repeated calls with the same id stay silent.
void OnlineLyricsController::_setState(std::optional<QString> trackId) {
    if (_stateTrackId == trackId) return;
    _stateTrackId = std::move(trackId);
    Q_EMIT stateChanged();
}

// Switching off or losing the track forgets the remembered id and moves the generation on. A run
// in progress thereby becomes outdated, and the same track starts afresh when the feature is
// switched on again.
void OnlineLyricsController::handleTrack(std::optional<QString> trackId, bool enabled, OnlineLyricsMode mode) {
    if (!enabled || !trackId || trackId->isEmpty()) {
        _rememberedTrackId.reset();
        ++_generation;
        _setState(std::nullopt);
        return;
    }
    // Returns before the generation moves, so a repeated report leaves the running search alone. A
    // new mode for the same track is ignored here too, unless forgetTrack was called first.
    if (_rememberedTrackId == trackId) return;
    _rememberedTrackId = trackId;
    const quint64 generation = ++_generation;
    _setState(trackId);
    // A local file is never sent to the server: it counts as handled.
    if (trackId->startsWith(QLatin1String("local:"))) {
        ++_finishedRuns;
        Q_EMIT runFinished();
        return;
    }
    // The run gets its own copy of the operations, so it can finish a call even after the
    // controller is gone. The returned task is dropped, so no caller could receive an error; _run
    // catches them itself.
    std::weak_ptr<OnlineLyricsController> weak = weak_from_this();
    Operations ops = _operations;
    QString id = *trackId;
    _run(weak, ops, id, mode, generation);
}

// Holds the controller only weakly: it is checked (and re-locked) after
// every wait, so a run never keeps a released controller alive.
QCoro::Task<void> OnlineLyricsController::_run(std::weak_ptr<OnlineLyricsController> weak, Operations ops,
                                               QString trackId, OnlineLyricsMode mode, quint64 generation) {
    auto isCurrent = [&]() {
        const auto self = weak.lock();
        return self && self->_isCurrent(trackId, generation);
    };
    // Each way out of the run passes through here once, including outdated and failed runs.
    // runFinished therefore says that a run ended, not that lyrics were found. If the controller
    // is gone, nothing is counted or signalled.
    auto settle = [&]() {
        if (const auto self = weak.lock()) {
            if (self->_isCurrent(trackId, generation)) self->_setState(trackId);
            ++self->_finishedRuns;
            Q_EMIT self->runFinished();
        }
    };
    try {
        // In this mode lyrics that the server already has end the run before anything is searched.
        // A text of whitespace only counts as missing.
        if (mode == OnlineLyricsMode::onlyWhenMissing) {
            auto load = ops.loadServerLyricsText(trackId);
            const QString existing = co_await std::move(load);
            if (!isCurrent()) {
                settle();
                co_return;
            }
            if (!existing.trimmed().isEmpty()) {
                settle();
                co_return;
            }
        }
        auto search = ops.search(trackId);
        const RemoteLyricsSearchResult result = co_await std::move(search);
        // The track may have changed during the wait, so this check is repeated after a wait
        // before its answer is used.
        if (!isCurrent()) {
            settle();
            co_return;
        }
        // Keeps the order in which the search returned the candidates. A score equal to the
        // threshold still qualifies.
        QList<RemoteLyricsCandidate> qualifying;
        for (const RemoteLyricsCandidate &candidate : result.candidates)
            if (candidate.score >= scoreThreshold) qualifying.append(candidate);
        // The limit counts previews, not usable texts. If it were 3 with five candidates
        // qualifying, and the first three were all instrumental or blank, the fourth would not be
        // asked for.
        for (qsizetype i = 0; i < qualifying.size() && i < candidateLimit; ++i) {
            const RemoteLyricsCandidate candidate = qualifying.at(i);
            auto preview = ops.preview(trackId, candidate.id);
            const RemoteLyricsDocument document = co_await std::move(preview);
            if (!isCurrent()) {
                settle();
                co_return;
            }
            const QString content = document.content();
            if (document.instrumental || content.trimmed().isEmpty()) continue;
            // The mode also decides where the match is kept. `always` saves an override on this
            // device, which lyricsProvider tries ahead of the offline file and the server, while
            // the other mode applies the candidate on the server.
            if (mode == OnlineLyricsMode::always) {
                const QString source = document.source.isEmpty() ? candidate.provider : document.source;
                auto save = ops.saveLocally(trackId, content, source);
                co_await std::move(save);
            } else {
                auto apply = ops.apply(trackId, candidate.id, document);
                co_await std::move(apply);
            }
            // Comes after the save or apply has finished, since a view reading earlier would get
            // the old text again.
            if (isCurrent()) ops.invalidate(trackId);
            settle();
            co_return;
        }
    } catch (...) {
        // An error in one preview ends the whole run instead of moving on to the next candidate. A
        // failure of an outdated run is not logged.
        if (isCurrent())
            DiagLog::warn(QStringLiteral("lyrics"), QStringLiteral("online_lyrics_failed"),
                          {{QStringLiteral("track_id"), trackId}, {QStringLiteral("mode"), modeName(mode)}},
                          std::current_exception());
    }
    // Reached after an error, or when no candidate gave a usable text; the other exits have
    // settled and returned already.
    settle();
}

std::optional<QString> currentLyricsTrackId(ProviderContainer &container) {
    // In audiobook mode: the track of the current chapter of the loaded
    // book; none while no book is loaded or the index lies outside it.
    if (*container.read(effectivePlayerModeProvider) == PlayerMode::audiobook) {
        // Holding `book` keeps the controller alive while `state` refers into it. With 12 chapters
        // the valid indexes are 0 to 11.
        const auto book = container.read(audiobookPlayerProvider);
        const AudiobookPlaybackState &state = book->state();
        if (!state.detail || state.chapterIndex < 0 || state.chapterIndex >= state.detail->chapters.size())
            return std::nullopt;
        const QString &trackId = state.detail->chapters.at(state.chapterIndex).trackId;
        if (trackId.isEmpty()) return std::nullopt;
        return trackId;
    }
    const auto player = container.read(playerControllerProvider);
    const auto &track = player->state().currentTrack;
    if (!track || track->id.isEmpty()) return std::nullopt;
    return track->id;
}

namespace {

// The calls the controller makes, read from the container at each call.
// Plain coroutines: the lambdas below only forward to them.
QCoro::Task<RemoteLyricsSearchResult> searchOnServer(QPointer<ProviderContainer> container, QString trackId) {
    // The exception travels in the task and comes out at the co_await in _run, where it ends the
    // run.
    if (!container) throw std::runtime_error("provider container gone");
    // The local pointer keeps the API object alive until the reply has arrived.
    auto api = container->read(lyricsPluginApiProvider);
    auto task = api->search(std::move(trackId));
    co_return co_await std::move(task);
}

QCoro::Task<RemoteLyricsDocument> previewOnServer(QPointer<ProviderContainer> container, QString trackId,
                                                  QString candidateId) {
    if (!container) throw std::runtime_error("provider container gone");
    auto api = container->read(lyricsPluginApiProvider);
    auto task = api->preview(std::move(trackId), std::move(candidateId));
    co_return co_await std::move(task);
}

// Fails with an exception when the container is gone, unlike saveOnDevice, so _run does not take a
// call that was never made for an applied one.
QCoro::Task<void> applyOnServer(QPointer<ProviderContainer> container, QString trackId, QString candidateId,
                                RemoteLyricsDocument document) {
    if (!container) throw std::runtime_error("provider container gone");
    auto api = container->read(lyricsPluginApiProvider);
    auto task = api->apply(std::move(trackId), std::move(candidateId), std::move(document));
    co_await std::move(task);
}

// Without a signed-in store nothing is kept.
QCoro::Task<void> saveOnDevice(QPointer<ProviderContainer> container, QString trackId, QString content,
                               QString source) {
    if (!container) co_return;
    auto value = container->read(onlineLyricsStoreProvider);
    auto waitStore = value->future();
    // The store itself is only available once its value has settled, so the save waits for that
    // first.
    const std::shared_ptr<OnlineLyricsStore> store = co_await std::move(waitStore);
    if (!store) co_return;
    auto save = store->save(OnlineLyricsOverride{trackId, content, source, QDateTime::currentDateTime()});
    co_await std::move(save);
}

// Asks the server directly and not through lyricsProvider, whose text may come from an override or
// an offline file. That way onlyWhenMissing judges what the server holds.
QCoro::Task<QString> serverLyricsText(QPointer<ProviderContainer> container, QString trackId) {
    if (!container) throw std::runtime_error("provider container gone");
    auto api = container->read(lyricsApiProvider);
    auto load = loadLyricsAllowingNotFound([api, trackId]() { return api->fetchLyrics(trackId); }, trackId);
    const Lyrics lyrics = co_await std::move(load);
    co_return lyrics.content;
}

// The container is passed on as a parameter, which places it in the coroutine's own frame. A
// capturing lambda that was itself a coroutine would reach its captures through the lambda object,
// which may be gone after a wait.
OnlineLyricsController::Operations appOperations(QPointer<ProviderContainer> container) {
    OnlineLyricsController::Operations ops;
    ops.search = [container](QString trackId) { return searchOnServer(container, std::move(trackId)); };
    ops.preview = [container](QString trackId, QString candidateId) {
        return previewOnServer(container, std::move(trackId), std::move(candidateId));
    };
    ops.apply = [container](QString trackId, QString candidateId, RemoteLyricsDocument document) {
        return applyOnServer(container, std::move(trackId), std::move(candidateId), std::move(document));
    };
    ops.saveLocally = [container](QString trackId, QString content, QString source) {
        return saveOnDevice(container, std::move(trackId), std::move(content), std::move(source));
    };
    ops.loadServerLyricsText = [container](QString trackId) { return serverLyricsText(container, std::move(trackId)); };
    ops.invalidate = [container](QString trackId) {
        if (container) container->invalidate(lyricsProvider(trackId));
    };
    return ops;
}

// The defaults stand in while no preferences are loaded, which leaves the feature off. The
// comparison lets the preference listener ignore changes to other settings.
struct OnlineLyricsPreferences {
    bool enabled = false;
    OnlineLyricsMode mode = OnlineLyricsMode::onlyWhenMissing;
    bool operator==(const OnlineLyricsPreferences &) const = default;
};

// Returns none rather than the defaults while nothing is loaded, so onPreferences can tell "not
// loaded" from "switched off".
std::optional<OnlineLyricsPreferences> loadedPreferences(ProviderContainer &container) {
    const auto &record = container.read(playerPreferencesProvider)->record();
    if (!record) return std::nullopt;
    return OnlineLyricsPreferences{record->onlineLyricsEnabled, record->onlineLyricsMode};
}

void handleCurrent(ProviderContainer &container, OnlineLyricsController &controller) {
    const auto preferences = loadedPreferences(container).value_or(OnlineLyricsPreferences());
    controller.handleTrack(currentLyricsTrackId(container), preferences.enabled, preferences.mode);
}

}  // namespace

const Provider<OnlineLyricsController> onlineLyricsControllerProvider(
    QStringLiteral("onlineLyricsControllerProvider"),
    [](ProviderRef &ref) {
        QPointer<ProviderContainer> container(&ref.container());
        auto controller = OnlineLyricsController::create(appOperations(container));
        // The lambdas below hold the controller and the container only through QPointer, so they
        // extend the life of neither and must test both before use.
        QPointer<OnlineLyricsController> target(controller.get());

        // The current lyric track: reported at once, then on every change.
        auto lastTrackId = std::make_shared<std::optional<QString>>();
        // Shared through a pointer because the lambdas are copied into connections and listeners;
        // the copies must all see the same connection, as they must the same last track id.
        auto playerConnection = std::make_shared<QMetaObject::Connection>();
        auto onPlayerState = [container, target, lastTrackId]() {
            if (!container || !target) return;
            const auto id = currentLyricsTrackId(*container);
            // The player's state changes for other reasons than a new track, and those end here.
            // The last id starts as none, so a first report without a track does nothing.
            if (id == *lastTrackId) return;
            *lastTrackId = id;
            handleCurrent(*container, *target);
        };
        // Drops the connection to the previous player first, so a replaced player no longer
        // reports. Disconnecting the initial empty connection has no effect. The call at the end
        // catches up with a track that was set before the connection existed.
        auto attachPlayer = [target, playerConnection, onPlayerState](const std::shared_ptr<PlayerController> &player) {
            QObject::disconnect(*playerConnection);
            if (!player || !target) return;
            *playerConnection = QObject::connect(player.get(), &PlayerController::stateChanged, target.data(), onPlayerState);
            onPlayerState();
        };
        ref.listen(playerControllerProvider,
                   std::function<void(const std::shared_ptr<PlayerController> &)>(attachPlayer));
        // In audiobook mode the audiobook player's chapter is the lyric
        // track: its changes are followed only while that mode is in force.
        auto bookConnection = std::make_shared<QMetaObject::Connection>();
        auto followMode = [container, target, bookConnection, onPlayerState]() {
            QObject::disconnect(*bookConnection);
            if (!container || !target) return;
            if (*container->read(effectivePlayerModeProvider) == PlayerMode::audiobook)
                if (const auto book = container->read(audiobookPlayerProvider))
                    *bookConnection = QObject::connect(book.get(), &AudiobookPlayerController::stateChanged,
                                                       target.data(), onPlayerState);
            // A mode switch can change the lyric track, from a song to a chapter or back, without
            // either player sending a signal.
            onPlayerState();
        };
        ref.listen(effectivePlayerModeProvider,
                   std::function<void(const std::shared_ptr<PlayerMode> &)>(
                       [followMode](const std::shared_ptr<PlayerMode> &) { followMode(); }));

        // The two online lyric preferences: a change runs again for the
        // current track, whose lyrics are read anew.
        auto lastPreferences = std::make_shared<std::optional<OnlineLyricsPreferences>>();
        auto preferencesConnection = std::make_shared<QMetaObject::Connection>();
        auto onPreferences = [container, target, lastPreferences]() {
            if (!container || !target) return;
            const auto preferences = loadedPreferences(*container);
            // The last value starts as none, so the first loaded preferences get through even if
            // they equal the defaults. Later, a change to some unrelated setting compares equal
            // and stops here.
            if (!preferences || preferences == *lastPreferences) return;
            *lastPreferences = preferences;
            // lyricsProvider reads the preferences only while it builds. Without this, lyrics
            // already loaded would keep the choice of sources made under the old setting.
            if (const auto id = currentLyricsTrackId(*container); id && !id->isEmpty())
                container->invalidate(lyricsProvider(*id));
            // Without this, handleTrack would recognise the track and return, and the new mode
            // would not take effect until the next track.
            target->forgetTrack();
            handleCurrent(*container, *target);
        };
        auto attachPreferences = [target, preferencesConnection,
                                  onPreferences](const std::shared_ptr<PlayerPreferencesController> &preferences) {
            QObject::disconnect(*preferencesConnection);
            if (!preferences || !target) return;
            *preferencesConnection = QObject::connect(preferences.get(), &PlayerPreferencesController::stateChanged,
                                                      target.data(), onPreferences);
            // Handles preferences that had already loaded before the connection was made; if they
            // have not, the later stateChanged does it.
            onPreferences();
        };
        ref.listen(playerPreferencesProvider,
                   std::function<void(const std::shared_ptr<PlayerPreferencesController> &)>(attachPreferences));

        // First report once the provider is built (reads other providers).
        QMetaObject::invokeMethod(
            controller.get(),
            [container, target, attachPlayer, attachPreferences, followMode]() {
                if (!container || !target) return;
                // With preferences loaded, this already starts the run for the current track, and
                // the report from attachPlayer then ends at the remembered id in handleTrack. If
                // they are not loaded yet, attachPlayer reports the track with the feature off,
                // and the run starts once they arrive.
                attachPreferences(container->read(playerPreferencesProvider));
                attachPlayer(container->read(playerControllerProvider));
                followMode();
            },
            Qt::QueuedConnection);
        return controller;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
