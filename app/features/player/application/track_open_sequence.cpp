// TrackOpenSequence: opening a selected track on the engine.

#include "features/player/application/track_open_sequence.h"

#include "core/diagnostics/diag_log.h"
#include "features/offline/application/offline_playback_services.h"
#include "features/player/application/listening_playback_tracker.h"
#include "features/player/application/player_controller.h"
#include "features/player/application/player_controller_internal.h"
#include "features/player/domain/audio_format.h"
#include "features/player/domain/player_errors.h"
#include "l10n/app_localizations.h"
#include "library/domain/bitrate_rules.h"

#include <QUrlQuery>

#include <algorithm>

namespace moravine {

using namespace std::chrono_literals;
using Duration = TrackOpenSequence::Duration;
using namespace player_internal;

namespace {

QString trackIdOf(const PlaybackState &state) { return state.currentTrack ? state.currentTrack->id : QString(); }

}  // namespace

TrackOpenSequence::TrackOpenSequence(std::shared_ptr<AudioPlayerBackend> backend,
                                     const PlayerControllerDependencies &deps, PlaybackSequencer &sequencer,
                                     PlaybackStartupDiagnostics &startup, const RemoteOutputMirror &outputs,
                                     Hooks hooks)
    : _backend(std::move(backend)),
      _deps(deps),
      _sequencer(sequencer),
      _startup(startup),
      _outputs(outputs),
      _hooks(std::move(hooks)) {}

// Chooses the source, opens it (failing over to another endpoint once),
// settles the engine's position and play state, then starts what follows a
// start. Every step gives up once the generation is stale.
QCoro::Task<void> TrackOpenSequence::open(Request request) {
    const auto alive = _hooks.keepAlive();
    auto choosing = _chooseSource(request);
    const std::optional<Stream> chosen = co_await std::move(choosing);
    if (!chosen) co_return;
    auto opening = _openWithFailover(request, *chosen);
    const std::optional<Stream> opened = co_await std::move(opening);
    if (!opened || _hooks.isStale(request.generation) || _hooks.state().status == PlaybackStatus::error) co_return;
    auto settling = _settle(request, *opened);
    const std::optional<Stream> started = co_await std::move(settling);
    if (!started) co_return;
    _afterOpened(request, *started);
}

// A local or downloaded file, else the server's stream (after the server
// is reachable); publishes the stream's format. None when stale.
QCoro::Task<std::optional<TrackOpenSequence::Stream>> TrackOpenSequence::_chooseSource(Request request) {
    const auto alive = _hooks.keepAlive();
    const Track &track = request.track;
    std::optional<QUrl> local;
    try {
        auto resolving = _deps.offlineSourceResolver->resolve(track.id);
        local = co_await std::move(resolving);
    } catch (...) {
        local.reset();
    }
    if (_hooks.isStale(request.generation)) co_return std::nullopt;
    if (!local && _deps.readOfflineAuthenticated()) throw OfflinePlaybackUnavailableException(track);
    // A local file that cannot be played from disk is never asked of the
    // server: its id names a path on this computer.
    if (!local && track.id.startsWith(QLatin1String("local:")))
        throw PlayerStateError(
            AppLocalizations::of().text(QStringLiteral("player.localFileMissing"), {{QStringLiteral("title"), track.title}}));
    _source.local = local.has_value();
    _source.originOffsetMs = 0;
    if (!local) {
        auto reaching = _deps.ensureReachableServer();
        co_await std::move(reaching);
        if (_hooks.isStale(request.generation)) co_return std::nullopt;
    }

    Stream stream;
    stream.local = local.has_value();
    stream.start = request.resume && *request.resume >= 0ms ? *request.resume : 0ms;
    stream.uri = local ? *local : streamUri(track);
    QUrlQuery query(stream.uri);
    stream.transcoding = query.hasQueryItem(QStringLiteral("transcode"));
    stream.transcode = query.queryItemValue(QStringLiteral("transcode"), QUrl::FullyDecoded);
    {
        PlaybackState::Changes changes;
        changes.clearAudioMetadata = true;
        changes.audioFormat = stream.transcoding ? std::optional<QString>(stream.transcode) : trackAudioFormat(track);
        if (!stream.transcoding) changes.sampleRateHz = positiveSampleRate(track);
        changes.bitrateKbps = stream.transcoding
                                  ? transcodeTargetBitrate(stream.transcode, query.queryItemValue(QStringLiteral("bitrate"),
                                                                                                  QUrl::FullyDecoded))
                                  : authoritativeBitrate(track);
        changes.isTranscoding = stream.transcoding;
        _hooks.publish(_hooks.state().copyWith(changes));
    }
    if (!stream.transcoding && request.resume) stream.startPosition = stream.start;
    // A reload of a transcoded stream (another quality, another server)
    // continues where the listener was: the server starts the new stream there.
    if (stream.transcoding && request.resumeOnServer && stream.start > 0ms) {
        stream.uri = streamUri(track, {.startMs = ms(stream.start)});
        auto probing = probeOrigin(stream.uri, ms(stream.start));
        const qint64 origin = co_await std::move(probing);
        if (_hooks.isStale(request.generation)) co_return std::nullopt;
        stream.serverOrigin = origin;
    }
    co_return stream;
}

// Opens the stream; a server stream that fails to open is tried once more on
// another endpoint when the failover found one. None when stale.
QCoro::Task<std::optional<TrackOpenSequence::Stream>> TrackOpenSequence::_openWithFailover(Request request, Stream stream) {
    const auto alive = _hooks.keepAlive();
    stream.openedPlaying = request.autoplay && !_pauseRequestedWhileLoading;
    std::exception_ptr firstFailure;
    try {
        auto opening =
            openOnChain(stream.openedPlaying, request.generation, stream.uri, stream.startPosition, stream.serverOrigin);
        co_await std::move(opening);
    } catch (...) {
        firstFailure = std::current_exception();
    }
    if (!firstFailure) co_return stream;
    if (stream.local) std::rethrow_exception(firstFailure);
    auto failover = _deps.failoverEndpoint();
    const bool changed = co_await std::move(failover);
    if (!changed) std::rethrow_exception(firstFailure);
    if (_hooks.isStale(request.generation)) co_return std::nullopt;
    stream.uri = stream.serverOrigin ? streamUri(request.track, {.startMs = *stream.serverOrigin})
                                     : streamUri(request.track);
    stream.openedPlaying = request.autoplay && !_pauseRequestedWhileLoading;
    auto reopening =
        openOnChain(stream.openedPlaying, request.generation, stream.uri, stream.startPosition, stream.serverOrigin);
    co_await std::move(reopening);
    co_return stream;
}

// Seeks to the resume point, plays when a play was asked for while the
// track loaded paused, and publishes playing or paused. None when stale.
QCoro::Task<std::optional<TrackOpenSequence::Stream>> TrackOpenSequence::_settle(Request request, Stream stream) {
    const auto alive = _hooks.keepAlive();
    const quint64 generation = request.generation;
    if (request.resume && !stream.transcoding) {
        const Duration start = stream.start;
        auto seeking =
            _sequencer.runIfCurrent(generation, [backend = _backend, start]() { return backend->seek(start); });
        co_await std::move(seeking);
        if (_hooks.isStale(generation)) co_return std::nullopt;
    }

    const bool playing = request.autoplay && !_pauseRequestedWhileLoading;
    // A play asked for while the track loaded paused: the engine was opened
    // paused, so it has to be told to play.
    if (playing && !stream.openedPlaying) {
        auto starting = _sequencer.runIfCurrent(generation, [backend = _backend]() { return backend->play(); });
        co_await std::move(starting);
        if (_hooks.isStale(generation)) co_return std::nullopt;
    }
    if (playing && request.differentTrack)
        _hooks.suppressBackendPause(600ms, QStringLiteral("opened:") + request.track.id);
    const Duration shown = stream.serverOrigin ? _clampPosition(Duration(*stream.serverOrigin), _hooks.state().duration)
                           : stream.transcoding ? 0ms
                                                : stream.start;
    _hooks.publish(_hooks.state().copyWith(
        {.status = playing ? PlaybackStatus::playing : PlaybackStatus::paused, .position = shown, .clearError = true}));
    stream.playing = playing;
    stream.shown = shown;
    co_return stream;
}

// What follows a start: the remote outputs, the listening tracker, the
// first resume snapshot and an automatic download or cache.
void TrackOpenSequence::_afterOpened(const Request &request, const Stream &stream) {
    const Track &track = request.track;
    if (stream.playing) {
        if (_outputs.isActive()) {
            detached(_backend->setVolume(0), QStringLiteral("mute_for_remote_output"));
            _outputs.trackStarted(track);
        }
        _hooks.tracker()->onPlaybackStarted(track.id);
    } else if (_outputs.isActive()) {
        detached(_backend->setVolume(0), QStringLiteral("mute_for_remote_output"));
    }
    _pauseRequestedWhileLoading = false;
    if (!request.resume || (stream.transcoding && !stream.serverOrigin)) {
        // The snapshot saved here covers the start: the first position
        // reports of the same 5-second bucket must not save (and upload)
        // it a second time.
        _hooks.setProgressBucket(int(_hooks.state().position.count() / 1000 / 5));
        detached(_hooks.persistResumeSnapshot(), QStringLiteral("resume_snapshot"));
    } else {
        _hooks.setProgressBucket(int(stream.shown.count() / 1000 / 5));
    }
    if (_source.local) return;
    if (_deps.isAutoDownloadEnabled()) {
        detached(_deps.autoDownloadTrack(track), QStringLiteral("auto_download"));
    } else if (_deps.isAutoCacheEnabled()) {
        if (stream.transcoding && !_deps.isLanConnection()) {
            DiagLog::diagnostic(kModule, QStringLiteral("auto_cache_skipped_for_transcoding"),
                                {{QStringLiteral("track_id"), track.id}, {QStringLiteral("format"), stream.transcode}});
        } else {
            detached(_deps.autoCacheTrack(track), QStringLiteral("auto_cache"));
        }
    }
}

QUrl TrackOpenSequence::streamUri(const Track &track, const TrackStreamOptions &options) const {
    return buildTrackStreamUri(_deps.readServerBaseUrl(), _deps.isLanConnection(), track.extension, track.id,
                               _deps.readTranscodingSettings(), options);
}

// Not a coroutine: the queued command holds the keep-alive.
QCoro::Task<void> TrackOpenSequence::openOnChain(bool autoplay, quint64 generation, QUrl uri,
                                                  std::optional<Duration> startPosition,
                                                  std::optional<qint64> streamOriginMs) {
    const auto alive = _hooks.keepAlive();
    return _sequencer.run([alive, this, autoplay, generation, uri, startPosition,
                           streamOriginMs]() -> QCoro::Task<void> {
        return openNow(autoplay, generation, uri, startPosition, streamOriginMs);
    });
}

// On the backend chain: stops the engine, sets it up for the stream and opens it.
QCoro::Task<void> TrackOpenSequence::openNow(bool autoplay, quint64 generation, QUrl uri,
                                              std::optional<Duration> startPosition,
                                              std::optional<qint64> streamOriginMs) {
    const auto alive = _hooks.keepAlive();
    if (_hooks.isStale(generation)) co_return;
    auto stopping = _backend->stop();
    co_await std::move(stopping);
    if (_hooks.isStale(generation)) co_return;

    const QUrlQuery query(uri);
    const bool transcoding = query.hasQueryItem(QStringLiteral("transcode"));
    std::optional<qint64> startMs;
    if (query.hasQueryItem(QStringLiteral("start_ms"))) {
        bool ok = false;
        const qint64 value = query.queryItemValue(QStringLiteral("start_ms")).toLongLong(&ok);
        if (ok) startMs = value;
    }
    const auto &current = _hooks.state().currentTrack;
    const bool cue = current && (current->cueOffsetMs || current->cueDurationMs);
    const bool strm = current && current->extension && current->extension->toLower() == QLatin1String("strm");
    qint64 origin = 0;
    if (transcoding || ((cue || strm) && startMs)) origin = std::max<qint64>(0, streamOriginMs.value_or(startMs.value_or(0)));
    _source.originOffsetMs = origin;

    auto seekable = _backend->setStreamSeekable(!transcoding && !cue && !strm);
    co_await std::move(seekable);
    const PlayerHttpHeaders headers = _deps.playerHttpHeaders(uri).value_or(PlayerHttpHeaders());
    auto setHeaders = _backend->setHttpHeaders(headers);
    co_await std::move(setHeaders);
    _startup.begin(generation, trackIdOf(_hooks.state()), !_source.local, transcoding);
    _source.uri = uri;
    _source.engineDuration = 0ms;
    // The stream is known to the sound server by the track's title, never
    // by its address.
    _backend->setMediaTitle(current ? current->title : QString());
    auto opening = _backend->open(uri, autoplay, startPosition);
    co_await std::move(opening);
    _source.openedAt = _deps.clock->now();
    _startup.milestone(_sequencer.generation(), trackIdOf(_hooks.state()), QStringLiteral("open_returned"));
}

QCoro::Task<qint64> TrackOpenSequence::probeOrigin(QUrl uri, qint64 startMs) {
    const auto alive = _hooks.keepAlive();
    std::optional<qint64> answer;
    try {
        auto probe = _deps.probeStreamOrigin(uri);
        answer = co_await std::move(probe);
    } catch (...) {
        answer.reset();
    }
    co_return answer && *answer >= 0 ? *answer : startMs;
}

}  // namespace moravine
