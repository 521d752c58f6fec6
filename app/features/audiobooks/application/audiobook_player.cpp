#include "features/audiobooks/application/audiobook_player.h"

#include "core/async/timeout.h"
#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/redaction.h"
#include "core/network/media_access_token.h"
#include "core/storage/preference_store.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "features/audiobooks/domain/audiobook_json.h"
#include "features/player/domain/audio_format.h"
#include "l10n/app_localizations.h"
#include "library/domain/bitrate_rules.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace moravine {

namespace {

using namespace std::chrono_literals;

const QString kModule = QStringLiteral("audiobooks");

constexpr qint64 kEndMarginMs = 250;
constexpr qint64 kPositionMatchMs = 1000;
constexpr qint64 kPlayingLeadMs = 15000;
constexpr auto kPositionGuard = 6000ms;
constexpr auto kStartGuard = 10000ms;
constexpr qint64 kStartStillMs = 500;
constexpr auto kPauseConfirm = 1400ms;
constexpr qint64 kPauseDriftMs = 700;
constexpr auto kCompletionCheck = 700ms;
constexpr qint64 kCompletionGrowthMs = 250;
constexpr auto kErrorConfirmBusy = 10000ms;
constexpr auto kErrorConfirm = 1500ms;
constexpr auto kStopLimit = 2000ms;
constexpr qint64 kProgressBucketMs = 5000;
constexpr qint64 kNaturalStepMs = 12000;
constexpr qint64 kListeningFlushMs = 10000;
constexpr qint64 kSegmentHysteresisMs = 1500;

QString tx(const char *key, const QVariantMap &args = {}) {
    return AppLocalizations::of().text(QString::fromLatin1(key), args);
}

QString withError(const char *key, const QString &error) { return tx(key, {{QStringLiteral("error"), error}}); }

QString failureText(const std::exception &error) { return redactSensitive(QString::fromUtf8(error.what())); }


// Runs a task nobody waits for; its failure is logged, never thrown.
QCoro::Task<void> detach(QCoro::Task<void> task, QString action) {
    try {
        co_await std::move(task);
    } catch (...) {
        DiagLog::warn(kModule, action, {}, DiagError(std::current_exception()));
    }
}

// The latest position an open may start at; none when the chapter's end is
// unknown. Never below the chapter's media start.
std::optional<qint64> latestStartMs(const AudiobookDetail &detail, int index) {
    const qint64 start = detail.mediaStartMsAt(index);
    const qint64 end = detail.mediaEndMsAt(index);
    if (start < end) return std::max(start, end - kEndMarginMs);
    const AudiobookChapter *chapter = detail.chapterAt(index);
    if (chapter && chapter->durationMs >= 1) return std::max(start, chapter->durationMs - kEndMarginMs);
    return std::nullopt;
}

qint64 limitStart(const AudiobookDetail &detail, int index, qint64 position) {
    position = std::max(position, detail.mediaStartMsAt(index));
    if (const auto latest = latestStartMs(detail, index)) position = std::min(position, *latest);
    return position;
}

int chapterOfTrack(const AudiobookDetail &detail, const QString &trackId) {
    for (qsizetype i = 0; i < detail.chapters.size(); ++i)
        if (detail.chapters.at(i).trackId == trackId) return int(i);
    return -1;
}

QCoro::Task<void> done() { co_return; }

}  // namespace

std::optional<QString> normalizeAudiobookAudioFormat(const QString &codec) {
    const QString c = codec.trimmed().toLower();
    if (c.isEmpty() || c == QLatin1String("unknown") || c == QLatin1String("none")) return std::nullopt;
    auto has = [&c](const char *part) { return c.contains(QLatin1String(part)); };
    auto is = [&c](const char *name) { return c == QLatin1String(name); };
    if (has("mpeg") || is("mp3")) return QStringLiteral("mp3");
    if (has("aac") || has("mp4a")) return QStringLiteral("aac");
    if (has("opus")) return QStringLiteral("opus");
    if (has("flac")) return QStringLiteral("flac");
    if (has("vorbis") || is("ogg")) return QStringLiteral("ogg");
    if (is("wav") || has("pcm")) return QStringLiteral("wav");
    if (has("dsf")) return QStringLiteral("dsf");
    if (has("dff") || has("dsd")) return QStringLiteral("dff");
    if (has("wavpack") || is("wv")) return QStringLiteral("wv");
    if (is("caf")) return QStringLiteral("caf");
    if (is("aiff") || is("aif") || is("aifc")) return QStringLiteral("aiff");
    if (is("ape")) return QStringLiteral("ape");
    if (has("wma")) return QStringLiteral("wma");
    if (is("strm")) return QStringLiteral("strm");
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Construction, state

AudiobookPlayer::AudiobookPlayer(AudiobookPlayerDependencies dependencies)
    : _deps(std::move(dependencies)),
      _clock(_deps.clock ? _deps.clock : std::make_shared<PlayerClock>()) {
    refreshDerived();
}

AudiobookPlayer::~AudiobookPlayer() {
    cancelGuards();
    if (_backend) QObject::disconnect(_backend.get(), nullptr, this, nullptr);
}

std::shared_ptr<AudiobookPlayer> AudiobookPlayer::create(AudiobookPlayerDependencies dependencies) {
    std::shared_ptr<AudiobookPlayer> player(new AudiobookPlayer(std::move(dependencies)));
    player->start();
    return player;
}

void AudiobookPlayer::start() {
    readGlobalSkipRules();
    detach(flushListeningOutbox(), QStringLiteral("listening_outbox_flush_failed"));
}

template <typename F>
void AudiobookPlayer::update(F &&change) {
    if (_disposed) return;
    change(_state);
    refreshDerived();
    Q_EMIT stateChanged();
}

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

bool AudiobookPlayer::isCurrent(quint64 generation, quint64 token) const {
    return !_disposed && generation == _generation && token == _operationToken;
}

std::shared_ptr<AudiobookApi> AudiobookPlayer::api() const { return _deps.api ? _deps.api() : nullptr; }

std::chrono::system_clock::time_point AudiobookPlayer::systemNow() const {
    return _deps.now ? _deps.now() : std::chrono::system_clock::now();
}

QDateTime AudiobookPlayer::wallNow() const {
    const auto now = systemNow();
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count(), Qt::UTC);
}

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
    const auto backend = _backend;
    _chain.enqueue(QStringLiteral("audiobook_engine_setup"), [backend]() -> QCoro::Task<void> {
        return [](std::shared_ptr<AudioPlayerBackend> b) -> QCoro::Task<void> {
            auto setGaplessPlayback = b->setGaplessPlayback(false);
            co_await std::move(setGaplessPlayback);
            auto setReplayGain = b->setReplayGain(QStringLiteral("no"));
            co_await std::move(setReplayGain);

        }(backend);
    });
    return _backend;
}

QCoro::Task<void> AudiobookPlayer::onChain(std::function<QCoro::Task<void>()> operation) {
    return _chain.run<void>(std::move(operation));
}

std::optional<BookPlaybackRules> AudiobookPlayer::heldRulesFor(const QString &bookId) const {
    if (!_bookRules || _bookRules->bookId != bookId) return std::nullopt;
    return _bookRules->rules;
}

void AudiobookPlayer::readGlobalSkipRules() {
    _globalSkipRules.reset();
    if (!_deps.preferences) return;
    try {
        const std::optional<QString> text = _deps.preferences->getString(defaultSkipRulesKey);
        if (!text) return;
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
        if (!document.isObject()) return;
        _globalSkipRules = BookPlaybackRules::fromJson(document.object());
    } catch (...) {
        _globalSkipRules.reset();
    }
}

// ---------------------------------------------------------------------------
// Opening

