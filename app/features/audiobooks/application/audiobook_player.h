#pragma once
// AudiobookPlayer: the audiobook player of the process. A second media
// player beside the music player, with an engine of its own (an
// AudioPlayerBackend made on first use, gapless and ReplayGain off), its own
// state and its own rules: it plays one chapter of one book at a time,
// applies the intro, outro and segment skips, advances from chapter to
// chapter, saves the listener's progress and reports listened time through
// the listening outbox of the signed-in account.
//
// Overlapping operations: every open, seek, failure, paused-stream recovery,
// restore and the disposal advance an operation token (opens and restores
// also the generation); an asynchronous step goes on after a wait only
// while both are still the ones it started with. Engine commands keep their
// order on one serial chain. Engine events are dropped while they belong to
// another generation or, after a seek, to the stream before it.
//
// The player is a controller of parts, each in files of its own:
// - AudiobookPlaybackWatchdogs: the position, start, pause, end-of-media
//   and engine-error watchdogs, all on the injected PlayerClock;
// - AudiobookChapterRules: the skips in force, the chapter's end and the
//   segments, the global default rules;
// - AudiobookStreamSelector: the stream address of a chapter and whether
//   the server starts streams at a time offset;
// - AudiobookProgressKeeper: progress saves, the last save's time, and the
//   places restore, continue entries and bookmarks open;
// - AudiobookListeningMeter: listened time and its hand-off to the outbox
//   of the account that heard it;
// - PlaybackSequencer (engine command order, generation) and
//   RemoteOutputMirror (auto-push outputs), shared with the music player.
// Its own code is split by concern: audiobook_player.cpp (opening,
// transport, disposal), audiobook_player_events.cpp (engine events, seeks,
// failures, chapter end), audiobook_player_progress.cpp (progress, restore,
// listening, rules, volume and rate, remote outputs).
//
// Stream URLs carry the media token; they are handed to the engine only and
// never logged or shown (engine messages reach the state redacted).

#include "core/async/single_flight.h"
#include "features/audiobooks/application/audiobook_chapter_rules.h"
#include "features/audiobooks/application/audiobook_listening_meter.h"
#include "features/audiobooks/application/audiobook_listening_outbox.h"
#include "features/audiobooks/application/audiobook_playback_watchdogs.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/audiobooks/application/audiobook_progress_keeper.h"
#include "features/audiobooks/application/audiobook_stream_selector.h"
#include "features/player/application/playback_sequencer.h"
#include "features/player/application/player_clock.h"
#include "features/player/application/remote_output_mirror.h"
#include "features/player/data/audio_player_backend.h"

#include <QDateTime>
#include <QHash>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class AudiobookApi;
class PreferenceStore;

struct AudiobookPlayerDependencies {
    // The audiobook API of the current server and sign-in (may be null).
    std::function<std::shared_ptr<AudiobookApi>()> api;
    // Makes the engine; called once, when the player first needs it.
    std::function<std::shared_ptr<AudioPlayerBackend>()> createBackend;
    // Sets the playback speed of that engine.
    std::function<QCoro::Task<void>(std::shared_ptr<AudioPlayerBackend>, double)> setPlaybackRate;
    // The active server's base URL.
    std::function<QString()> readServerBaseUrl;
    // The headers the engine sends with a stream (relay cookie and the like).
    std::function<std::optional<PlayerHttpHeaders>(QUrl)> playerHttpHeaders;
    std::function<QCoro::Task<void>()> pauseMusicPlayer;
    std::function<QCoro::Task<void>(double)> saveAudiobookVolume;
    // The global default skip rules live here (may be null: none).
    std::shared_ptr<PreferenceStore> preferences;
    // The listening outboxes live here: a store written in the background,
    // so that an event added never waits for a file write (none: in
    // `preferences`).
    std::shared_ptr<PreferenceStore> listeningStore;
    // Whose listening is recorded now: none while signed out.
    std::function<std::optional<AudiobookOutboxOwner>()> outboxOwner;
    // Time of the watchdogs and of listened-time measuring; none: steady clock.
    std::shared_ptr<PlayerClock> clock;
    // Wall time of listening events and progress saves; none: the system clock.
    std::function<std::chrono::system_clock::time_point()> now;

