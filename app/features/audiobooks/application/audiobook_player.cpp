/*
 * Runs audiobook playback: open() turns a chapter into a stream for the audio engine, play() and
 * pause() change the listener's intent, and sign-out and disposal save the last place and stop the
 * engine. The sequencer's generation and the operation token mark the operation in force; opening
 * checks them again after its waits and gives up once a newer one has taken over. Opening,
 * resuming and pausing the engine go through the sequencer's chain so that they do not overlap.
 * The state is changed before the engine is asked, so it shows what is wanted and the engine's
 * reports follow.
 */
#include "features/audiobooks/application/audiobook_player.h"

#include "core/async/timeout.h"
#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/redaction.h"
#include "core/storage/preference_store.h"
#include "features/audiobooks/application/audiobook_player_internal.h"
#include "features/audiobooks/application/audiobook_unsent_progress.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "features/player/domain/audio_format.h"
#include "l10n/app_localizations.h"
#include "l10n/failure_text.h"

#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace moravine {

namespace audiobook_player_internal {

QString tx(const char *key, const QVariantMap &args) {
    return AppLocalizations::of().text(QString::fromLatin1(key), args);
}

QString withError(const char *key, const QString &error) { return tx(key, {{QStringLiteral("error"), error}}); }

// Called inside a catch block: the listener reads what went wrong in their
// own words; the system's message goes to the diagnostic log only.
QString failureText(const std::exception &error) {
    DiagLog::warn(QStringLiteral("audiobooks"), QStringLiteral("playback_step_failed"), {},
                  DiagError(redactSensitive(QString::fromUtf8(error.what()))));
    // Takes the exception from the running handler, not from `error`; outside a catch block there
    // would be none to describe.
    return FailureText::ofAny(std::current_exception());
}

// Starts a task nobody waits for. QCoro tasks run without being awaited, and an exception has to
// end here in the log, since no caller would see it. Both arguments are taken by value so they
// live in the coroutine's frame.
QCoro::Task<void> detach(QCoro::Task<void> task, QString action) {
    try {
        co_await std::move(task);
    } catch (...) {
        DiagLog::warn(kModule, action, {}, DiagError(std::current_exception()));
    }
}

// A finished task for the chain lambdas that leave early: they are plain functions returning a
// task, so they cannot co_return.
QCoro::Task<void> done() { co_return; }

}  // namespace audiobook_player_internal

using namespace audiobook_player_internal;

// Maps a codec name to the short name shown, ignoring case and outer blanks: "audio/mpeg" gives
// mp3 and "MP4A.40.2" gives aac. Blank, "unknown" and "none" give no value, so a caller can tell
// "not known" from a real name.
std::optional<QString> normalizeAudiobookAudioFormat(const QString &codec) {
    const QString c = codec.trimmed().toLower();
    if (c.isEmpty() || c == QLatin1String("unknown") || c == QLatin1String("none")) return std::nullopt;
    auto has = [&c](const char *part) { return c.contains(QLatin1String(part)); };
    auto is = [&c](const char *name) { return c == QLatin1String(name); };
    if (has("mpeg") || is("mp3")) return QStringLiteral("mp3");
    if (has("aac") || has("mp4a")) return QStringLiteral("aac");
    return otherAudioFormatName(c);
}