QCoro::Task<void> AudiobookPlayer::open(AudiobookDetail detail, int chapterIndex, std::optional<qint64> absolutePositionMs,
                                        bool autoplay) {
    const auto self = shared_from_this();
    if (_disposed || detail.chapters.isEmpty()) co_return;
    const quint64 generation = ++_generation;
    const quint64 token = ++_operationToken;
    _reopenOnPlay = false;
    cancelBackendErrorCandidate();

    const int index = std::clamp(chapterIndex, 0, int(detail.chapters.size()) - 1);
    const AudiobookChapter chapter = detail.chapters.at(index);
    const QString bookId = detail.book.id;
    const qint64 start = detail.mediaStartMsAt(index);
    // What was heard so far belongs to the chapter being left.
    if (_state.chapter() && (_state.bookId != bookId || _state.chapterIndex != index))
        detach(flushListening(), QStringLiteral("listening_flush_failed"));

    if (!_bookRules || _bookRules->bookId != bookId) {
        if (const auto client = api()) {
            try {
                auto fetch = client->playbackRules(bookId);
                std::optional<BookPlaybackRules> rules = co_await std::move(fetch);
                if (!self->_disposed) self->_bookRules = HeldRules{bookId, std::move(rules)};
            } catch (...) {
                // The rules held before stay held (and unused for this book).
            }
        }
        if (!isCurrent(generation, token)) co_return;
    }

    const std::optional<BookPlaybackRules> held = heldRulesFor(bookId);
    const BookPlaybackRules rules = resolveAudiobookSkipRules(detail.book, _globalSkipRules, held);
    const qint64 chapterLength = detail.chapterDurationMsAt(index);
    const qint64 intro =
        calculateEffectiveSkipIntro(chapterLength, index, rules.introSkipMs, rules.keepFirstIntro, rules.outroSkipMs);
    const qint64 outro = calculateEffectiveSkipOutro(chapterLength, index, rules.introSkipMs, rules.outroSkipMs,
                                                     int(detail.chapters.size()));
    qint64 startAt = start;
    std::optional<int> notice;
    if (absolutePositionMs) {
        startAt = *absolutePositionMs;
    } else if (intro >= 1) {
        startAt = start + intro;
        notice = int(std::lround(double(intro) / 1000.0));
    }
    startAt = limitStart(detail, index, startAt);

    _lastSkipTargetMs.reset();
    cancelGuards();
    _lastNaturalTickAt.reset();
    _lastProgressBucket = -1;
    _progressedPastStart = false;
    _advanceRequested = false;
    _maxPositionMs = startAt;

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
        s.playbackRules = held;
        s.effectiveIntroSkipMs = intro;
        s.effectiveOutroSkipMs = outro;
        s.skippedIntroSeconds = notice;
    });
    // Reports of the stream before this one are not the new chapter's.
    guardPosition(startAt, token, autoplay);

    try {
        if (_deps.pauseMusicPlayer) {
            auto pausing = _deps.pauseMusicPlayer();
            co_await std::move(pausing);
        }
        if (!isCurrent(generation, token)) co_return;
        auto resolving = resolveStream(chapter.trackId, startAt, chapter.isStrm());
        const StreamSelection selection = co_await std::move(resolving);
        if (!isCurrent(generation, token)) co_return;
        auto opening = openStream(selection, autoplay, generation, token, startAt, chapter.isStrm());
        co_await std::move(opening);
    } catch (const std::exception &error) {
        if (isCurrent(generation, token)) failPlayback(withError("audiobookPages.openFailed", failureText(error)));
    }
}

QCoro::Task<AudiobookPlayer::StreamSelection> AudiobookPlayer::resolveStream(QString trackId, qint64 absolutePositionMs,
                                                                             bool isStrm) {
    const auto self = shared_from_this();
    QString base = _deps.readServerBaseUrl ? _deps.readServerBaseUrl() : QString();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    const QString nonce = QString::number(++_seekNonce);
    QUrl uri(base + QStringLiteral("/api/v1/tracks/") + QString::fromUtf8(QUrl::toPercentEncoding(trackId))
             + QStringLiteral("/stream"));
    if (isStrm && absolutePositionMs > 0) {
        auto asking = supportsSeekStream();
        const bool seekStream = co_await std::move(asking);
        if (seekStream) {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("seek_nonce"), nonce);
            query.addQueryItem(QStringLiteral("start_ms"), QString::number(absolutePositionMs));
            query.addQueryItem(QStringLiteral("transcode"), QStringLiteral("aac"));
            query.addQueryItem(QStringLiteral("bitrate"), QStringLiteral("128k"));
            query.addQueryItem(QStringLiteral("proxy"), QStringLiteral("1"));
            uri.setQuery(query);
            co_return StreamSelection{appendMediaAccessToken(uri), 0, absolutePositionMs};
        }
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("seek_nonce"), nonce);
    if (isStrm) query.addQueryItem(QStringLiteral("proxy"), QStringLiteral("1"));
    uri.setQuery(query);
    co_return StreamSelection{appendMediaAccessToken(uri), std::max<qint64>(0, absolutePositionMs), 0};
}

