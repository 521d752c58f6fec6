// The system media controller and its two lyric providers in the registry:
// what feeds the controller (the active player, the current lyric line, the
// desktop lyric panel, two preferences) and what its actions drive.

#include "features/system_media/application/system_media_controller.h"
#include "features/lyrics/application/parsed_lyrics_cache.h"

#include "core/config/server_config.h"
#include "core/config/server_config_controller.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/collections/application/collections_controller.h"
#include "features/lyrics/application/desktop_lyrics_controller.h"
#include "features/lyrics/application/lyrics_providers.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"

#include <QPointer>

#include <tuple>

namespace moravine {

namespace {

using std::chrono::milliseconds;

// Used with both signs in performAudiobookAction: cycleMode seeks by -30 s and toggleDesktopLyrics
// by +30 s.
constexpr milliseconds kAudiobookSkip{30'000};

// The parsed form of the lyrics last asked for: the lyric providers run on
// every position report, the lyrics themselves change with the track. The
// parse is the one every lyric view shares.
const ParsedLyrics &parsedOnce(const QString &content) {
    // One entry, shared by both lyric providers. The returned reference counts on `last` to hold
    // the parse, and a call with other content gives that hold up, so use the result before asking
    // for other lyrics.
    static std::shared_ptr<const ParsedLyrics> last;
    static QString lastContent;
    // The null test matters on the first call: empty content would equal the default lastContent,
    // and the return below would then dereference a null pointer.
    if (!last || lastContent != content) {
        last = ParsedLyricsCache::shared(content);
        lastContent = content;
    }
    return *last;
}

// The pointer is borrowed from parsedOnce, so an instance is meant to be used up within the
// provider build that made it, not stored.
struct LyricPosition {
    const ParsedLyrics *lyrics = nullptr;
    LyricDuration timeline{0};
};

// The current track's lyrics and timeline position, watching the lyrics and
// the offset; none without a track or while the lyrics are not loaded.
std::optional<LyricPosition> watchLyricPosition(ProviderRef &ref) {
    // Watching the player makes the calling provider run again when the player reports a change.
    // The lyrics and the offset are watched only once a track is known, because both are looked up
    // by its id.
    const auto player = ref.watch(playerControllerProvider);
    const PlaybackState &state = player->state();
    if (!state.currentTrack) return std::nullopt;
    const QString trackId = state.currentTrack->id;
    const auto lyrics = ref.watch(lyricsProvider(trackId));
    // Being loaded is not enough: a finished load without a value also ends here, which keeps the
    // dereference of value() below valid.
    if (lyrics->status() != TracksAsyncNotifier::Status::data || !lyrics->value()) return std::nullopt;
    const auto offset = ref.watch(lyricsOffsetProvider(trackId));
    LyricPosition result;
    result.lyrics = &parsedOnce(lyrics->value()->content);
    // Player position and user offset are both converted to LyricDuration first, so that
    // lyricsTimelinePosition combines values of one unit.
    result.timeline = lyricsTimelinePosition(std::chrono::duration_cast<LyricDuration>(state.position),
                                             std::chrono::duration_cast<LyricDuration>(offset->offsetOrZero()));
    return result;
}

// A flag that cannot be read counts as off, so callers need no separate case for a missing value.
bool readFlag(const QPointer<ProviderContainer> &container, const Provider<bool> &provider) {
    auto value = readFrom(container, provider);
    return value && *value;
}

// An API media URL on the active server (or the build's default server)
// with the media token; none when the base URL cannot be used.
std::optional<QString> serverMediaUrl(const QPointer<ProviderContainer> &container, const QStringList &segments) {
    // Starts from the default and is replaced only if a controller exists and has a current
    // configuration.
    QString base = resolveDefaultServerUrl();
    if (auto controller = readFrom(container, serverConfigControllerProvider)) {
        if (const auto &config = controller->current()) base = config->baseUrl;
    }
    try {
        // Only ServerUrlError is turned into "no URL", which lets a snapshot go out without its
        // picture. Other exceptions pass through to the caller.
        return appendMediaAccessToken(buildServerUri(base, segments)).toString();
    } catch (const ServerUrlError &) {
        return std::nullopt;
    }
}

// An unreadable mode counts as music, so the action, seek and mode handlers below then take their
// music path.
PlayerMode effectiveMode(const QPointer<ProviderContainer> &container) {
    auto mode = readFrom(container, effectivePlayerModeProvider);
    return mode ? *mode : PlayerMode::music;
}

// ---- actions ---------------------------------------------------------------------

QCoro::Task<void> performMusicAction(QPointer<ProviderContainer> container, SystemMediaAction action) {
    // Container and action are taken by value: the coroutine frame keeps its own copies, which
    // stay valid across the awaits below. Without a player the action ends quietly.
    auto player = readFrom(container, playerControllerProvider);
    if (!player) co_return;
    switch (action) {
    case SystemMediaAction::cycleMode:
        // The next mode is worked out from the player's state at this moment, not from the last
        // published snapshot, so two presses in a row move on two steps.
        player->setPlaybackMode(nextPlaybackMode(player->state().playbackMode));
        co_return;
    case SystemMediaAction::previous: {
        auto task = player->previous();
        co_await std::move(task);
        co_return;
    }
    case SystemMediaAction::play: {
        auto task = player->play();
        co_await std::move(task);
        co_return;
    }
    case SystemMediaAction::pause: {
        auto task = player->pause();
        co_await std::move(task);
        co_return;
    }
    case SystemMediaAction::next: {
        auto task = player->next();
        co_await std::move(task);
        co_return;
    }
    case SystemMediaAction::toggleFavorite: {
        const auto &track = player->currentTrack();
        if (!track) co_return;
        // The id is copied because `track` is a reference into the player. The copy keeps the
        // request on the track that was current here, even if the player moves on while the call
        // is awaited.
        const QString trackId = track->id;
        auto collections = readFrom(container, collectionsControllerProvider);
        if (!collections) co_return;
        // Add or remove is decided by the collection's present state, so the button works as a
        // toggle without the operating system saying which of the two it wants.
        if (collections->isFavoriteTrack(trackId)) {
            auto task = collections->removeFavoriteTrack(trackId);
            co_await std::move(task);
        } else {
            auto task = collections->addFavoriteTrack(trackId);
            co_await std::move(task);
        }
        co_return;
    }
    case SystemMediaAction::toggleDesktopLyrics: {
        auto desktop = readFrom(container, desktopLyricsControllerProvider);
        if (!desktop) co_return;
        // The direction is read from the panel itself when the action runs. Only the chosen one of
        // the two calls is started.
        auto task = desktop->isEnabled() ? desktop->disable() : desktop->enable();
        co_await std::move(task);
        co_return;
    }
    }
}

QCoro::Task<void> performAudiobookAction(QPointer<ProviderContainer> container, SystemMediaAction action) {
    auto book = readFrom(container, audiobookPlayerProvider);
    if (!book) co_return;
    // Each case starts at most one operation and stores its task, so the waiting is written once
    // after the switch. An empty optional means that the action has no effect for books.
    std::optional<QCoro::Task<void>> task;
    switch (action) {
    // The buttons for playback mode and desktop lyrics serve as skips for books: this one passes
    // -30,000 ms to seekBy, and toggleDesktopLyrics passes +30,000 ms.
    case SystemMediaAction::cycleMode: task.emplace(book->seekBy(-kAudiobookSkip)); break;
    case SystemMediaAction::previous: task.emplace(book->previous()); break;
    case SystemMediaAction::play: task.emplace(book->play()); break;
    case SystemMediaAction::pause: task.emplace(book->pause()); break;
    case SystemMediaAction::next: task.emplace(book->next()); break;
    case SystemMediaAction::toggleFavorite: break;
    case SystemMediaAction::toggleDesktopLyrics: task.emplace(book->seekBy(kAudiobookSkip)); break;
    }
    // Still empty after toggleFavorite, where the coroutine simply completes. Otherwise awaiting
    // the task passes a failure of the player call on to whoever awaits this action.
    if (task) {
        QCoro::Task<void> &chosen = *task;
        co_await std::move(chosen);
    }
}

// The player is chosen by the mode in force when the action arrives.
QCoro::Task<void> performAction(QPointer<ProviderContainer> container, SystemMediaAction action) {
    // The mode is looked up on each call instead of being captured in callbacksFor, so the
    // callbacks need no knowledge of the mode they were built under.
    if (effectiveMode(container) == PlayerMode::audiobook) {
        auto task = performAudiobookAction(container, action);
        co_await std::move(task);
    } else {
        auto task = performMusicAction(container, action);
        co_await std::move(task);
    }
}

// The position is absolute and goes to the chosen player unchanged; no limit against the item's
// length is applied here.
QCoro::Task<void> performSeek(QPointer<ProviderContainer> container, milliseconds position) {
    if (effectiveMode(container) == PlayerMode::audiobook) {
        auto book = readFrom(container, audiobookPlayerProvider);
        if (!book) co_return;
        auto task = book->seek(position);
        co_await std::move(task);
    } else {
        auto player = readFrom(container, playerControllerProvider);
        if (!player) co_return;
        auto task = player->seek(position);
        co_await std::move(task);
    }
}

QCoro::Task<void> performSetPlaybackMode(QPointer<ProviderContainer> container, PlaybackMode mode) {
    // The audiobook player has one mode only.
    if (effectiveMode(container) == PlayerMode::audiobook) co_return;
    // Nothing is awaited, since setting the mode is a plain call. The function is still a
    // coroutine so that it fits the callback's task-returning signature.
    if (auto player = readFrom(container, playerControllerProvider)) player->setPlaybackMode(mode);
}

// The callbacks capture a QPointer, so holding them does not keep the container alive.
SystemMediaCallbacks callbacksFor(const QPointer<ProviderContainer> &container) {
    SystemMediaCallbacks callbacks;
    auto action = [container](SystemMediaAction a) -> SystemMediaCallbacks::Action {
        // This lambda is not a coroutine itself: it returns the task of performAction, whose
        // parameters are copied into that coroutine's frame. A co_await placed directly in the
        // lambda would instead depend on the captures outliving the suspension.
        return [container, a]() { return performAction(container, a); };
    };
    callbacks.cycleMode = action(SystemMediaAction::cycleMode);
    callbacks.previous = action(SystemMediaAction::previous);
    callbacks.play = action(SystemMediaAction::play);
    callbacks.pause = action(SystemMediaAction::pause);
    callbacks.next = action(SystemMediaAction::next);
    callbacks.toggleFavorite = action(SystemMediaAction::toggleFavorite);
    callbacks.toggleDesktopLyrics = action(SystemMediaAction::toggleDesktopLyrics);
    callbacks.seek = [container](milliseconds position) { return performSeek(container, position); };
    callbacks.setPlaybackMode = [container](PlaybackMode mode) { return performSetPlaybackMode(container, mode); };
    return callbacks;
}

// ---- sync-active-media -------------------------------------------------------

void syncMusic(const QPointer<ProviderContainer> &container, const std::shared_ptr<SystemMediaController> &controller) {
    // Builds the whole snapshot from the present state on each call, so a skipped or merged
    // notification loses nothing.
    auto player = readFrom(container, playerControllerProvider);
    if (!player || !player->state().currentTrack) {
        // An empty state stands for "nothing to show". The returned task is not awaited, here and
        // in the other sync calls: a QCoro task starts at once and runs on without an awaiter.
        controller->syncState(std::nullopt);
        return;
    }
    const PlaybackState &state = player->state();
    MusicSnapshotInputs inputs;
    // For a track with id 42 the path segments are api, v1, tracks, 42, artwork. If the base URL
    // is unusable, artworkUri is empty and the snapshot is still sent.
    inputs.artworkUri = serverMediaUrl(
        container, {QStringLiteral("api"), QStringLiteral("v1"), QStringLiteral("tracks"), state.currentTrack->id,
                    QStringLiteral("artwork")});
    // The line is part of the snapshot as well as being sent through syncCurrentLyric. If it or
    // the desktop panel cannot be read, the field keeps the default from MusicSnapshotInputs.
    if (auto lyric = readFrom(container, systemMediaCurrentLyricProvider)) inputs.currentLyric = *lyric;
    inputs.lyricsAboveTitle = readFlag(container, notificationLyricsAboveTitleProvider);
    if (auto desktop = readFrom(container, desktopLyricsControllerProvider))
        inputs.desktopLyricsEnabled = desktop->isEnabled();
    controller->syncState(musicSystemMediaState(state, inputs));
}

void syncAudiobook(const QPointer<ProviderContainer> &container,
                   const std::shared_ptr<SystemMediaController> &controller) {
    // Only a missing player clears the presentation here. A player without a book still goes
    // through audiobookSystemMediaState, with an empty bookId.
    auto book = readFrom(container, audiobookPlayerProvider);
    if (!book) {
        controller->syncState(std::nullopt);
        return;
    }
    const AudiobookPlaybackState &s = book->state();
    AudiobookNowPlaying now;
    // Copied field by field into the type audiobookSystemMediaState takes, so a field added to
    // AudiobookNowPlaying has to be filled here too.
    now.bookId = s.bookId;
    now.bookTitle = s.bookTitle;
    now.author = s.author;
    now.narrator = s.narrator;
    now.chapterCount = s.chapterCount;
    now.chapterIndex = s.chapterIndex;
    now.chapterTitle = s.chapterTitle;
    now.isPlaying = s.isPlaying;
    now.isLoading = s.isLoading;
    now.isBuffering = s.isBuffering;
    now.isSeeking = s.isSeeking;
    now.position = s.position;
    now.duration = s.duration;
    // Stays empty without a book id, because the path would otherwise have an empty segment
    // between books and cover.
    std::optional<QString> cover;
    if (!s.bookId.isEmpty())
        cover = serverMediaUrl(container, {QStringLiteral("api"), QStringLiteral("v1"), QStringLiteral("books"),
                                           s.bookId, QStringLiteral("cover")});
    controller->syncState(
        audiobookSystemMediaState(now, cover, readFlag(container, notificationLyricsAboveTitleProvider)));
}

// What of the music player's state makes a new snapshot worth building: the
// position counts in whole 750-ms steps only.
using MusicSelection = std::tuple<QString, bool, PlaybackStatus, bool, qint64, int, PlaybackMode, qint64>;

// The listener compares two of these tuples and rebuilds only when they differ. A new piece of
// state that should trigger a snapshot by itself must be added both to the type and here, in the
// same order.
MusicSelection musicSelection(const PlaybackState &s) {
    const bool hasTrack = s.currentTrack.has_value();
    // Integer division forms the position steps: 1,400 ms and 1,499 ms both give 1 and compare
    // equal, while 1,500 ms gives 2. The separate hasTrack flag tells no track from a track with
    // an empty id.
    return {hasTrack ? s.currentTrack->id : QString(),
            hasTrack,
            s.status,
            s.isBuffering,
            qint64(s.duration.count()),
            s.currentIndex,
            s.playbackMode,
            qint64(s.position.count() / SystemMediaController::publicationInterval.count())};
}

using AudiobookSelection = std::tuple<QString, int, QString, bool, bool, qint64, qint64>;

// Works like musicSelection, with the same position steps. Loading and buffering are folded into
// one flag, so passing from one straight to the other does not count as a change.
AudiobookSelection audiobookSelection(const AudiobookPlaybackState &s) {
    return {s.bookId,
            s.chapterIndex,
            s.chapterTitle,
            s.isPlaying,
            s.isLoading || s.isBuffering,
            qint64(s.position.count() / SystemMediaController::publicationInterval.count()),
            qint64(s.duration.count())};
}

}  // namespace

const Provider<QString> systemMediaCurrentLyricProvider(
    QStringLiteral("systemMediaCurrentLyricProvider"),
    [](ProviderRef &ref) {
        const auto position = watchLyricPosition(ref);
        // "No line" is an empty string, not a null pointer; the listener in
        // systemMediaControllerProvider dereferences the value without a test and relies on this.
        if (!position) return std::make_shared<QString>();
        return std::make_shared<QString>(systemMediaLyricLine(*position->lyrics, position->timeline));
    },
    ProviderLifetime::autoDispose);

const Provider<QString> systemMediaLyricContextProvider(
    QStringLiteral("systemMediaLyricContextProvider"),
    [](ProviderRef &ref) {
        const auto position = watchLyricPosition(ref);
        // Keeps the same rule as the current line: without a track or loaded lyrics, readers get a
        // valid pointer to an empty string.
        if (!position) return std::make_shared<QString>();
        return std::make_shared<QString>(systemMediaLyricContext(*position->lyrics, position->timeline));
    },
    ProviderLifetime::autoDispose);

const Provider<SystemMediaController> systemMediaControllerProvider(
    QStringLiteral("systemMediaControllerProvider"),
    [](ProviderRef &ref) {
        // Only the mode and the platform are watched, because a watched change rebuilds the
        // controller. The other sources are read or listened to, so their changes reach the
        // existing controller instead.
        const PlayerMode mode = *ref.watch(effectivePlayerModeProvider);
        auto platform = ref.watch(systemMediaPlatformProvider);
        const QPointer<ProviderContainer> container(&ref.container());
        auto controller = std::make_shared<SystemMediaController>(platform, callbacksFor(container));
        // Comes before the first sync calls, so the platform's requests are already connected when
        // the first state is sent.
        controller->start();
        // Hooks and listeners hold the controller weakly, so none of them keeps it alive, and a
        // late notification finds null and returns.
        const std::weak_ptr<SystemMediaController> weak = controller;
        ref.onDispose([weak]() {
            if (auto c = weak.lock()) c->dispose();
        });

        if (mode == PlayerMode::audiobook) {
            // `last` starts with the present state and is shared with the listener, which updates
            // it. As the starting state therefore counts as already seen, the explicit
            // syncAudiobook call below is what sends the first snapshot.
            auto last = std::make_shared<AudiobookSelection>(audiobookSelection(ref.read(audiobookPlayerProvider)->state()));
            ref.listen<AudiobookPlayerController>(audiobookPlayerProvider,
                       [weak, container, last](const std::shared_ptr<AudiobookPlayerController> &book) {
                           auto c = weak.lock();
                           if (!c) return;
                           const auto selection = audiobookSelection(book->state());
                           // Drops reports that change nothing visible: going from 10,000 ms to
                           // 10,400 ms stays in step 13 and stops here, while 10,500 ms reaches
                           // step 14 and builds a snapshot.
                           if (selection == *last) return;
                           *last = selection;
                           syncAudiobook(container, c);
                       });
            syncAudiobook(container, controller);
        } else {
            // Same scheme as for audiobooks: the selection is seeded before listening, and the
            // first snapshot is sent by the syncMusic call after it.
            auto last = std::make_shared<MusicSelection>(musicSelection(ref.read(playerControllerProvider)->state()));
            ref.listen<PlayerController>(playerControllerProvider, [weak, container, last](const std::shared_ptr<PlayerController> &player) {
                auto c = weak.lock();
                if (!c) return;
                const auto selection = musicSelection(player->state());
                if (selection == *last) return;
                *last = selection;
                syncMusic(container, c);
            });
            syncMusic(container, controller);
            // Lyrics have a path of their own, so a line that changes in the middle of a position
            // step reaches the controller without waiting for the next snapshot. This and the
            // desktop panel are wired for music only.
            ref.listen<QString>(systemMediaCurrentLyricProvider, [weak](const std::shared_ptr<QString> &lyric) {
                if (auto c = weak.lock()) c->syncCurrentLyric(*lyric);
            });
            controller->syncCurrentLyric(*ref.read(systemMediaCurrentLyricProvider));
            ref.listen<DesktopLyricsController>(desktopLyricsControllerProvider, [weak](const std::shared_ptr<DesktopLyricsController> &desktop) {
                if (auto c = weak.lock()) c->syncDesktopLyricsEnabled(desktop->isEnabled());
            });
            auto desktopLyrics = ref.read(desktopLyricsControllerProvider);
            controller->syncDesktopLyricsEnabled(desktopLyrics->isEnabled());
            // The media controls show the panel's switch: they listen to it.
            auto listening = std::make_shared<std::shared_ptr<void>>(desktopLyrics->holdListener());
            // The handle sits behind a second shared pointer because a capture is const inside
            // this lambda; the extra level is what allows reset(). Resetting gives up the hold at
            // disposal, however long the lambda itself is kept.
            ref.onDispose([listening] { listening->reset(); });
        }
        // From here on the wiring is the same for both modes: a listener for later changes, then
        // one call with the present value.
        ref.listen<bool>(notificationLyricsAboveTitleProvider, [weak](const std::shared_ptr<bool> &flag) {
            if (auto c = weak.lock()) c->syncLyricsAboveTitle(*flag);
        });
        controller->syncLyricsAboveTitle(*ref.read(notificationLyricsAboveTitleProvider));
        ref.listen<bool>(concurrentPlaybackEnabledProvider, [weak](const std::shared_ptr<bool> &flag) {
            if (auto c = weak.lock()) c->syncConcurrentPlaybackEnabled(*flag);
        });
        controller->syncConcurrentPlaybackEnabled(*ref.read(concurrentPlaybackEnabledProvider));
        return controller;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