    // Remote outputs: active means enabled with auto-push. Absent hooks:
    // never active.
    std::function<bool()> isXiaoAiAutoPushActive;
    std::function<bool()> isLocalOutputAutoPushActive;
    std::function<bool()> isAirPlayAutoPushActive;
    std::function<QCoro::Task<void>(Track)> autoPushXiaoAiTrack;
    std::function<QCoro::Task<void>(Track)> autoPushLocalOutputTrack;
    std::function<QCoro::Task<void>(Track)> autoPushAirPlayTrack;
    // A control word: play, pause, stop, next or previous.
    std::function<QCoro::Task<void>(QString)> controlXiaoAi;
    std::function<QCoro::Task<void>(QString)> controlLocalOutput;
    std::function<QCoro::Task<void>(QString)> controlAirPlay;
    std::function<QCoro::Task<void>(double)> seekLocalOutput;  // seconds
    std::function<QCoro::Task<void>(qint64)> seekAirPlay;      // ms
};

class AudiobookPlayer : public AudiobookPlayerController, public std::enable_shared_from_this<AudiobookPlayer> {
    Q_OBJECT
public:
    // The preference keys of the global default skip rules.
    static inline const QString defaultSkipRulesKey = QStringLiteral("moravine.audiobook.default_skip_rules");

    // Starts the reading of the global default rules and an outbox flush.
    static std::shared_ptr<AudiobookPlayer> create(AudiobookPlayerDependencies dependencies);
    ~AudiobookPlayer() override;

    const AudiobookPlaybackState &state() const override { return _state; }

    QCoro::Task<void> open(AudiobookDetail detail, int chapterIndex, std::optional<qint64> absolutePositionMs = std::nullopt,
                           bool autoplay = true) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> next() override;
    QCoro::Task<void> previous() override;
    QCoro::Task<void> seek(std::chrono::milliseconds position) override;
    QCoro::Task<void> seekBy(std::chrono::milliseconds delta) override;
    QCoro::Task<void> setVolume(double volume) override;
    QCoro::Task<void> setRate(double rate) override;
    QCoro::Task<void> updatePlaybackRules(qint64 introSkipMs, bool keepFirstIntro, qint64 outroSkipMs, bool saveAsDefault,
                                          QList<BookPlaybackSegment> segments) override;
    QCoro::Task<void> restoreLastProgress(bool force = false) override;
    QCoro::Task<AudiobookOpenTarget> resolveResumeTarget(AudiobookContinueItem item) override;
    QCoro::Task<AudiobookOpenTarget> resolveBookmarkTarget(AudiobookUserBookmark bookmark) override;
    QCoro::Task<void> refreshRemoteProgress() override;
    QCoro::Task<void> sendListening() override;
    QCoro::Task<void> detachSessionRuntime() override;
    void stopAfterCurrentChapter() override;
    void clearStopAfterCurrentChapter() override;
    QCoro::Task<void> replaySkippedIntro() override;
    void dismissSkippedNotice() override;
    std::optional<Track> currentTrack() const override;

    // A chapter position (clamped to the chapter, 250 ms short of its end).
    QCoro::Task<void> seekChapter(std::chrono::milliseconds chapterPosition);
    // Clamps to 0 .. 100, publishes and sets the engine (0 while a remote
    // output plays); syncVolume applies the published volume again.
    void applyVolume(double volume);
    void syncVolume();
    bool isExternalOutputActive() const;
    // Sends the listening outbox of the signed-in account.
    QCoro::Task<void> flushListeningOutbox();
    // Writes the last place and the time heard to the listening store at
    // once (the next start sends them should the server not take them
    // first), then saves progress once more, sends the outbox and ends the
    // engine without blocking.
    void dispose();

    // Whether the engine was made (it is made on first use).
    bool hasBackend() const { return _backend != nullptr; }
    std::shared_ptr<AudioPlayerBackend> backend() const { return _backend; }
    std::optional<int> stopAfterChapterIndex() const { return _stopAfterChapterIndex; }
    qint64 pendingListenedMs() const { return _listening.pendingMs(); }

private:
    explicit AudiobookPlayer(AudiobookPlayerDependencies dependencies);
    void start();
    AudiobookPlaybackWatchdogs::Hooks watchdogHooks();

    // Changes the state and publishes it (not once disposed).
    template <typename F>
    void update(F &&change) {
        if (_disposed) return;
        change(_state);
        refreshDerived();
        Q_EMIT stateChanged();
    }
    void refreshDerived();
    quint64 generation() const { return _sequencer.generation(); }
    bool isCurrent(quint64 generation, quint64 token) const;
    std::shared_ptr<AudiobookApi> api() const;
    std::shared_ptr<AudioPlayerBackend> ensureBackend();
    QCoro::Task<void> onChain(std::function<QCoro::Task<void>()> operation);