QCoro::Task<bool> AudiobookPlayer::supportsSeekStream() {
    const auto self = shared_from_this();
    const auto client = api();
    if (!client) co_return false;
    // The answer holds for the server that gave it: after a switch to
    // another server (the same API object may serve it) it is asked again.
    const QString server = _deps.readServerBaseUrl ? _deps.readServerBaseUrl() : QString();
    if (_seekStreamServer != server || _seekStreamApi.lock() != client) _seekStreamSupported = false;
    if (_seekStreamSupported) co_return true;
    try {
        auto asking = client->status();
        const AudiobookAvailability status = co_await std::move(asking);
        self->_seekStreamSupported = status.seekStream;
        self->_seekStreamApi = client;
        self->_seekStreamServer = server;
        co_return status.seekStream;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> AudiobookPlayer::openStream(StreamSelection selection, bool autoplay, quint64 generation,
                                              quint64 token, qint64 absolutePositionMs, bool isStrm) {
    const auto self = shared_from_this();
    auto opening = onChain([self, selection, autoplay, generation, token, absolutePositionMs, isStrm]() {
        return self->openStreamOnChain(selection, autoplay, generation, token, absolutePositionMs, isStrm);
    });
    co_await std::move(opening);
}

// Runs on the chain; the caller (openStream) holds the keep-alive.
QCoro::Task<void> AudiobookPlayer::openStreamOnChain(StreamSelection selection, bool autoplay, quint64 generation,
                                                     quint64 token, qint64 absolutePositionMs, bool isStrm) {
    const auto self = shared_from_this();
    if (!isCurrent(generation, token)) co_return;
    const auto backend = ensureBackend();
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
    _streamTranscoded = query.hasQueryItem(QStringLiteral("transcode"));
    {
        auto seekable = backend->setStreamSeekable(!(_streamTranscoded || isStrm));
        co_await std::move(seekable);
    }
    if (!isCurrent(generation, token)) co_return;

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
        if (transcoded) s.sampleRateHz.reset();
        if (bitrate) s.bitrateKbps = bitrate;
    });

    if (_deps.setPlaybackRate) {
        auto rating = _deps.setPlaybackRate(backend, _state.rate);
        co_await std::move(rating);
        if (!isCurrent(generation, token)) co_return;
    }
    {
        auto volume = backend->setVolume(isExternalOutputActive() ? 0.0 : _state.volume);
        co_await std::move(volume);
    }
    if (!isCurrent(generation, token)) co_return;
    {
        PlayerHttpHeaders headers;
        if (_deps.playerHttpHeaders) headers = _deps.playerHttpHeaders(selection.uri).value_or(PlayerHttpHeaders());
        auto setting = backend->setHttpHeaders(std::move(headers));
        co_await std::move(setting);
    }
    if (!isCurrent(generation, token)) co_return;

    guardPosition(absolutePositionMs, token, play);
    {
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
    update([](AudiobookPlaybackState &s) { s.isLoading = false; });
    if (play) {
        armPlaybackStartGuard(generation, absolutePositionMs, token);
        if (isExternalOutputActive()) pushCurrentTrackIfNew();
    }
}

void AudiobookPlayer::failPlayback(const QString &message, bool keepPosition) {
    if (_failing || _disposed) return;
    detach(runFailure(message, keepPosition), QStringLiteral("playback_failure_report_failed"));
}

QCoro::Task<void> AudiobookPlayer::runFailure(QString message, bool keepPosition) {
    const auto self = shared_from_this();
    if (_failing || _disposed) co_return;
    _failing = true;
    const quint64 token = ++_operationToken;
    const quint64 generation = _generation;
    const qint64 shown = keepPosition ? _state.absolutePositionMs : _state.actualPositionMs;
    cancelGuards();
    try {
        auto stopping = onChain([self, generation, token]() -> QCoro::Task<void> {
            if (!self->isCurrent(generation, token) || !self->_backend) return done();
            return self->_backend->stop();
        });
        auto limited = withTimeout(std::move(stopping), kStopLimit);
        co_await std::move(limited);
    } catch (...) {
        // The engine may be stuck; the failure is reported anyway.
    }
    if (!_disposed && token == _operationToken) {
        update([&](AudiobookPlaybackState &s) {
            s.absolutePositionMs = shown;
            s.actualPositionMs = shown;
            s.isPlaying = false;
            s.isLoading = false;
            s.isBuffering = false;
            s.isSeeking = false;
            s.error = message;
        });
        // The engine holds no stream now: the next play opens the chapter
        // again where it stopped.
        _reopenOnPlay = true;
    }
    _failing = false;
}

// ---------------------------------------------------------------------------
// Playing, pausing, chapters

QCoro::Task<void> AudiobookPlayer::play() {
    const auto self = shared_from_this();
    if (_disposed || !_state.chapter() || _state.isLoading) co_return;
    if (_reopenOnPlay) {
        _reopenOnPlay = false;
        auto opening = open(*_state.detail, _state.chapterIndex, _state.absolutePositionMs, true);
        co_await std::move(opening);
        co_return;
    }
    cancelTimer(_pauseConfirmTimer);
    cancelBackendErrorCandidate();
    update([](AudiobookPlaybackState &s) {
        s.isPlaying = true;
        s.error.reset();
    });
    const quint64 generation = _generation;
    const quint64 token = _operationToken;
    if (_deps.pauseMusicPlayer) {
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
        const QString key = track ? track->id + QLatin1Char(':') + QString::number(_state.chapterIndex) : QString();
        if (!track || key == _lastExternalTrackKey) {
            notifyControl(QStringLiteral("play"));
        } else {
            _lastExternalTrackKey = key;
            notifyTrackStarted();
        }
    }
    try {
        auto resuming = onChain([self, generation, token]() -> QCoro::Task<void> {
            if (!self->isCurrent(generation, token)) return done();
            const auto backend = self->ensureBackend();
            if (!backend) throw std::runtime_error("the audio engine is not available");
            return backend->play();
        });
        co_await std::move(resuming);
        if (isCurrent(generation, token)) armPlaybackStartGuard(generation, _state.absolutePositionMs, token);
    } catch (const std::exception &error) {
        if (isCurrent(generation, token)) failPlayback(withError("audiobookPages.resumeFailed", failureText(error)));
    }
}

QCoro::Task<void> AudiobookPlayer::pause() {
    const auto self = shared_from_this();
    if (_disposed) co_return;
    cancelTimer(_startGuardTimer);
    cancelBackendErrorCandidate();
    const quint64 generation = _generation;
    const quint64 token = _operationToken;
    const qint64 pausedAt = _state.actualPositionMs;
    update([](AudiobookPlaybackState &s) {
        s.isPlaying = false;
        s.isBuffering = false;
    });
    if (isExternalOutputActive()) notifyControl(QStringLiteral("pause"));
    if (_backend) {
        try {
            auto pausing = onChain([self, generation, token]() -> QCoro::Task<void> {
                if (!self->isCurrent(generation, token) || !self->_backend) return done();
                return self->_backend->pause();
            });
            co_await std::move(pausing);
        } catch (...) {
            DiagLog::warn(kModule, QStringLiteral("pause_failed"), {}, DiagError(std::current_exception()));
        }
    }
    if (_disposed) co_return;
    armPauseConfirmation(token, generation, pausedAt);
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
    if (target < 0 || target >= _state.detail->chapters.size()) co_return;
    const bool wasPlaying = _state.isPlaying;
    const AudiobookDetail detail = *_state.detail;
    // What was heard so far belongs to the chapter being left.
    detach(flushListening(), QStringLiteral("listening_flush_failed"));
    auto saving = persist();
    co_await std::move(saving);
    if (_disposed) co_return;
    auto opening = open(detail, target, std::nullopt, wasPlaying);
    co_await std::move(opening);
}

// ---------------------------------------------------------------------------
// Seeking

QCoro::Task<void> AudiobookPlayer::seek(std::chrono::milliseconds position) { return seekChapter(position); }

QCoro::Task<void> AudiobookPlayer::seekBy(std::chrono::milliseconds delta) {
    return seekChapter(std::chrono::milliseconds(_state.chapterPositionMs()) + delta);
}

QCoro::Task<void> AudiobookPlayer::seekChapter(std::chrono::milliseconds chapterPosition) {
    const auto self = shared_from_this();
    if (_disposed || !_state.chapter() || _state.isLoading) co_return;
    const quint64 generation = _generation;
    const bool wasPlaying = _state.isPlaying;
    const qint64 requested = chapterPosition.count();
    const qint64 start = _state.detail->mediaStartMsAt(_state.chapterIndex);
    const qint64 length = _state.chapterDurationMs();
    const qint64 target = length >= 1 ? start + std::clamp<qint64>(requested, 0, std::max<qint64>(0, length - kEndMarginMs))
                                      : start + std::max<qint64>(0, requested);
    if (_reopenOnPlay) {
        // Nothing is loaded (a restored book, a failed stream): the next
        // play opens the chapter at the new place.
        update([&](AudiobookPlaybackState &s) {
            s.absolutePositionMs = target;
            s.actualPositionMs = target;
            s.error.reset();
        });
        _maxPositionMs = target;
        auto saving = persist();
        co_await std::move(saving);
        co_return;
    }

    if (_deps.isLocalOutputAutoPushActive && _deps.isLocalOutputAutoPushActive() && _deps.seekLocalOutput)
        detach(_deps.seekLocalOutput(double(requested) / 1000.0), QStringLiteral("output_seek_failed"));
    if (_deps.isAirPlayAutoPushActive && _deps.isAirPlayAutoPushActive() && _deps.seekAirPlay)
        detach(_deps.seekAirPlay(requested), QStringLiteral("output_seek_failed"));

    const quint64 token = ++_operationToken;
    cancelBackendErrorCandidate();
    guardPosition(target, token, wasPlaying);
    const AudiobookChapter chapter = *_state.chapter();
    try {
        if (chapter.isStrm() || _streamTranscoded) {
            // The stream cannot seek: a new one starts at the target.
            update([&](AudiobookPlaybackState &s) {
                s.absolutePositionMs = target;
                s.actualPositionMs = target;
                s.isSeeking = true;
                s.isBuffering = true;
                s.error.reset();
            });
            auto resolving = resolveStream(chapter.trackId, target, chapter.isStrm());
            const StreamSelection selection = co_await std::move(resolving);
            if (!isCurrent(generation, token)) co_return;
            auto opening = openStream(selection, wasPlaying, generation, token, target, chapter.isStrm());
            co_await std::move(opening);
            if (!isCurrent(generation, token)) co_return;
        } else {
            update([&](AudiobookPlaybackState &s) {
                s.absolutePositionMs = target;
                s.actualPositionMs = target;
                s.isSeeking = true;
                s.error.reset();
            });
            auto seeking = onChain([self, generation, token, target]() -> QCoro::Task<void> {
                if (!self->isCurrent(generation, token) || !self->_backend) return done();
                return self->_backend->seek(AudioPlayerBackend::Duration(target));
            });
            co_await std::move(seeking);
            if (!isCurrent(generation, token)) co_return;
            update([&](AudiobookPlaybackState &s) {
                s.absolutePositionMs = target;
                s.actualPositionMs = target;
                s.isSeeking = false;
                s.isBuffering = false;
            });
        }
        auto saving = persist();
        co_await std::move(saving);
    } catch (const std::exception &error) {
        if (isCurrent(generation, token))
            failPlayback(withError("audiobookPages.seekFailed", failureText(error)), true);
    }
}

// ---------------------------------------------------------------------------
// Volume, rate, rules, marks

void AudiobookPlayer::applyVolume(double volume) {
    const double value = std::isfinite(volume) ? std::clamp(volume, 0.0, 100.0) : 100.0;
    update([value](AudiobookPlaybackState &s) { s.volume = value; });
    syncVolume();
}

void AudiobookPlayer::syncVolume() {
    if (!_backend || _disposed) return;
    detach(_backend->setVolume(isExternalOutputActive() ? 0.0 : _state.volume), QStringLiteral("volume_apply_failed"));
}

QCoro::Task<void> AudiobookPlayer::setVolume(double volume) {
    const auto self = shared_from_this();
    applyVolume(volume);
    if (_deps.saveAudiobookVolume) {
        auto saving = _deps.saveAudiobookVolume(_state.volume);
        co_await std::move(saving);
    }
}

QCoro::Task<void> AudiobookPlayer::setRate(double rate) {
    const auto self = shared_from_this();
    const double value = std::isfinite(rate) ? std::clamp(rate, 0.5, 3.0) : 1.0;
    update([value](AudiobookPlaybackState &s) { s.rate = value; });
    // Without an engine yet the rate is applied when a stream opens.
    if (_backend && _deps.setPlaybackRate) {
        auto setting = _deps.setPlaybackRate(_backend, value);
        co_await std::move(setting);
    }
}

QCoro::Task<void> AudiobookPlayer::updatePlaybackRules(qint64 introSkipMs, bool keepFirstIntro, qint64 outroSkipMs,
                                                       bool saveAsDefault, QList<BookPlaybackSegment> segments) {
    const auto self = shared_from_this();
    if (_disposed || !_state.detail) co_return;
    const AudiobookDetail detail = *_state.detail;
    const QString bookId = detail.book.id;
    const auto client = api();
    if (!client) co_return;
    try {
        auto saving = client->updatePlaybackRules(bookId, introSkipMs, outroSkipMs, keepFirstIntro, segments);
        const BookPlaybackRules stored = co_await std::move(saving);
        if (stored.introSkipMs != introSkipMs || stored.outroSkipMs != outroSkipMs) {
            reportPlaybackRulesFailure(bookId,
                                       QStringLiteral("saved rules do not match the request (sent %1/%2, got %3/%4)")
                                           .arg(introSkipMs)
                                           .arg(outroSkipMs)
                                           .arg(stored.introSkipMs)
                                           .arg(stored.outroSkipMs),
                                       introSkipMs, keepFirstIntro, outroSkipMs);
            co_return;
        }
        if (saveAsDefault) {
            _globalSkipRules = stored;
            detach(saveGlobalSkipRules(stored), QStringLiteral("default_skip_rules_save_failed"));
        }
        if (_disposed) co_return;
        // Another book was loaded meanwhile: these rules are not the ones
        // of the book that plays now.
        if (!_state.detail || _state.detail->book.id != bookId) co_return;
        _bookRules = HeldRules{bookId, stored};
        const int index = _state.chapterIndex;
        const BookPlaybackRules rules = resolveAudiobookSkipRules(detail.book, _globalSkipRules, stored);
        const qint64 length = detail.chapterDurationMsAt(index);
        const qint64 intro =
            calculateEffectiveSkipIntro(length, index, rules.introSkipMs, rules.keepFirstIntro, rules.outroSkipMs);
        const qint64 outro = calculateEffectiveSkipOutro(length, index, rules.introSkipMs, rules.outroSkipMs,
                                                         int(detail.chapters.size()));
        update([&](AudiobookPlaybackState &s) {
            s.playbackRules = stored;
            s.effectiveIntroSkipMs = intro;
            s.effectiveOutroSkipMs = outro;
        });
    } catch (const std::exception &error) {
        reportPlaybackRulesFailure(bookId, failureText(error), introSkipMs, keepFirstIntro, outroSkipMs);
    } catch (...) {
        reportPlaybackRulesFailure(bookId, QStringLiteral("unknown failure"), introSkipMs, keepFirstIntro, outroSkipMs);
    }
}

void AudiobookPlayer::reportPlaybackRulesFailure(const QString &bookId, const QString &error, qint64 introMs,
                                                 bool keepFirstIntro, qint64 outroMs) {
    DiagLog::error(kModule, QStringLiteral("playback_rules_save_failed"),
                   {{QStringLiteral("book_id"), bookId},
                    {QStringLiteral("intro_skip_ms"), introMs},
                    {QStringLiteral("outro_skip_ms"), outroMs},
                    {QStringLiteral("keep_first_intro"), keepFirstIntro}},
                   DiagError(error));
    update([](AudiobookPlaybackState &s) { s.error = tx("audiobookPages.rulesSaveFailed"); });
}

QCoro::Task<void> AudiobookPlayer::saveGlobalSkipRules(BookPlaybackRules rules) {
    const auto store = _deps.preferences;
    if (!store) co_return;
    try {
        const QByteArray json = OrderedJsonWriter()
                                    .add(QStringLiteral("introSeconds"), std::max<qint64>(0, rules.introSkipMs / 1000))
                                    .add(QStringLiteral("outroSeconds"), std::max<qint64>(0, rules.outroSkipMs / 1000))
                                    .add(QStringLiteral("keepFirstIntro"), rules.keepFirstIntro)
                                    .add(QStringLiteral("intro_skip_ms"), rules.introSkipMs)
                                    .add(QStringLiteral("outro_skip_ms"), rules.outroSkipMs)
                                    .add(QStringLiteral("keep_first_intro"), rules.keepFirstIntro)
                                    .bytes();
        store->set(defaultSkipRulesKey, QString::fromUtf8(json));
    } catch (...) {
        // The default stays in memory; the next save tries again.
    }
    co_return;
}

void AudiobookPlayer::stopAfterCurrentChapter() {
    if (_state.chapter()) _stopAfterChapterIndex = _state.chapterIndex;
}

void AudiobookPlayer::clearStopAfterCurrentChapter() { _stopAfterChapterIndex.reset(); }

void AudiobookPlayer::dismissSkippedNotice() {
    update([](AudiobookPlaybackState &s) { s.skippedIntroSeconds.reset(); });
}

QCoro::Task<void> AudiobookPlayer::replaySkippedIntro() {
    const auto self = shared_from_this();
    if (!_state.detail) co_return;
    dismissSkippedNotice();
    auto seeking = seekChapter(std::chrono::milliseconds(0));
    co_await std::move(seeking);
}

// ---------------------------------------------------------------------------
// Remote outputs

std::optional<Track> AudiobookPlayer::currentTrack() const {
    const AudiobookChapter *chapter = _state.chapter();
    if (!chapter) return std::nullopt;
    const Audiobook &book = _state.detail->book;
    Track track(chapter->trackId, chapter->title);
    track.artist = !book.author.isEmpty()     ? book.author
                   : !book.narrator.isEmpty() ? book.narrator
                                              : tx("audiobookPages.audiobook");
    track.album = book.title;
    qint64 lengthMs = chapter->durationMs;
    if (chapter->endMs > chapter->startMs)
        lengthMs = chapter->endMs - chapter->startMs;
    else if (chapter->durationMs > chapter->startMs)
        lengthMs = chapter->durationMs - chapter->startMs;
    track.durationSeconds = int(lengthMs / 1000);
    if (!book.coverSource.isEmpty()) track.artworkUrl = book.coverSource;
    return track;
}

bool AudiobookPlayer::isExternalOutputActive() const {
    return (_deps.isXiaoAiAutoPushActive && _deps.isXiaoAiAutoPushActive())
           || (_deps.isLocalOutputAutoPushActive && _deps.isLocalOutputAutoPushActive())
           || (_deps.isAirPlayAutoPushActive && _deps.isAirPlayAutoPushActive());
}

void AudiobookPlayer::notifyTrackStarted() {
    const std::optional<Track> track = currentTrack();
    if (!track) return;
    auto push = [&](const std::function<bool()> &active, const std::function<QCoro::Task<void>(Track)> &hook) {
        if (active && active() && hook) detach(hook(*track), QStringLiteral("output_push_failed"));
    };
    push(_deps.isXiaoAiAutoPushActive, _deps.autoPushXiaoAiTrack);
    push(_deps.isLocalOutputAutoPushActive, _deps.autoPushLocalOutputTrack);
    push(_deps.isAirPlayAutoPushActive, _deps.autoPushAirPlayTrack);
}

void AudiobookPlayer::notifyControl(const QString &word) {
    auto send = [&](const std::function<bool()> &active, const std::function<QCoro::Task<void>(QString)> &hook) {
        if (active && active() && hook) detach(hook(word), QStringLiteral("output_control_failed"));
    };
    send(_deps.isXiaoAiAutoPushActive, _deps.controlXiaoAi);
    send(_deps.isLocalOutputAutoPushActive, _deps.controlLocalOutput);
    send(_deps.isAirPlayAutoPushActive, _deps.controlAirPlay);
}

void AudiobookPlayer::pushCurrentTrackIfNew() {
    const std::optional<Track> track = currentTrack();
    if (!track) return;
    const QString key = track->id + QLatin1Char(':') + QString::number(_state.chapterIndex);
    if (key == _lastExternalTrackKey) return;
    _lastExternalTrackKey = key;
    notifyTrackStarted();
}

// ---------------------------------------------------------------------------
// Engine events

bool AudiobookPlayer::acceptsEvents() const {
    return !_disposed && !_failing && _state.generation == _generation;
}

void AudiobookPlayer::onPosition(std::chrono::milliseconds position) {
    if (!acceptsEvents()) return;
    const qint64 a = _streamOriginMs + position.count();
    if (_positionGuardTargetMs) {
        if (_positionGuardToken != _operationToken) return;
        const qint64 target = *_positionGuardTargetMs;
        const bool near = std::llabs(a - target) <= kPositionMatchMs;
        const bool ahead = _positionGuardExpectsPlaying && a > target && a <= target + kPlayingLeadMs;
        // Otherwise the report belongs to the stream before the seek.
        if (!near && !ahead) return;
        cancelTimer(_positionGuardTimer);
        _positionGuardTargetMs.reset();
        _positionGuardToken.reset();
        update([](AudiobookPlaybackState &s) { s.isSeeking = false; });
    }
    ++_positionTick;
    if (_errorCandidate && _errorCandidate->tick < _positionTick) cancelBackendErrorCandidate();
    const qint64 previous = _state.actualPositionMs;
    const bool forward = a > previous;
    if (forward) cancelTimer(_completionTimer);
    update([a](AudiobookPlaybackState &s) {
        s.absolutePositionMs = a;
        s.actualPositionMs = a;
        s.isLoading = false;
        s.isBuffering = false;
    });
    _maxPositionMs = std::max(_maxPositionMs, a);
    if (_state.detail && _state.detail->mediaStartMsAt(_state.chapterIndex) + 500 < _maxPositionMs)
        _progressedPastStart = true;
    if (forward) cancelTimer(_startGuardTimer);
    recordNaturalPlayback(previous, a);
    saveProgressIfNeeded(a);
    checkChapterBoundary(a);
    checkSegments(a);
    if (_state.isPlaying && !_backendPlaying) armCompletionCandidate();
}

void AudiobookPlayer::onDuration(std::chrono::milliseconds duration) {
    if (_disposed || _state.generation != _generation || duration.count() <= 0) return;
    const qint64 d = _streamOriginMs > 0 ? _streamOriginMs + duration.count() : duration.count();
    // A time-shifted stream never replaces a known length.
    if (_state.mediaDurationMs < 1 || _streamOriginMs < 1)
        update([d](AudiobookPlaybackState &s) { s.mediaDurationMs = d; });
}

void AudiobookPlayer::onPlaying(bool playing) {
    if (!acceptsEvents()) return;
    _backendPlaying = playing;
    if (playing) {
        cancelTimer(_completionTimer);
    } else if (!_state.isPlaying) {
        _lastNaturalTickAt.reset();
    } else {
        armCompletionCandidate();
    }
}

void AudiobookPlayer::onBuffering(bool buffering) {
    if (!acceptsEvents()) return;
    update([buffering](AudiobookPlaybackState &s) { s.isBuffering = buffering; });
    if (buffering)
        cancelTimer(_completionTimer);
    else if (_state.isPlaying && !_backendPlaying)
        armCompletionCandidate();
}

void AudiobookPlayer::onCompleted(bool completed) {
    if (!acceptsEvents() || !completed) return;
    if (_state.isPlaying && !_state.isLoading && !_state.isSeeking && !_advanceRequested && !_advancing
        && _progressedPastStart && _state.chapter())
        requestAutomaticAdvance();
}

void AudiobookPlayer::onError(const QString &message) {
    if (!acceptsEvents()) return;
    cancelBackendErrorCandidate();
    const QString text = message.trimmed().isEmpty() ? tx("audiobookPages.playbackFailed") : redactSensitive(message);
    _errorCandidate = ErrorCandidate{_generation, _operationToken, _positionTick, text};
    const auto busy = _state.isLoading || _state.isSeeking || _state.isBuffering;
    const std::weak_ptr<AudiobookPlayer> weak = weak_from_this();
    const ErrorCandidate candidate = *_errorCandidate;
    _errorConfirmTimer = _clock->startTimer(busy ? kErrorConfirmBusy : kErrorConfirm, [weak, candidate]() {
        const auto self = weak.lock();
        if (!self || !self->_errorCandidate) return;
        const ErrorCandidate &pending = *self->_errorCandidate;
        const bool same = pending.generation == candidate.generation && pending.token == candidate.token
                          && pending.tick == candidate.tick && pending.message == candidate.message;
        if (!same) return;
        self->_errorCandidate.reset();
        self->_errorConfirmTimer.reset();
        if (candidate.generation != self->_generation || candidate.token != self->_operationToken
            || self->_positionTick > candidate.tick)
            return;
        self->failPlayback(candidate.message, true);
    });
}

void AudiobookPlayer::onBuffer(std::chrono::milliseconds buffer) {
    if (_disposed || _state.generation != _generation) return;
    const qint64 length = _state.chapterDurationMs();
    const qint64 value = length < 1 ? 0 : std::clamp<qint64>(buffer.count(), 0, length);
    if (value != _state.bufferMs) update([value](AudiobookPlaybackState &s) { s.bufferMs = value; });
}

void AudiobookPlayer::onAudioBitrate(std::optional<double> bitsPerSecond) {
    if (_disposed || _state.isTranscoding) return;
    const AudiobookChapter *chapter = _state.chapter();
    if (chapter && chapter->authoritativeBitrateKbps()) return;
    const std::optional<double> kbps =
        sanitizeInstantBitrate(bitsPerSecond, chapter ? chapter->extension : std::nullopt, _state.audioFormat);
    if (kbps) update([kbps](AudiobookPlaybackState &s) { s.bitrateKbps = kbps; });
}

void AudiobookPlayer::onAudioCodec(std::optional<QString> codec) {
    if (_disposed || !codec || codec->trimmed().isEmpty()) return;
    if (const auto format = normalizeAudiobookAudioFormat(*codec))
        update([format](AudiobookPlaybackState &s) { s.audioFormat = format; });
}

void AudiobookPlayer::onAudioSampleRate(std::optional<int> sampleRateHz) {
    if (_disposed || !_state.isTranscoding || !sampleRateHz || *sampleRateHz <= 0) return;
    update([sampleRateHz](AudiobookPlaybackState &s) { s.sampleRateHz = sampleRateHz; });
}

// ---------------------------------------------------------------------------
// Guards

void AudiobookPlayer::cancelTimer(std::shared_ptr<PlayerTimer> &timer) {
    if (timer) timer->cancel();
    timer.reset();
}

void AudiobookPlayer::guardPosition(qint64 targetMs, quint64 token, bool expectsPlaying) {
    cancelTimer(_positionGuardTimer);
    _positionGuardTargetMs = targetMs;
    _positionGuardToken = token;
    _positionGuardExpectsPlaying = expectsPlaying;
    const std::weak_ptr<AudiobookPlayer> weak = weak_from_this();
    _positionGuardTimer = _clock->startTimer(kPositionGuard, [weak, targetMs, token]() {
        const auto self = weak.lock();
        if (!self || self->_disposed || token != self->_operationToken) return;
        if (self->_positionGuardTargetMs != targetMs || self->_positionGuardToken != token) return;
        self->_positionGuardTargetMs.reset();
        self->_positionGuardToken.reset();
        self->_positionGuardTimer.reset();
        self->update([](AudiobookPlaybackState &s) {
            s.isSeeking = false;
            s.error = tx("audiobookPages.positionTimeout");
        });
    });
}

void AudiobookPlayer::armPlaybackStartGuard(quint64 generation, qint64 originMs, quint64 token) {
    cancelTimer(_startGuardTimer);
    const std::weak_ptr<AudiobookPlayer> weak = weak_from_this();
    _startGuardTimer = _clock->startTimer(kStartGuard, [weak, generation, originMs, token]() {
        const auto self = weak.lock();
        if (!self || !self->isCurrent(generation, token) || !self->_state.isPlaying) return;
        self->_startGuardTimer.reset();
        if (std::llabs(self->_state.actualPositionMs - originMs) <= kStartStillMs)
            self->failPlayback(tx("audiobookPages.startFailed"));
    });
}

void AudiobookPlayer::armPauseConfirmation(quint64 token, quint64 generation, qint64 pausedAtMs) {
    cancelTimer(_pauseConfirmTimer);
    const std::weak_ptr<AudiobookPlayer> weak = weak_from_this();
    _pauseConfirmTimer = _clock->startTimer(kPauseConfirm, [weak, token, generation, pausedAtMs]() {
        const auto self = weak.lock();
        if (!self || self->_state.isPlaying || !self->isCurrent(generation, token)) return;
        self->_pauseConfirmTimer.reset();
        // The engine kept playing after the pause.
        if (self->_state.actualPositionMs > pausedAtMs + kPauseDriftMs)
            detach(self->recoverPausedStream(token), QStringLiteral("pause_recovery_failed"));
    });
}

QCoro::Task<void> AudiobookPlayer::recoverPausedStream(quint64) {
    const auto self = shared_from_this();
    const AudiobookChapter *current = _state.chapter();
    if (_disposed || !current) co_return;
    const AudiobookChapter chapter = *current;
    const quint64 token = ++_operationToken;
    const quint64 generation = _generation;
    const qint64 at = _state.actualPositionMs;
    update([](AudiobookPlaybackState &s) {
        s.isPlaying = false;
        s.isLoading = true;
        s.isBuffering = true;
        s.isSeeking = true;
    });
    try {
        auto resolving = resolveStream(chapter.trackId, at, chapter.isStrm());
        const StreamSelection selection = co_await std::move(resolving);
        if (!isCurrent(generation, token) || _state.isPlaying) co_return;
        auto opening = openStream(selection, false, generation, token, at, chapter.isStrm());
        co_await std::move(opening);
    } catch (const std::exception &error) {
        if (isCurrent(generation, token))
            failPlayback(withError("audiobookPages.pauseFailed", failureText(error)), true);
    }
}

bool AudiobookPlayer::completionConditionsHold() const {
    return _state.isPlaying && !_backendPlaying && _progressedPastStart && !_advanceRequested && !_advancing
           && !_state.isLoading && !_state.isSeeking && !_state.isBuffering && _state.chapter();
}

void AudiobookPlayer::armCompletionCandidate() {
    if (!completionConditionsHold()) return;
    cancelTimer(_completionTimer);
    const quint64 generation = _generation;
    const quint64 token = _operationToken;
    const qint64 reached = _maxPositionMs;
    const std::weak_ptr<AudiobookPlayer> weak = weak_from_this();
    _completionTimer = _clock->startTimer(kCompletionCheck, [weak, generation, token, reached]() {
        const auto self = weak.lock();
        if (!self || !self->isCurrent(generation, token)) return;
        self->_completionTimer.reset();
        if (self->completionConditionsHold() && self->_maxPositionMs <= reached + kCompletionGrowthMs)
            self->requestAutomaticAdvance();
    });
}

void AudiobookPlayer::cancelBackendErrorCandidate() {
    _errorCandidate.reset();
    cancelTimer(_errorConfirmTimer);
}

void AudiobookPlayer::cancelGuards() {
    cancelTimer(_positionGuardTimer);
    _positionGuardTargetMs.reset();
    _positionGuardToken.reset();
    _positionGuardExpectsPlaying = false;
    cancelTimer(_startGuardTimer);
    cancelTimer(_pauseConfirmTimer);
    cancelTimer(_completionTimer);
    cancelBackendErrorCandidate();
}

// ---------------------------------------------------------------------------
// Chapter end, automatic advance, segments

void AudiobookPlayer::checkChapterBoundary(qint64 absoluteMs) {
    if (!_state.chapter()) return;
    const AudiobookDetail &detail = *_state.detail;
    const int index = _state.chapterIndex;
    const qint64 start = detail.mediaStartMsAt(index);
    qint64 end = detail.mediaEndMsAt(index);
    if (start >= end) end = _state.mediaDurationMs > start ? _state.mediaDurationMs : 0;
    if (_advanceRequested || _advancing || _state.isSeeking || !_state.isPlaying || !_progressedPastStart
        || start >= end)
        return;
    if (_state.effectiveOutroSkipMs > 0) end = std::max(start, end - _state.effectiveOutroSkipMs);
    if (absoluteMs + 50 >= end) requestAutomaticAdvance();
}

void AudiobookPlayer::checkSegments(qint64 absoluteMs) {
    if (!_state.chapter() || !_state.isPlaying || _state.isSeeking) return;
    const auto held = heldRulesFor(_state.bookId);
    if (!held || held->segments.isEmpty()) return;
    const qint64 c = absoluteMs - _state.detail->mediaStartMsAt(_state.chapterIndex);
    if (c < 0) return;
    if (_lastSkipTargetMs) {
        if (std::llabs(c - *_lastSkipTargetMs) <= kSegmentHysteresisMs) return;
        _lastSkipTargetMs.reset();
    }
    const auto segment = findAudiobookSkipSegment(_state.chapterIndex, c, held->segments);
    if (!segment) return;
    const qint64 length = _state.chapterDurationMs();
    // A segment that runs to the chapter's end is the outro's business.
    if (length >= 1 && segment->endMs >= length - kEndMarginMs) return;
    _lastSkipTargetMs = segment->endMs;
    detach(seekChapter(std::chrono::milliseconds(segment->endMs)), QStringLiteral("segment_skip_failed"));
}

void AudiobookPlayer::requestAutomaticAdvance() {
    if (_advanceRequested || _advancing) return;
    cancelTimer(_completionTimer);
    _advanceRequested = true;
    _advancing = true;
    detach(runAutomaticAdvance(), QStringLiteral("chapter_advance_failed"));
}

QCoro::Task<void> AudiobookPlayer::runAutomaticAdvance() {
    const auto self = shared_from_this();
    struct ClearAdvancing {
        AudiobookPlayer *player;
        ~ClearAdvancing() { player->_advancing = false; }
    } clear{this};
    if (!_state.chapter()) co_return;
    // Progress and listening of the chapter that ended, before it changes.
    detach(persist(), QStringLiteral("progress_save_failed"));
    detach(flushListening(), QStringLiteral("listening_flush_failed"));
    const int index = _state.chapterIndex;
    if (_stopAfterChapterIndex == index) {
        _stopAfterChapterIndex.reset();
        if (_backend) detach(_backend->pause(), QStringLiteral("pause_failed"));
        update([](AudiobookPlaybackState &s) {
            s.isPlaying = false;
            s.isBuffering = false;
        });
    } else if (index + 1 < _state.detail->chapters.size()) {
        const AudiobookDetail detail = *_state.detail;
        auto opening = open(detail, index + 1, std::nullopt, true);
        co_await std::move(opening);
    } else {
        // The book is over: paused at the end of the last chapter.
        if (_backend) detach(_backend->pause(), QStringLiteral("pause_failed"));
        update([](AudiobookPlaybackState &s) {
            s.isPlaying = false;
            s.isBuffering = false;
        });
    }
}

// ---------------------------------------------------------------------------
// Progress, listening, restore

QCoro::Task<void> AudiobookPlayer::persist() {
    const auto self = shared_from_this();
    const AudiobookChapter *chapter = _state.chapter();
    if (!chapter) co_return;
    const auto client = api();
    if (!client) co_return;
    const QString bookId = _state.bookId;
    const QString trackId = chapter->trackId;
    const qint64 position = _state.absolutePositionMs;
    const qint64 duration = _state.mediaDurationMs;
    try {
        auto saving = client->saveProgress(bookId, trackId, position, duration);
        co_await std::move(saving);
    } catch (...) {
        // The next save carries a newer position.
        co_return;
    }
    // The time of the last save the server took: a newer position from
    // another device is recognised by it.
    self->_lastProgressSavedAt = self->wallNow();
}

void AudiobookPlayer::saveProgressIfNeeded(qint64 absoluteMs) {
    const qint64 bucket = std::max<qint64>(0, absoluteMs) / kProgressBucketMs;
    if (bucket == _lastProgressBucket) return;
    _lastProgressBucket = bucket;
    detach(persist(), QStringLiteral("progress_save_failed"));
}

void AudiobookPlayer::recordNaturalPlayback(qint64 previousMs, qint64 nextMs) {
    const PlayerClock::TimePoint now = _clock->now();
    const qint64 step = nextMs - previousMs;
    const bool natural = _state.isPlaying && step > 0 && step <= kNaturalStepMs;
    if (!natural) {
        _lastNaturalTickAt.reset();
        return;
    }
    if (_lastNaturalTickAt) {
        // Time heard under another sign-in goes to that account's outbox
        // first; what is counted from here on is the new account's. Time
        // heard with nobody signed in belongs to no account: it is dropped
        // (and logged) and never holds back what is heard later.
        const std::optional<AudiobookOutboxOwner> owner = _deps.outboxOwner ? _deps.outboxOwner() : std::nullopt;
        if (owner != _listeningOwner) {
            if (_pendingListenedMs > 0) queueListening();
            dropPendingListening(QStringLiteral("listening_owner_changed"));
            _listeningOwner = owner;
        }
        const qint64 gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - *_lastNaturalTickAt).count();
        if (_listeningOwner) _pendingListenedMs += std::clamp<qint64>(gap, 0, kNaturalStepMs);
    }
    _lastNaturalTickAt = now;
    if (_pendingListenedMs >= kListeningFlushMs) detach(flushListening(), QStringLiteral("listening_flush_failed"));
}