namespace {

RemoteOutputHooks outputHooks(const AudiobookPlayerDependencies &d) {
    RemoteOutputHooks h;
    h.isXiaoAiAutoPushActive = d.isXiaoAiAutoPushActive;
    h.autoPushXiaoAiTrack = d.autoPushXiaoAiTrack;
    // Wrapped only when it is set: a lambda around an empty function would pass for a working hook
    // and throw when called.
    if (d.controlXiaoAi)
        h.controlXiaoAi = [control = d.controlXiaoAi](XiaoAiControlAction action) {
            return control(xiaoAiControlActionWord(action));
        };
    h.isLocalOutputAutoPushActive = d.isLocalOutputAutoPushActive;
    h.autoPushLocalOutputTrack = d.autoPushLocalOutputTrack;
    h.controlLocalOutput = d.controlLocalOutput;
    h.seekLocalOutput = d.seekLocalOutput;
    h.isAirPlayAutoPushActive = d.isAirPlayAutoPushActive;
    h.autoPushAirPlayTrack = d.autoPushAirPlayTrack;
    h.controlAirPlay = d.controlAirPlay;
    h.seekAirPlay = d.seekAirPlay;
    return h;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction, state

AudiobookPlayer::AudiobookPlayer(AudiobookPlayerDependencies dependencies)
    : _deps(std::move(dependencies)),
      _clock(_deps.clock ? _deps.clock : std::make_shared<PlayerClock>()),
      _rules(_deps.preferences),
      _streams(AudiobookStreamSelector::Hooks{_deps.api, _deps.readServerBaseUrl}),
      _progress(_deps.now),
      _listening(AudiobookListeningMeter::Hooks{_deps.listeningStore ? _deps.listeningStore : _deps.preferences,
                                                _deps.outboxOwner, _clock, _deps.now}),
      _outputs(outputHooks(_deps)) {
    // The members above are built from _deps, so it has to stay declared before them in the class.
    refreshDerived();
}

AudiobookPlayer::~AudiobookPlayer() {
    // _watchdogs is still null if start() never ran.
    if (_watchdogs) _watchdogs->cancelAll();
    if (_backend) QObject::disconnect(_backend.get(), nullptr, this, nullptr);
}

// start() is kept out of the constructor because shared_from_this(), on which the player's
// coroutines rely, works only once a shared_ptr owns the player.
std::shared_ptr<AudiobookPlayer> AudiobookPlayer::create(AudiobookPlayerDependencies dependencies) {
    std::shared_ptr<AudiobookPlayer> player(new AudiobookPlayer(std::move(dependencies)));
    player->start();
    return player;
}

void AudiobookPlayer::start() {
    _watchdogs = AudiobookPlaybackWatchdogs::create(_clock, watchdogHooks());
    _rules.readGlobalDefault();
    // Sends listening time that an earlier run left in the store. It is not awaited, so a slow or
    // absent server does not delay the player.
    detach(flushListeningOutbox(), QStringLiteral("listening_outbox_flush_failed"));
}

// Fills the flat book and chapter fields from the detail and the chapter index. Without a book the
// texts are emptied and the count is 0, so nothing of a closed book stays on show.
void AudiobookPlayer::refreshDerived() {
    AudiobookPlaybackState &s = _state;
    const AudiobookChapter *chapter = s.chapter();
    if (s.detail) {
        s.bookId = s.detail->book.id;
        s.bookTitle = s.detail->book.title;
        s.author = s.detail->book.author;
        s.narrator = s.detail->book.narrator;
        s.chapterCount = int(s.detail->chapters.size());
    } else {
        s.bookId.clear();
        s.bookTitle.clear();
        s.author.clear();
        s.narrator.clear();
        s.chapterCount = 0;
    }
    s.chapterTitle = chapter ? chapter->title : QString();
    s.position = std::chrono::milliseconds(s.chapterPositionMs());
    s.duration = std::chrono::milliseconds(s.chapterDurationMs());
}

// False for good after disposal, so a coroutine that wakes up late changes nothing more. Take the
// two numbers before the first wait and ask again after each one.
bool AudiobookPlayer::isCurrent(quint64 generation, quint64 token) const {
    return !_disposed && _sequencer.isCurrent(generation) && token == _operationToken;
}

std::shared_ptr<AudiobookApi> AudiobookPlayer::api() const { return _deps.api ? _deps.api() : nullptr; }

// Creates the engine on first need and returns the same one from then on. The result is null when
// there is no factory, the factory yields nothing, or the player was disposed before an engine
// existed, so callers have to check it.
std::shared_ptr<AudioPlayerBackend> AudiobookPlayer::ensureBackend() {
    if (_backend || _disposed || !_deps.createBackend) return _backend;
    _backend = _deps.createBackend();
    if (!_backend) return nullptr;
    AudioPlayerBackend *b = _backend.get();
    connect(b, &AudioPlayerBackend::positionChanged, this, &AudiobookPlayer::onPosition);
    connect(b, &AudioPlayerBackend::durationChanged, this, &AudiobookPlayer::onDuration);
    connect(b, &AudioPlayerBackend::playingChanged, this, &AudiobookPlayer::onPlaying);
    connect(b, &AudioPlayerBackend::bufferingChanged, this, &AudiobookPlayer::onBuffering);
    connect(b, &AudioPlayerBackend::completedChanged, this, &AudiobookPlayer::onCompleted);
    connect(b, &AudioPlayerBackend::errorReported, this, &AudiobookPlayer::onError);
    connect(b, &AudioPlayerBackend::bufferChanged, this, &AudiobookPlayer::onBuffer);
    connect(b, &AudioPlayerBackend::audioBitrateChanged, this, &AudiobookPlayer::onAudioBitrate);
    connect(b, &AudioPlayerBackend::audioCodecChanged, this, &AudiobookPlayer::onAudioCodec);
    connect(b, &AudioPlayerBackend::audioSampleRateChanged, this, &AudiobookPlayer::onAudioSampleRate);
    // A book is one file after another with its own gaps: no gapless
    // joining, no loudness levelling.
    auto setup = _sequencer.run([backend = _backend]() -> QCoro::Task<void> {
        // The engine is handed to an inner coroutine as a parameter, which is copied into its
        // frame. A capture would live in the lambda object and could be gone when the coroutine
        // resumes.
        return [](std::shared_ptr<AudioPlayerBackend> b) -> QCoro::Task<void> {
            auto setGaplessPlayback = b->setGaplessPlayback(false);
            co_await std::move(setGaplessPlayback);
            auto setReplayGain = b->setReplayGain(QStringLiteral("no"));
            co_await std::move(setReplayGain);
        }(backend);
    });
    // Not awaited: openStreamOnChain() calls this from within the chain, and waiting there for a
    // later entry of the same chain would block it.
    detach(std::move(setup), QStringLiteral("audiobook_engine_setup"));
    return _backend;
}

QCoro::Task<void> AudiobookPlayer::onChain(std::function<QCoro::Task<void>()> operation) {
    return _sequencer.run(std::move(operation));
}

// ---------------------------------------------------------------------------
// Opening

QCoro::Task<void> AudiobookPlayer::open(AudiobookDetail detail, int chapterIndex, std::optional<qint64> absolutePositionMs,
                                        bool autoplay) {
    // Keeps the player alive across the waits below, even if its owner lets go meanwhile.
    const auto self = shared_from_this();
    // Leaves before the numbers are advanced, so a book without chapters does not disturb what is
    // playing.
    if (_disposed || detail.chapters.isEmpty()) co_return;
    // From here on an opening still under way fails its next isCurrent() check and stops without
    // touching the state.
    const quint64 generation = _sequencer.advance();
    const quint64 token = ++_operationToken;
    _reopenOnPlay = false;
    _watchdogs->cancelError();
    _streamStarted = false;
    _openRetries = 0;
    if (auto timer = std::exchange(_retryTimer, nullptr)) timer->cancel();

    // An index outside the book is pulled to the nearest chapter: in a book of 12, 15 becomes 11
    // and -1 becomes 0.
    const int index = std::clamp(chapterIndex, 0, int(detail.chapters.size()) - 1);
    const AudiobookChapter chapter = detail.chapters.at(index);
    const QString bookId = detail.book.id;
    const qint64 start = detail.mediaStartMsAt(index);
    // What was heard so far belongs to the chapter being left.
    if (_state.chapter() && (_state.bookId != bookId || _state.chapterIndex != index))
        detach(flushListening(), QStringLiteral("listening_flush_failed"));

    // The rules are asked for only when the book changes, so moving between chapters of one book
    // needs no request here.
    if (!_rules.holdsRulesOf(bookId)) {
        if (const auto client = api()) {
            try {
                auto fetch = client->playbackRules(bookId);
                std::optional<BookPlaybackRules> rules = co_await std::move(fetch);
                // Only disposal is checked: the rules are kept under their book id, so they remain
                // right for that book even if a newer open has begun.
                if (!self->_disposed) self->_rules.hold(bookId, std::move(rules));
            } catch (...) {
                // The rules held before stay held (and unused for this book).
            }
        }
        // The request may have taken a while; nothing of the state has been replaced yet, so an
        // outdated open can leave without a trace.
        if (!isCurrent(generation, token)) co_return;
    }

    const AudiobookChapterSkips skips = _rules.skipsFor(detail, index);
    qint64 startAt = start;
    std::optional<int> notice;
    // A position that was asked for wins, without intro skip or notice. Otherwise the intro is
    // added to the chapter start: 600000 with an intro of 12400 starts at 612400, and the notice
    // says 12 seconds.
    if (absolutePositionMs) {
        startAt = *absolutePositionMs;
    } else if (skips.introMs >= 1) {
        startAt = start + skips.introMs;
        notice = int(std::lround(double(skips.introMs) / 1000.0));
    }
    startAt = audiobookStartWithin(detail, index, startAt);

    _rules.resetSegmentSkip();
    // Has to come before guardPosition() below, whose new guard it would otherwise cancel.
    cancelGuards();
    _listening.restartStretch();
    _progress.placedAt(std::nullopt);
    _progressedPastStart = false;
    _advanceRequested = false;
    // The furthest position starts over at the new place; the reach of the chapter before would
    // distort the end-of-media check.
    _maxPositionMs = startAt;

    // The new chapter is shown before any stream exists, as loading, buffering and seeking.
    // isPlaying already holds the intent, which a pause during the opening can still take back.
    update([&](AudiobookPlaybackState &s) {
        s.detail = detail;
        s.chapterIndex = index;
        s.absolutePositionMs = startAt;
        s.actualPositionMs = startAt;
        s.mediaDurationMs = chapter.durationMs;
        s.bufferMs = 0;
        s.isPlaying = autoplay;
        s.isLoading = true;
        s.isBuffering = true;
        s.isSeeking = true;
        s.audioFormat = chapter.extension;
        s.sampleRateHz = chapter.sampleRateHz ? std::optional<int>(int(*chapter.sampleRateHz)) : std::nullopt;
        const auto bitrate = chapter.authoritativeBitrateKbps();
        s.bitrateKbps = bitrate ? std::optional<double>(double(*bitrate)) : std::nullopt;
        s.isTranscoding = false;
        s.generation = generation;
        s.error.reset();
        s.playbackRules = skips.bookRules;
        s.effectiveIntroSkipMs = skips.introMs;
        s.effectiveOutroSkipMs = skips.outroMs;
        s.skippedIntroSeconds = notice;
    });
    // Reports of the stream before this one are not the new chapter's.
    _watchdogs->guardPosition(startAt, token, autoplay);

    // Failures of the music pause, the stream selection and the engine all end in the one handler
    // below, which stays silent when a newer operation has taken over.
    try {
        if (_deps.pauseMusicPlayer) {
            auto pausing = _deps.pauseMusicPlayer();
            co_await std::move(pausing);
        }
        if (!isCurrent(generation, token)) co_return;
        auto resolving = _streams.select(chapter.trackId, startAt, chapter.isStrm());
        const AudiobookStreamSelection selection = co_await std::move(resolving);
        if (!isCurrent(generation, token)) co_return;
        auto opening = openStream(selection, autoplay, generation, token, startAt, chapter.isStrm());
        co_await std::move(opening);
    } catch (const std::exception &error) {
        if (isCurrent(generation, token)) failPlayback(withError("audiobookPages.openFailed", failureText(error)));
    }
}

QCoro::Task<void> AudiobookPlayer::openStream(AudiobookStreamSelection selection, bool autoplay, quint64 generation,
                                              quint64 token, qint64 absolutePositionMs, bool isStrm) {
    const auto self = shared_from_this();
    // Everything is captured by value, because the operation may wait its turn on the chain.
    // `self` keeps the player alive until then.
    auto opening = onChain([self, selection, autoplay, generation, token, absolutePositionMs, isStrm]() {
        return self->openStreamOnChain(selection, autoplay, generation, token, absolutePositionMs, isStrm);
    });
    co_await std::move(opening);
}

// Runs on the chain; the caller (openStream) holds the keep-alive.
QCoro::Task<void> AudiobookPlayer::openStreamOnChain(AudiobookStreamSelection selection, bool autoplay,
                                                     quint64 generation, quint64 token, qint64 absolutePositionMs,
                                                     bool isStrm) {
    const auto self = shared_from_this();
    // Time may have passed in the chain's queue, so an outdated opening has to leave before it
    // stops the engine under its successor.
    if (!isCurrent(generation, token)) co_return;
    const auto backend = ensureBackend();
    // Thrown, not returned, so that open() turns it into the error the listener sees.
    if (!backend) throw std::runtime_error("the audio engine is not available");
    {
        auto stopping = backend->stop();
        co_await std::move(stopping);
    }
    if (!isCurrent(generation, token)) co_return;
    // A pause during the open wins.
    const bool play = autoplay && _state.isPlaying;
    _streamOriginMs = selection.absolutePositionMs;
    const QUrlQuery query(selection.uri);
    // Whether the server converts the stream is read from the chosen address itself: with
    // "?transcode=mp3&bitrate=128" the stream counts as transcoded and its bitrate is derived from
    // "mp3" and "128".
    _streamTranscoded = query.hasQueryItem(QStringLiteral("transcode"));
    {
        // Set ahead of backend->open(), so the engine knows it while loading. Converted streams
        // and strm chapters are declared not seekable.
        auto seekable = backend->setStreamSeekable(!(_streamTranscoded || isStrm));
        co_await std::move(seekable);
    }
    if (!isCurrent(generation, token)) co_return;

    // The order matters: a converted stream has its target bitrate, not that of the file;
    // otherwise the chapter's own figure counts, and failing that the one already shown stays.
    std::optional<double> bitrate;
    if (_streamTranscoded) {
        bitrate = transcodeTargetBitrate(query.queryItemValue(QStringLiteral("transcode")),
                                         query.queryItemValue(QStringLiteral("bitrate")));
    } else if (const AudiobookChapter *chapter = _state.chapter(); chapter && chapter->authoritativeBitrateKbps()) {
        bitrate = double(*chapter->authoritativeBitrateKbps());
    } else {
        bitrate = _state.bitrateKbps;
    }
    const bool transcoded = _streamTranscoded;
    update([&](AudiobookPlaybackState &s) {
        s.isTranscoding = transcoded;
        // The chapter's sample rate describes the source file and need not hold for the converted
        // stream.
        if (transcoded) s.sampleRateHz.reset();
        if (bitrate) s.bitrateKbps = bitrate;
    });

    // Applied before the stream opens, so the first sound already has the chosen speed.
    if (_deps.setPlaybackRate) {
        auto rating = _deps.setPlaybackRate(backend, _state.rate);
        co_await std::move(rating);
        if (!isCurrent(generation, token)) co_return;
    }
    {
        // With an external output active the engine still runs, but silently; otherwise the book
        // would be heard twice.
        auto volume = backend->setVolume(isExternalOutputActive() ? 0.0 : _state.volume);
        co_await std::move(volume);
    }
    if (!isCurrent(generation, token)) co_return;
    {
        // Headers are set for each stream, empty ones included, so those of the stream before are
        // not sent along.
        PlayerHttpHeaders headers;
        if (_deps.playerHttpHeaders) headers = _deps.playerHttpHeaders(selection.uri).value_or(PlayerHttpHeaders());
        auto setting = backend->setHttpHeaders(std::move(headers));
        co_await std::move(setting);
    }
    if (!isCurrent(generation, token)) co_return;

    // Replaces the guard armed in open(): the 6 s start again now that the stream is about to
    // load, and `play` reflects a pause made since.
    _watchdogs->guardPosition(absolutePositionMs, token, play);
    {
        // An offset of zero is passed as no start position at all.
        const std::optional<AudioPlayerBackend::Duration> start =
            selection.startOffsetMs > 0 ? std::optional(AudioPlayerBackend::Duration(selection.startOffsetMs))
                                        : std::nullopt;
        // The sound server knows the stream by the chapter's (else the
        // book's) title, never by its address.
        const AudiobookChapter *chapter = _state.chapter();
        backend->setMediaTitle(chapter && !chapter->title.trimmed().isEmpty() ? chapter->title
                               : _state.detail                             ? _state.detail->book.title
                                                                           : QString());
        auto loading = backend->open(selection.uri, play, start);
        co_await std::move(loading);
    }
    if (!isCurrent(generation, token)) co_return;
    // play() is accepted again from here, as it returns early while isLoading is set. Buffering
    // and seeking stay set, since a loaded stream has not yet confirmed its position.
    update([](AudiobookPlaybackState &s) { s.isLoading = false; });
    if (play) {
        _watchdogs->armStart(generation, absolutePositionMs, token);
        if (isExternalOutputActive()) pushCurrentTrackIfNew();
    }
}

// ---------------------------------------------------------------------------
// Playing, pausing, chapters

QCoro::Task<void> AudiobookPlayer::play() {
    const auto self = shared_from_this();
    // During an opening a play request is ignored here, because the opening itself starts the
    // sound when that is wanted.
    if (_disposed || !_state.chapter() || _state.isLoading) co_return;
    // There is a place but no stream for it yet, so the chapter is opened instead of resumed.
    // Passing the stored position also keeps the intro skip from moving it.
    if (_reopenOnPlay) {
        _reopenOnPlay = false;
        auto opening = open(*_state.detail, _state.chapterIndex, _state.absolutePositionMs, true);
        co_await std::move(opening);
        co_return;
    }
    _watchdogs->cancelPauseConfirmation();
    _watchdogs->cancelError();
    update([](AudiobookPlaybackState &s) {
        s.isPlaying = true;
        s.error.reset();
    });
    const quint64 generation = this->generation();
    const quint64 token = _operationToken;
    if (_deps.pauseMusicPlayer) {
        // A music player that does not pause is logged and the book plays on, whereas open()
        // treats the same failure as its own.
        try {
            auto pausing = _deps.pauseMusicPlayer();
            co_await std::move(pausing);
        } catch (...) {
            DiagLog::warn(kModule, QStringLiteral("music_pause_failed"), {}, DiagError(std::current_exception()));
        }
    }
    if (isExternalOutputActive()) {
        if (_backend) detach(_backend->setVolume(0.0), QStringLiteral("volume_apply_failed"));
        const std::optional<Track> track = currentTrack();
        // Track id and chapter index form the key, "t7:3" for chapter index 3. If it equals the
        // last key, the device is only told to resume; otherwise the key is stored and the track
        // announced as started.
        const QString key = track ? track->id + QLatin1Char(':') + QString::number(_state.chapterIndex) : QString();
        if (!track || key == _lastExternalTrackKey) {
            _outputs.control(QStringLiteral("play"));
        } else {
            _lastExternalTrackKey = key;
            notifyTrackStarted();
        }
    }
    try {
        auto resuming = onChain([self, generation, token]() -> QCoro::Task<void> {
            // The play request may reach the engine late; if another operation took over while it
            // waited, the engine is left alone.
            if (!self->isCurrent(generation, token)) return done();
            const auto backend = self->ensureBackend();
            if (!backend) throw std::runtime_error("the audio engine is not available");
            return backend->play();
        });
        co_await std::move(resuming);
        // Armed only after the engine took the command, so time spent waiting on the chain does
        // not count towards the 10 s.
        if (isCurrent(generation, token)) _watchdogs->armStart(generation, _state.absolutePositionMs, token);
    } catch (const std::exception &error) {
        if (isCurrent(generation, token)) failPlayback(withError("audiobookPages.resumeFailed", failureText(error)));
    }
}

QCoro::Task<void> AudiobookPlayer::pause() {
    const auto self = shared_from_this();
    if (_disposed) co_return;
    // A paused stream stands still by intent, so the stall check must not judge it.
    _watchdogs->cancelStart();
    _watchdogs->cancelError();
    const quint64 generation = this->generation();
    const quint64 token = _operationToken;
    // Taken before the waits: the check armed below measures from here how far the engine ran on.
    const qint64 pausedAt = _state.actualPositionMs;
    update([](AudiobookPlaybackState &s) {
        s.isPlaying = false;
        s.isBuffering = false;
    });
    if (isExternalOutputActive()) _outputs.control(QStringLiteral("pause"));
    if (_backend) {
        try {
            auto pausing = onChain([self, generation, token]() -> QCoro::Task<void> {
                // The engine is not created here, since without one there is nothing to pause.
                if (!self->isCurrent(generation, token) || !self->_backend) return done();
                return self->_backend->pause();
            });
            co_await std::move(pausing);
        } catch (...) {
            DiagLog::warn(kModule, QStringLiteral("pause_failed"), {}, DiagError(std::current_exception()));
        }
    }
    if (_disposed) co_return;
    // Armed even when the engine's pause failed, which is how an engine that simply keeps running
    // gets noticed.
    _watchdogs->armPauseConfirmation(generation, token, pausedAt);
    auto saving = persist();
    co_await std::move(saving);
    auto flushing = flushListening();
    co_await std::move(flushing);
}

QCoro::Task<void> AudiobookPlayer::next() { return changeChapter(1); }
QCoro::Task<void> AudiobookPlayer::previous() { return changeChapter(-1); }

QCoro::Task<void> AudiobookPlayer::changeChapter(int step) {
    const auto self = shared_from_this();
    if (_disposed || !_state.detail) co_return;
    const int target = _state.chapterIndex + step;
    // Before the first and after the last chapter the call does nothing, and playback goes on as
    // it was.
    if (target < 0 || target >= _state.detail->chapters.size()) co_return;
    // Intent and detail are copied before the wait, so the chapter is opened as things stood when
    // the listener asked.
    const bool wasPlaying = _state.isPlaying;
    const AudiobookDetail detail = *_state.detail;
    // What was heard so far belongs to the chapter being left.
    detach(flushListening(), QStringLiteral("listening_flush_failed"));
    // The place is saved before open() overwrites it with the start of the new chapter.
    auto saving = persist();
    co_await std::move(saving);
    if (_disposed) co_return;
    // No position is given, so the chapter opens at its beginning, after the intro if one is to be
    // skipped.
    auto opening = open(detail, target, std::nullopt, wasPlaying);
    co_await std::move(opening);
}

// Remembers the chapter by its index, not just the wish to stop; without a chapter nothing is
// marked.
void AudiobookPlayer::stopAfterCurrentChapter() {
    if (_state.chapter()) _stopAfterChapterIndex = _state.chapterIndex;
}

void AudiobookPlayer::clearStopAfterCurrentChapter() { _stopAfterChapterIndex.reset(); }

// ---------------------------------------------------------------------------
// Sign-out and disposal

QCoro::Task<void> AudiobookPlayer::detachSessionRuntime() {
    const auto self = shared_from_this();
    if (_disposed) co_return;
    // What was heard belongs to the account still signed in.
    _listening.queue(listeningPlace());
    // Comes after the queueing above: what is still pending now must not be counted for the next
    // account.
    _listening.dropPending(QStringLiteral("session_detached"));
    _listening.restartStretch();
    // The state is cleared before the place is sent, so saving works from this copy.
    const AudiobookPlaybackState last = _state;
    if (isExternalOutputActive() && last.isPlaying) _outputs.control(QStringLiteral("stop"));
    // Both numbers move on before the first wait, so an opening under way cannot bring the old
    // book back after the clearing.
    _sequencer.advance();
    ++_operationToken;
    cancelGuards();
    _reopenOnPlay = false;
    _stopAfterChapterIndex.reset();
    _rules.forgetBook();
    _streams.forgetServer();
    _lastExternalTrackKey.clear();
    _progress.forget();
    _streamOriginMs = 0;
    _maxPositionMs = 0;
    _progressedPastStart = false;
    _advanceRequested = false;
    update([](AudiobookPlaybackState &s) {
        // Speed and volume outlast the session; everything else returns to its default.
        const double rate = s.rate;
        const double volume = s.volume;
        s = AudiobookPlaybackState();
        s.rate = rate;
        s.volume = volume;
    });
    // The state is already empty here, so pages do not wait for the server. The save and the
    // engine's stop each have their own limit, and a failure of the first does not prevent the
    // second.
    const auto client = api();
    if (const AudiobookChapter *chapter = last.chapter(); chapter && client) {
        try {
            auto saving = withTimeout(
                client->saveProgress(last.bookId, chapter->trackId, last.absolutePositionMs, last.mediaDurationMs),
                kStopLimit);
            co_await std::move(saving);
        } catch (...) {
            DiagLog::warn(kModule, QStringLiteral("progress_save_failed"), {}, DiagError(std::current_exception()));
        }
    }
    if (const auto backend = _backend) {
        try {
            auto stopping = withTimeout(onChain([backend]() { return backend->stop(); }), kStopLimit);
            co_await std::move(stopping);
        } catch (...) {
            DiagLog::warn(kModule, QStringLiteral("engine_stop_failed"), {}, DiagError(std::current_exception()));
        }
    }
}

void AudiobookPlayer::dispose() {
    // A second call does nothing, so the place is not stored and the engine not released twice.
    if (_disposed) return;
    const qint64 taken = _listening.take();
    // What the release needs of the state, taken before it is frozen.
    const AudiobookPlaybackState last = _state;
    if (isExternalOutputActive()) _outputs.control(QStringLiteral("stop"));
    // Closing the window ends the event loop without waiting for the
    // server: the last place and the time heard go to the local store now
    // (both small), and the next start sends what the release below could
    // not. A book brought back and never opened since has nothing new.
    const AudiobookChapter *lastChapter = last.chapter();
    // May be null; then nothing is kept locally and the place goes only to the server, through the
    // release below.
    const std::shared_ptr<PreferenceStore> store = listeningStore();
    std::optional<AudiobookProgressPoint> point;
    const std::optional<AudiobookOutboxOwner> owner = _deps.outboxOwner ? _deps.outboxOwner() : std::nullopt;
    if (lastChapter && owner && store && !_reopenOnPlay) {
        point = AudiobookProgressPoint{last.bookId, lastChapter->trackId, last.absolutePositionMs, last.mediaDurationMs};
        AudiobookUnsentProgress::keep(*store, *owner, *point);
    }
    // The time goes to the account it is pending for, which is asked for separately from `owner`
    // above.
    if (const std::optional<AudiobookOutboxOwner> listener = _listening.pendingOwner(); lastChapter && listener)
        _listening.queueFor(*listener, {last.bookId, lastChapter->trackId, last.chapterIndex}, taken);
    // Written out now, as the event loop may end before a later write gets its turn.
    if (store && !store->flush()) DiagLog::warn(kModule, QStringLiteral("closing_state_not_on_disk"), {});
    // Set only after the last state was copied and stored; from here isCurrent() is false and
    // play(), pause() and open() return at once.
    _disposed = true;
    _sequencer.close();
    ++_operationToken;
    cancelGuards();
    // The lambda captures nothing and gets all it needs as parameters, which live in the
    // coroutine's frame after dispose() returns. The chapter is looked up again in its own `last`,
    // since a pointer into the caller's copy would dangle.
    auto release = [](std::shared_ptr<AudiobookPlayer> self, AudiobookPlaybackState last,
                      std::optional<AudiobookOutboxOwner> owner,
                      std::optional<AudiobookProgressPoint> point) -> QCoro::Task<void> {
        const AudiobookChapter *chapter = last.chapter();
        const auto client = self->api();
        if (chapter && client) {
            // Without a stored point the last place is still sent.
            const AudiobookProgressPoint sent =
                point.value_or(AudiobookProgressPoint{last.bookId, chapter->trackId, last.absolutePositionMs,
                                                      last.mediaDurationMs});
            auto saving = self->_progress.saveTaken(client, sent);
            const bool taken = co_await std::move(saving);
            // The local copy is dropped only once the save reports success; otherwise it stays for
            // the next start. The store cannot be missing here, because `point` is set only when
            // there was one.
            if (taken && point && owner) AudiobookUnsentProgress::forget(*self->listeningStore(), *owner, *point);
        }
        // A failure here is swallowed so that the engine below is released in any case.
        try {
            auto flushing = self->flushListeningOutbox();
            co_await std::move(flushing);
        } catch (...) {
        }
        if (const auto backend = self->_backend) {
            // Disconnected first, so reports made while the engine shuts down no longer reach the
            // disposed player.
            QObject::disconnect(backend.get(), nullptr, self.get(), nullptr);
            try {
                // Called directly and not through the chain, which was closed above.
                auto ending = backend->dispose();
                co_await std::move(ending);
            } catch (...) {
            }
        }
    };
    detach(release(shared_from_this(), last, owner, point), QStringLiteral("player_release_failed"));
}

}  // namespace moravine