    // Streams.
    QCoro::Task<void> openStream(AudiobookStreamSelection selection, bool autoplay, quint64 generation, quint64 token,
                                 qint64 absolutePositionMs, bool isStrm);
    QCoro::Task<void> openStreamOnChain(AudiobookStreamSelection selection, bool autoplay, quint64 generation,
                                        quint64 token, qint64 absolutePositionMs, bool isStrm);
    QCoro::Task<void> changeChapter(int step);
    void failPlayback(const QString &message, bool keepPosition = false);
    QCoro::Task<void> runFailure(QString message, bool keepPosition);

    // Engine events.
    bool acceptsEvents() const;
    void onPosition(std::chrono::milliseconds position);
    void onDuration(std::chrono::milliseconds duration);
    void onPlaying(bool playing);
    void onBuffering(bool buffering);
    void onCompleted(bool completed);
    void onError(const QString &message);
    void onBuffer(std::chrono::milliseconds buffer);
    void onAudioBitrate(std::optional<double> bitsPerSecond);
    void onAudioCodec(std::optional<QString> codec);
    void onAudioSampleRate(std::optional<int> sampleRateHz);

    // A chapter's stream that failed before it played is asked again (at
    // once, then after 2 s); the third failure is told.
    void retryChapterOpen();
    QCoro::Task<void> reopenChapter(quint64 generation, quint64 token);

    // Watchdogs.
    QCoro::Task<void> recoverPausedStream();
    bool mayHaveEnded() const;
    void armEndOfMedia();
    void cancelGuards();

    // Chapter end and segments.
    void checkChapterBoundary(qint64 absoluteMs);
    void checkSegments(qint64 absoluteMs);
    void requestAutomaticAdvance();
    QCoro::Task<void> runAutomaticAdvance();

    // Progress and listening.
    QCoro::Task<void> persist();
    void saveProgressIfNeeded(qint64 absoluteMs);
    std::optional<AudiobookListeningPlace> listeningPlace() const;
    QCoro::Task<void> flushListening();
    // Shows the book at that place, paused, with no stream open: the next
    // play opens it there.
    void adoptPosition(const AudiobookDetail &detail, int index, qint64 absolutePositionMs);
    // The book at `position` of chapter `index` (which exists), not playing
    // and to be opened on play.
    void placeIdle(const AudiobookDetail &detail, int index, qint64 position,
                   const std::optional<AudiobookChapterSkips> &skips = std::nullopt);
    // The state of an engine standing at `positionMs` (shown and confirmed):
    // not playing, loading, buffering or seeking.
    static void standStill(AudiobookPlaybackState &s, qint64 positionMs);
    QCoro::Task<void> runRestore();
    // Sends the place a closing player left in the listening store.
    QCoro::Task<void> sendUnsentProgress();
    std::shared_ptr<PreferenceStore> listeningStore() const {
        return _deps.listeningStore ? _deps.listeningStore : _deps.preferences;
    }
    void reportPlaybackRulesFailure(const QString &bookId, const QString &error, qint64 introMs, bool keepFirstIntro,
                                    qint64 outroMs);

    // Remote outputs.
    void notifyTrackStarted();
    void pushCurrentTrackIfNew();

    AudiobookPlayerDependencies _deps;
    std::shared_ptr<PlayerClock> _clock;
    AudiobookPlaybackState _state;
    std::shared_ptr<AudioPlayerBackend> _backend;
    PlaybackSequencer _sequencer{QStringLiteral("audiobook-engine")};
    AudiobookChapterRules _rules;
    AudiobookStreamSelector _streams;
    AudiobookProgressKeeper _progress;
    AudiobookListeningMeter _listening;
    RemoteOutputMirror _outputs;
    std::shared_ptr<AudiobookPlaybackWatchdogs> _watchdogs;
    SingleFlight<void> _restore;

    quint64 _operationToken = 0;
    bool _disposed = false;
    bool _failing = false;
    bool _reopenOnPlay = false;
    QString _lastExternalTrackKey;

    // The stream that plays and how far it went.
    qint64 _streamOriginMs = 0;
    bool _streamTranscoded = false;
    bool _backendPlaying = false;
    qint64 _maxPositionMs = 0;
    bool _progressedPastStart = false;
    bool _advanceRequested = false;
    bool _advancing = false;
    std::optional<int> _stopAfterChapterIndex;
    // The chapter's stream played a moment since the chapter was opened.
    bool _streamStarted = false;
    int _openRetries = 0;
    std::shared_ptr<PlayerTimer> _retryTimer;
};

// "mp3", "aac", ... for an engine codec name; none when unknown.
std::optional<QString> normalizeAudiobookAudioFormat(const QString &codec);

}  // namespace moravine