std::shared_ptr<AudiobookListeningOutbox> AudiobookPlayer::outboxFor(const AudiobookOutboxOwner &owner) {
    const auto store = _deps.listeningStore ? _deps.listeningStore : _deps.preferences;
    if (!owner.isValid() || !store) return nullptr;
    const QString key = owner.preferenceKey();
    auto it = _outboxes.find(key);
    if (it == _outboxes.end()) it = _outboxes.insert(key, AudiobookListeningOutbox::create(store, owner));
    return *it;
}

void AudiobookPlayer::dropPendingListening(const QString &reason) {
    const qint64 dropped = std::exchange(_pendingListenedMs, 0);
    if (dropped <= 0) return;
    DiagLog::diagnostic(kModule, QStringLiteral("listening_dropped"),
                  {{QStringLiteral("reason"), reason}, {QStringLiteral("listened_ms"), dropped}});
}

void AudiobookPlayer::queueListening() {
    // The event belongs to the chapter current now and to the account that
    // was signed in while it was heard.
    const AudiobookChapter *chapter = _state.chapter();
    if (!chapter || !_listeningOwner || _pendingListenedMs < AudiobookListeningOutbox::minimumListenedMs) return;
    const auto outbox = outboxFor(*_listeningOwner);
    if (!outbox) return;
    const qint64 taken = std::exchange(_pendingListenedMs, 0);
    outbox->append(AudiobookListeningEvent::make(_state.bookId, chapter->trackId, _state.chapterIndex, taken,
                                                 systemNow()));
}

QCoro::Task<void> AudiobookPlayer::flushListening() {
    const auto self = shared_from_this();
    queueListening();
    auto flushing = flushListeningOutbox();
    co_await std::move(flushing);
}

QCoro::Task<void> AudiobookPlayer::flushListeningOutbox() {
    const std::optional<AudiobookOutboxOwner> owner = _deps.outboxOwner ? _deps.outboxOwner() : std::nullopt;
    if (!owner) co_return;
    const auto outbox = outboxFor(*owner);
    const auto client = api();
    if (!outbox || !client) co_return;
    // The events go out only while their account is the one signed in.
    auto stillOwner = [readOwner = _deps.outboxOwner, expected = *owner]() {
        const std::optional<AudiobookOutboxOwner> now = readOwner ? readOwner() : std::nullopt;
        return now && *now == expected;
    };
    auto flushing = outbox->flush(client, std::move(stillOwner));
    co_await std::move(flushing);
}

QCoro::Task<void> AudiobookPlayer::restoreLastProgress(bool force) {
    const auto self = shared_from_this();
    if (_disposed || (!force && _state.detail)) co_return;
    auto restoring = _restore.run([self]() { return self->runRestore(); });
    co_await std::move(restoring);
}

QCoro::Task<void> AudiobookPlayer::runRestore() {
    const auto self = shared_from_this();
    if (_disposed) co_return;
    const quint64 token = ++_operationToken;
    const quint64 generation = _generation;
    const auto client = api();
    if (!client) co_return;
    try {
        auto listing = client->continueListening();
        const QList<AudiobookContinueItem> items = co_await std::move(listing);
        if (!isCurrent(generation, token)) co_return;
        const AudiobookContinueItem *entry = nullptr;
        for (const AudiobookContinueItem &item : items) {
            if (!item.progress.currentTrackId.trimmed().isEmpty()) {
                entry = &item;
                break;
            }
        }
        if (!entry) co_return;
        const AudiobookContinueItem item = *entry;
        auto fetching = client->book(item.book.id);
        const AudiobookDetail detail = co_await std::move(fetching);
        if (!isCurrent(generation, token)) co_return;
        int index = item.currentChapterIndex;
        if (!detail.chapterAt(index)) index = chapterOfTrack(detail, item.progress.currentTrackId);
        const AudiobookChapter *chapter = detail.chapterAt(index);
        if (!chapter) co_return;
        placeIdle(detail, index, limitStart(detail, index, item.progress.positionMs));
    } catch (...) {
        // Nothing restored; the state stays as it was.
    }
}

void AudiobookPlayer::adoptPosition(const AudiobookDetail &detail, int index, qint64 absolutePositionMs) {
    if (!detail.chapterAt(index)) return;
    ++_operationToken;
    cancelGuards();
    cancelBackendErrorCandidate();
    _lastSkipTargetMs.reset();
    _lastNaturalTickAt.reset();
    placeIdle(detail, index, limitStart(detail, index, absolutePositionMs));
    // The skips in force are the new chapter's; the notice of a skipped
    // intro belonged to the chapter before (a place taken over skips none).
    const std::optional<BookPlaybackRules> held = heldRulesFor(detail.book.id);
    const BookPlaybackRules rules = resolveAudiobookSkipRules(detail.book, _globalSkipRules, held);
    const qint64 length = detail.chapterDurationMsAt(index);
    const qint64 intro =
        calculateEffectiveSkipIntro(length, index, rules.introSkipMs, rules.keepFirstIntro, rules.outroSkipMs);
    const qint64 outro =
        calculateEffectiveSkipOutro(length, index, rules.introSkipMs, rules.outroSkipMs, int(detail.chapters.size()));
    update([&](AudiobookPlaybackState &s) {
        s.playbackRules = held;
        s.effectiveIntroSkipMs = intro;
        s.effectiveOutroSkipMs = outro;
        s.skippedIntroSeconds.reset();
    });
}

void AudiobookPlayer::placeIdle(const AudiobookDetail &detail, int index, qint64 position) {
    const qint64 trackLength = detail.chapterAt(index)->durationMs;
    _streamOriginMs = 0;
    _lastProgressBucket = position / kProgressBucketMs;
    _maxPositionMs = position;
    _progressedPastStart = false;
    _advanceRequested = false;
    _reopenOnPlay = true;
    const quint64 placed = ++_generation;
    update([&](AudiobookPlaybackState &s) {
        s.detail = detail;
        s.chapterIndex = index;
        s.absolutePositionMs = position;
        s.actualPositionMs = position;
        s.mediaDurationMs = trackLength;
        s.isPlaying = false;
        s.isLoading = false;
        s.isBuffering = false;
        s.isSeeking = false;
        s.generation = placed;
        s.error.reset();
    });
}

QCoro::Task<AudiobookOpenTarget> AudiobookPlayer::resolveResumeTarget(AudiobookContinueItem item) {
    const auto client = api();
    if (!client) throw std::runtime_error("no audiobook server");
    auto fetching = client->book(item.book.id);
    AudiobookDetail detail = co_await std::move(fetching);
    int index = item.currentChapterIndex;
    if (index < 0) index = chapterOfTrack(detail, item.progress.currentTrackId);
    co_return AudiobookOpenTarget{std::move(detail), std::max(0, index), item.progress.positionMs};
}

QCoro::Task<AudiobookOpenTarget> AudiobookPlayer::resolveBookmarkTarget(AudiobookUserBookmark bookmark) {
    const auto client = api();
    if (!client) throw std::runtime_error("no audiobook server");
    auto fetching = client->book(bookmark.book.id);
    AudiobookDetail detail = co_await std::move(fetching);
    int index = bookmark.chapterIndex;
    if (index < 0 || index >= detail.chapters.size()) index = chapterOfTrack(detail, bookmark.bookmark.trackId);
    co_return AudiobookOpenTarget{std::move(detail), std::max(0, index), bookmark.bookmark.positionMs};
}

QCoro::Task<void> AudiobookPlayer::refreshRemoteProgress() {
    const auto self = shared_from_this();
    if (_disposed || !_state.detail || _state.isPlaying || _state.isLoading || _state.isSeeking) co_return;
    const AudiobookDetail detail = *_state.detail;
    const auto client = api();
    if (!client) co_return;
    try {
        auto asking = client->progress(detail.book.id);
        const std::optional<AudiobookProgress> progress = co_await std::move(asking);
        if (_disposed || !progress || progress->currentTrackId.isEmpty() || _state.isPlaying || _state.isSeeking)
            co_return;
        // Another book was loaded meanwhile.
        if (!_state.detail || _state.detail->book.id != detail.book.id) co_return;
        const int index = chapterOfTrack(detail, progress->currentTrackId);
        if (index < 0) co_return;
        if (_lastProgressSavedAt && progress->updatedAt && *progress->updatedAt < *_lastProgressSavedAt) co_return;
        if (index == _state.chapterIndex && std::llabs(_state.absolutePositionMs - progress->positionMs) < 1000)
            co_return;
        // The new place is taken over without touching the engine (opening
        // a stream would pause the music that may be playing): the next play
        // opens the chapter there.
        adoptPosition(detail, index, progress->positionMs);
    } catch (...) {
        // Remote progress is a hint; a failure changes nothing.
    }
}

QCoro::Task<void> AudiobookPlayer::detachSessionRuntime() {
    const auto self = shared_from_this();
    if (_disposed) co_return;
    // What was heard belongs to the account still signed in.
    queueListening();
    dropPendingListening(QStringLiteral("session_detached"));
    _lastNaturalTickAt.reset();
    const AudiobookPlaybackState last = _state;
    if (isExternalOutputActive() && last.isPlaying) notifyControl(QStringLiteral("stop"));
    ++_generation;
    ++_operationToken;
    cancelGuards();
    cancelBackendErrorCandidate();
    _reopenOnPlay = false;
    _stopAfterChapterIndex.reset();
    _bookRules.reset();
    _seekStreamSupported = false;
    _lastExternalTrackKey.clear();
    _lastProgressSavedAt.reset();
    _lastProgressBucket = -1;
    _streamOriginMs = 0;
    _maxPositionMs = 0;
    _progressedPastStart = false;
    _advanceRequested = false;
    update([](AudiobookPlaybackState &s) {
        const double rate = s.rate;
        const double volume = s.volume;
        s = AudiobookPlaybackState();
        s.rate = rate;
        s.volume = volume;
    });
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

// ---------------------------------------------------------------------------
// Disposal

void AudiobookPlayer::dispose() {
    if (_disposed) return;
    const qint64 taken = std::exchange(_pendingListenedMs, 0);
    // What the release needs of the state, taken before it is frozen.
    const AudiobookPlaybackState last = _state;
    const bool external = isExternalOutputActive();
    if (external) notifyControl(QStringLiteral("stop"));
    _disposed = true;
    ++_operationToken;
    cancelGuards();
    auto release = [](std::shared_ptr<AudiobookPlayer> self, AudiobookPlaybackState last,
                      qint64 taken) -> QCoro::Task<void> {
        const AudiobookChapter *chapter = last.chapter();
        const auto client = self->api();
        if (chapter && client) {
            try {
                auto saving = client->saveProgress(last.bookId, chapter->trackId, last.absolutePositionMs,
                                                   last.mediaDurationMs);
                co_await std::move(saving);
            } catch (...) {
            }
        }
        const std::optional<AudiobookOutboxOwner> owner = self->_listeningOwner;
        if (chapter && owner && taken >= AudiobookListeningOutbox::minimumListenedMs) {
            if (const auto outbox = self->outboxFor(*owner))
                outbox->append(AudiobookListeningEvent::make(
                    last.bookId, chapter->trackId, last.chapterIndex, taken,
                    self->systemNow()));
        }
        try {
            auto flushing = self->flushListeningOutbox();
            co_await std::move(flushing);
        } catch (...) {
        }
        if (const auto backend = self->_backend) {
            QObject::disconnect(backend.get(), nullptr, self.get(), nullptr);
            try {
                auto ending = backend->dispose();
                co_await std::move(ending);
            } catch (...) {
            }
        }
    };
    detach(release(shared_from_this(), last, taken), QStringLiteral("player_release_failed"));
}

}  // namespace moravine
