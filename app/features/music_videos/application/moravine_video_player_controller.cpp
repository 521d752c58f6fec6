/*
 * Plays one music video through the mpv engine and keeps a single playback state that listeners
 * read after `stateChanged`. `open` builds the stream URL and parks it as a pending load, which
 * reaches the engine only once the video surface has a context. The engine then reports the file's
 * start and a playback restart, a first frame is requested from the surface, and drawing that
 * frame makes the state ready. Engine times are shifted by `_streamStartMs`, because a remuxed
 * stream counts from its own beginning. A refused stream is opened once more with a renewed token,
 * and `release` ends everything for good.
 */
#include "features/music_videos/application/moravine_video_player_controller.h"

#include "core/config/server_config.h"
#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/redaction.h"
#include "core/network/api_error.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "features/auth/application/auth_controller.h"
#include "features/music_videos/application/mv_video_surface.h"
#include "features/music_videos/data/music_videos_api.h"
#include "l10n/failure_text.h"
#include "l10n/app_localizations.h"

#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace moravine {

namespace {

const QString kMoravineVideoPlayerControllerModule = QStringLiteral("mv");

// A failure this controller words itself, from the catalogue: shown as it is.
class ShownFailure : public std::runtime_error {
public:
    // Stored as UTF-8 and read back with `fromStdString`, so localised text survives the trip
    // through `what()`.
    explicit ShownFailure(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// Call it with a real exception, as the callers here do from inside a catch block; rethrowing a
// null pointer is undefined. `ShownFailure` has to be caught before `std::exception`, its base, or
// its own wording would go to the log and be replaced by a general text.
QString moravineVideoPlayerControllerFailureText(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        return redactSensitive(error.message());
    } catch (const ShownFailure &error) {
        return redactSensitive(QString::fromStdString(error.what()));
    } catch (const std::exception &error) {
        // A system message stays in the diagnostic log; the listener reads
        // what went wrong in their own words.
        DiagLog::warn(kMoravineVideoPlayerControllerModule, QStringLiteral("player_step_failed"), {},
                      DiagError(redactSensitive(QString::fromUtf8(error.what()))));
        return FailureText::ofAny(failure);
    } catch (...) {
        return FailureText::ofAny(failure);
    }
}

}  // namespace

const Provider<MvPlaybackPreferencesController> mvPlaybackPreferencesProvider(
    QStringLiteral("mvPlaybackPreferencesProvider"),
    [](ProviderRef &) { return std::make_shared<MvPlaybackPreferencesController>(); }, ProviderLifetime::keepAlive);

const Provider<MvEngineOptions> mvEngineOptionsProvider(
    QStringLiteral("mvEngineOptionsProvider"), [](ProviderRef &) { return std::make_shared<MvEngineOptions>(); },
    ProviderLifetime::keepAlive);

MoravineVideoPlayerController::MoravineVideoPlayerController(MusicVideo video, Dependencies dependencies,
                                                             QObject *parent)
    : QObject(parent), _dependencies(std::move(dependencies)) {
    _state.video = std::move(video);
    _player = new MpvVideoPlayer(_dependencies.engineOptions, this);
    // The surface draws from the player's core, so the player is created first, and in `release`
    // the surface is detached before the player is disposed of.
    _videoController = std::make_shared<MvVideoSurface>(_player->core());
    _videoController->setListener(this, {[this] { _onContextReady(); }, [this] { _onContextLost(); },
                                         [this](quint64 request) { _onFrameDrawn(request); }});
    // An engine that is not available does not make the constructor fail. The error goes straight
    // into the state without a signal, since nobody can be connected yet.
    _attachStreams();
    if (!_player->isAvailable())
        _state.errorMessage = AppLocalizations::of().text(QStringLiteral("mv.engineUnavailable"));
}

// Does nothing if `release` was called earlier.
MoravineVideoPlayerController::~MoravineVideoPlayerController() { release(); }

// The connections are collected so that `release` can cut them before it stops the engine.
// Handlers change a copy of the state and pass it to `_emit`, so listeners never see it half
// changed.
void MoravineVideoPlayerController::_attachStreams() {
    _subscriptions.append(connect(_player, &MpvVideoPlayer::positionChanged, this, [this](qint64 ms) {
        MvPlaybackState next = _state;
        // With a piece that starts at 60000 ms, an engine position of 1500 is 61500 in the video.
        // In direct mode the offset is 0.
        next.position = std::chrono::milliseconds(_streamStartMs + ms);
        _emit(std::move(next));
    }));
    _subscriptions.append(connect(_player, &MpvVideoPlayer::durationChanged, this, [this](qint64 ms) {
        MvPlaybackState next = _state;
        // The engine knows only the length of the piece: 180000 ms from a start at 60000 gives
        // 240000 for the whole video.
        next.duration = std::chrono::milliseconds(_streamStartMs + ms);
        _emit(std::move(next));
    }));
    _subscriptions.append(connect(_player, &MpvVideoPlayer::playingChanged, this, [this](bool playing) {
        MvPlaybackState next = _state;
        next.isPlaying = playing;
        _emit(std::move(next));
    }));
    _subscriptions.append(connect(_player, &MpvVideoPlayer::bufferingChanged, this, [this](bool buffering) {
        MvPlaybackState next = _state;
        next.isBuffering = buffering;
        _emit(std::move(next));
    }));
    _subscriptions.append(connect(_player, &MpvVideoPlayer::loadingFailed, this, [this] {
        // The stream was refused, most likely because the media token in its
        // URL ran out (the engine does not tell the status): a new token and
        // the same open once more; the failure that follows is not shown.
        if (_renewedAfterRefusal || !_lastLoad || !_dependencies.renewMediaToken) return;
        // Only `open` clears this flag, so each open gets one renewal and a second refusal reaches
        // the listener.
        _renewedAfterRefusal = true;
        // Relies on the engine reporting `loadingFailed` before `errorReported`. The error handler
        // clears the flag as it reads it, so just one message is swallowed.
        _ignoreNextError = true;
        DiagLog::diagnostic(kMoravineVideoPlayerControllerModule, QStringLiteral("stream_refused_token_renewed"), {{QStringLiteral("mvId"), _state.video.mvId}});
        renewAndReopen(QPointer<MoravineVideoPlayerController>(this), _dependencies.renewMediaToken);
    }));
    _subscriptions.append(connect(_player, &MpvVideoPlayer::errorReported, this, [this](const QString &message) {
        if (std::exchange(_ignoreNextError, false)) return;
        DiagLog::error(kMoravineVideoPlayerControllerModule, QStringLiteral("playback_error"), {{QStringLiteral("error"), message}});
        MvPlaybackState next = _state;
        next.errorMessage = message;
        _emit(std::move(next));
    }));
    _subscriptions.append(connect(_player, &MpvVideoPlayer::completedChanged, this, [this](bool completed) {
        if (completed && onCompleted) onCompleted();
    }));
    // Tells a restart of the new file from one that still belongs to the file before;
    // `_onPlaybackRestarted` checks it.
    _subscriptions.append(connect(_player, &MpvVideoPlayer::fileStarted, this, [this] { _startedSinceLoad = true; }));
    _subscriptions.append(
        connect(_player, &MpvVideoPlayer::playbackRestarted, this, [this] { _onPlaybackRestarted(); }));
}

void MoravineVideoPlayerController::_emit(MvPlaybackState state) {
    _state = std::move(state);
    // After `release` the state may still be replaced, but no listener is told.
    if (!_released) emit stateChanged();
}

QUrl MoravineVideoPlayerController::streamUrl(const MusicVideo &video, std::optional<int> audioStreamIndex,
                                             qint64 startMs) const {
    // Falls back to the default server address when no base URL is supplied or the one supplied is
    // blank.
    QString base = _dependencies.baseUrl ? _dependencies.baseUrl().value_or(QString()) : QString();
    if (base.trimmed().isEmpty()) base = resolveDefaultServerUrl();
    // Trailing slashes go, however many there are, because the path added below begins with one.
    base = base.trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    QUrlQuery query;
    // Choosing an audio stream means a remux by the server. Stream 2 from 60000 ms gives
    // audio_stream=2, mode=remux and start_ms=60000; a start of 0 is left out. Direct mode carries
    // no start, which `open` hands to the engine instead.
    if (audioStreamIndex) {
        query.addQueryItem(QStringLiteral("audio_stream"), QString::number(*audioStreamIndex));
        query.addQueryItem(QStringLiteral("mode"), QStringLiteral("remux"));
        if (startMs > 0) query.addQueryItem(QStringLiteral("start_ms"), QString::number(startMs));
    } else {
        query.addQueryItem(QStringLiteral("mode"), QStringLiteral("direct"));
    }
    // Strict parsing turns a malformed address into an invalid URL, which `open` rejects, instead
    // of a silently repaired one.
    QUrl url(base + QStringLiteral("/api/v1/mv/") + musicVideoPathSegment(video.mvId) + QStringLiteral("/stream"),
             QUrl::StrictMode);
    url.setQuery(query);
    // The token goes on last, since `setQuery` would replace a query that already held it.
    return appendMediaAccessToken(url);
}

// Replaces whatever was loaded or pending. Failures do not reach the caller: they end up in the
// state's `errorMessage`. An audio source left out means the video's own track, while a sync
// offset left out keeps the current one.
void MoravineVideoPlayerController::open(const MusicVideo &video, std::chrono::milliseconds start,
                                         std::optional<MvAudioSource> audioSource,
                                         std::optional<int> audioStreamIndex, std::optional<qint64> syncOffsetMs) {
    if (_released) return;
    const MvAudioSource source = audioSource.value_or(MvAudioSource::videoTrack);
    MvPlaybackState next = _state;
    // `video` may refer to `_state.video` itself, as in `seek` and `switchAudioStream`. That works
    // because the state put back by `_emit` holds an equal copy; keep it so if fields are changed
    // on the way.
    next.video = video;
    next.audioStreamIndex = audioStreamIndex;
    next.audioSource = source;
    next.syncOffsetMs = syncOffsetMs.value_or(_state.syncOffsetMs);
    const qint64 startMs = std::max<qint64>(0, start.count());
    // A remuxed stream begins at its start: the engine's clock and length
    // are those of the piece, so the video's own are the piece's plus that.
    _streamStartMs = audioStreamIndex ? startMs : 0;
    next.isReady = false;
    next.errorMessage.reset();
    next.position = std::chrono::milliseconds(_streamStartMs);
    // The catalogue's length, or 0 if unknown, stands in until the engine reports its own.
    next.duration = video.duration().value_or(std::chrono::milliseconds(0));
    _emit(std::move(next));
    // Nothing of the previous open may carry over: its parked load, its wait for a frame, or its
    // used-up renewal.
    _pendingLoad.reset();
    _awaitingFirstFrame = false;
    _renewedAfterRefusal = false;
    _ignoreNextError = false;

    try {
        const QUrl url = streamUrl(video, audioStreamIndex, startMs);
        // Without a server address the URL is a bare path, which the engine
        // would read as a file on this computer: it is never handed over.
        if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) throw ShownFailure(AppLocalizations::of().text(QStringLiteral("mv.noServerAddress")));
        if (!_player->isAvailable())
            throw ShownFailure(AppLocalizations::of().text(QStringLiteral("mv.engineUnavailable")));
        // With the dual stream the video's own sound is silenced. Each open sets the volume anew,
        // so an earlier `setVolume` does not last beyond it.
        _volume = source == MvAudioSource::hifiDualStream ? 0.0 : 100.0;
        _player->setVolume(_volume);
        // Direct mode begins the file there; a remuxed stream already begins there.
        _pendingLoad = PendingLoad{url, (!audioStreamIndex && startMs > 0) ? std::optional<qint64>(startMs) : std::nullopt,
                                   video.title};
        // Set before `_load`, which clears it again if the engine throws.
        _awaitingFirstFrame = true;
        // Without a context the load stays parked and `_onContextReady` picks it up.
        if (_videoController->hasContext()) _load();
    } catch (...) {
        // A failed open leaves nothing pending, so a context that appears later does not start it.
        _pendingLoad.reset();
        _awaitingFirstFrame = false;
        const QString text = moravineVideoPlayerControllerFailureText(std::current_exception());
        DiagLog::error(kMoravineVideoPlayerControllerModule, QStringLiteral("open_failed"), {{QStringLiteral("mvId"), video.mvId}}, text);
        MvPlaybackState failed = _state;
        failed.errorMessage = text;
        _emit(std::move(failed));
    }
}

// Static, with the controller behind a QPointer and `renew` taken by value: both live in the
// coroutine and stay usable if the controller is destroyed during the wait.
QCoro::Task<void> MoravineVideoPlayerController::renewAndReopen(QPointer<MoravineVideoPlayerController> self,
                                                                std::function<QCoro::Task<void>()> renew) {
    try {
        auto renewing = renew();
        co_await std::move(renewing);
    } catch (...) {
        // Opened again all the same; a second refusal is shown.
    }
    if (!self || self->_released || !self->_lastLoad) co_return;
    // Repeats the last load with its start and title, exchanging only the token in the URL. Going
    // through `open` instead would reset the renewal flag and allow refusals to repeat without
    // end.
    PendingLoad again = *self->_lastLoad;
    again.url = refreshMediaAccessToken(again.url);
    self->_pendingLoad = again;
    self->_awaitingFirstFrame = true;
    if (self->_videoController->hasContext()) self->_load();
}

void MoravineVideoPlayerController::_load() {
    if (_released || !_pendingLoad) return;
    // Taking the pending load out means it is handed to the engine once, even if the context is
    // reported ready again. The copy in `_lastLoad` serves the renewal after a refusal.
    const PendingLoad load = *std::exchange(_pendingLoad, std::nullopt);
    _lastLoad = load;
    try {
        // Cleared before the engine opens the file; done afterwards it could wipe out a start
        // already reported for this file.
        _startedSinceLoad = false;
        _player->open(load.url, load.startMs, load.title);
        // The file now loaded has a live context behind it, so an earlier loss no longer calls for
        // a reload.
        _loadedWithoutContext = false;
    } catch (...) {
        _awaitingFirstFrame = false;
        const QString text = moravineVideoPlayerControllerFailureText(std::current_exception());
        DiagLog::error(kMoravineVideoPlayerControllerModule, QStringLiteral("open_failed"), {{QStringLiteral("mvId"), _state.video.mvId}}, text);
        MvPlaybackState failed = _state;
        failed.errorMessage = text;
        _emit(std::move(failed));
    }
}

void MoravineVideoPlayerController::_onContextReady() {
    if (_released) return;
    // A parked load takes precedence over restoring the old video, which it replaces anyway.
    if (_pendingLoad) {
        _load();
        return;
    }
    // The surface came back after losing its context: the engine's video
    // output went with it, so the video is loaded again where it was.
    if (_loadedWithoutContext && !_state.video.mvId.isEmpty()) {
        _loadedWithoutContext = false;
        // All the arguments are passed on, so position, audio source, stream and sync offset
        // survive the reload.
        open(_state.video, _state.position, _state.audioSource, _state.audioStreamIndex, _state.syncOffsetMs);
    }
}

void MoravineVideoPlayerController::_onContextLost() {
    if (_released) return;
    // Only noted here. The reload has to wait for a new context, since there is nothing to draw
    // into until then.
    _loadedWithoutContext = true;
}

void MoravineVideoPlayerController::_onPlaybackRestarted() {
    // A restart of the file before (a seek just before this open) says
    // nothing about the new one.
    if (_released || !_awaitingFirstFrame || !_startedSinceLoad) return;
    // The first frame is ready now: the next one the surface draws shows it.
    _frameRequest = _videoController->requestFirstFrame();
}

void MoravineVideoPlayerController::_onFrameDrawn(quint64 request) {
    if (_released || !_awaitingFirstFrame || request != _frameRequest) return;
    // Later restarts, such as those after a seek, now request no frame, and the state stays ready
    // until the next `open`.
    _awaitingFirstFrame = false;
    MvPlaybackState next = _state;
    next.isReady = true;
    _emit(std::move(next));
}

void MoravineVideoPlayerController::seek(qint64 positionMs) {
    if (_released) return;
    // A negative target becomes the beginning of the video.
    const qint64 target = std::max<qint64>(0, positionMs);
    // Before the start of a remuxed piece the piece has nothing: the server
    // remuxes again from there.
    if (target < _streamStartMs) {
        open(_state.video, std::chrono::milliseconds(target), _state.audioSource, _state.audioStreamIndex,
             _state.syncOffsetMs);
        return;
    }
    try {
        // With a piece that starts at 60000 ms, a seek to 75000 asks the engine for 15000, while
        // one to 30000 has already reopened the stream from there. In direct mode the start is 0,
        // so the engine handles every seek. A failed seek is only logged and leaves the state as
        // it was.
        _player->seek(target - _streamStartMs);
    } catch (...) {
        DiagLog::warn(kMoravineVideoPlayerControllerModule, QStringLiteral("seek_failed"),
                      {{QStringLiteral("error"), moravineVideoPlayerControllerFailureText(std::current_exception())}});
    }
}

void MoravineVideoPlayerController::play() {
    if (_released) return;
    try {
        // The state is not touched here: `isPlaying` changes when the engine reports it. The same
        // holds for `pause`.
        _player->play();
    } catch (...) {
        DiagLog::warn(kMoravineVideoPlayerControllerModule, QStringLiteral("play_failed"), {{QStringLiteral("error"), moravineVideoPlayerControllerFailureText(std::current_exception())}});
    }
}

void MoravineVideoPlayerController::pause() {
    if (_released) return;
    try {
        _player->pause();
    } catch (...) {
        DiagLog::warn(kMoravineVideoPlayerControllerModule, QStringLiteral("pause_failed"), {{QStringLiteral("error"), moravineVideoPlayerControllerFailureText(std::current_exception())}});
    }
}

void MoravineVideoPlayerController::togglePlayPause() {
    // Goes by what the engine last reported, not by the last call made.
    if (_state.isPlaying)
        pause();
    else
        play();
}

void MoravineVideoPlayerController::switchAudioStream(int streamIndex) {
    if (_released) return;
    // A new audio stream needs a new remux, started at the current position: at 90000 ms both
    // start_ms and `_streamStartMs` become 90000. The sync offset is left out and so kept.
    open(_state.video, _state.position, MvAudioSource::videoTrack, streamIndex);
}

void MoravineVideoPlayerController::setVolume(double percent) {
    if (_released) return;
    // Out-of-range values are pulled in, so 130 becomes 100.
    _volume = std::clamp(percent, 0.0, 100.0);
    try {
        _player->setVolume(_volume);
    } catch (...) {
        DiagLog::warn(kMoravineVideoPlayerControllerModule, QStringLiteral("volume_failed"),
                      {{QStringLiteral("error"), moravineVideoPlayerControllerFailureText(std::current_exception())}});
    }
}

void MoravineVideoPlayerController::setSubtitleClearance(double fraction) {
    if (_released) return;
    // A fraction of the picture's height, measured from the bottom. NaN and infinity count as 0,
    // and 0.9 is the limit, so subtitles stay in the picture. A clearance of 0.25 gives position
    // 75; 0 gives the usual 100.
    const double clearance = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 0.9) : 0.0;
    // The engine's usual place is a little above the bottom edge; with the
    // controls up, the baseline moves to just above them.
    const int percent = clearance <= 0 ? 100 : int(std::floor((1.0 - clearance) * 100));
    try {
        _player->setSubtitlePosition(percent);
    } catch (...) {
        DiagLog::warn(kMoravineVideoPlayerControllerModule, QStringLiteral("subtitle_position_failed"),
                      {{QStringLiteral("error"), moravineVideoPlayerControllerFailureText(std::current_exception())}});
    }
}

int MoravineVideoPlayerController::subtitlePosition() const {
    bool ok = false;
    const double value = _player->propertyText("sub-pos").value_or(QString()).toDouble(&ok);
    // A property that is absent or not a number gives -1, which no real position set here can be.
    return ok ? qRound(value) : -1;
}

QString MoravineVideoPlayerController::shownSubtitle() const { return _player->propertyText("sub-text").value_or(QString()); }

void MoravineVideoPlayerController::release() {
    if (_released) return;
    // Set first, so that anything called back during the steps below returns early and `_emit`
    // stays silent.
    _released = true;
    onCompleted = nullptr;
    // Cut before the engine is stopped, so that its last reports do not reach this object.
    for (const QMetaObject::Connection &subscription : std::as_const(_subscriptions)) disconnect(subscription);
    _subscriptions.clear();
    _pendingLoad.reset();
    _videoController->detach();
    try {
        // A failing stop is ignored, because the player is disposed of next in any case.
        if (_player->isAvailable()) _player->stop();
    } catch (...) {
    }
    _player->dispose();
    // Sent directly and not through `_emit`, which is silent by now. The check at the top makes it
    // happen once per controller.
    emit released();
}

MoravineVideoPlayerController *createMvController(ProviderContainer &container, const MusicVideo &video,
                                                  QObject *parent) {
    // The result is not used; the read makes sure that the preferences controller exists in the
    // container.
    container.read(mvPlaybackPreferencesProvider);
    MoravineVideoPlayerController::Dependencies dependencies;
    dependencies.engineOptions = container.read(mvEngineOptionsProvider)->options;
    // The callbacks below may be called after the container has gone, so they hold a guarded
    // pointer and test it each time.
    QPointer<ProviderContainer> guarded(&container);
    dependencies.baseUrl = [guarded]() -> std::optional<QString> {
        if (!guarded) return std::nullopt;
        // Looked up on each call, so a changed server address applies from the next URL on. No
        // value here makes `streamUrl` use the default address.
        const auto config = guarded->read(serverConfigControllerProvider);
        if (!config || !config->current()) return std::nullopt;
        return config->current()->baseUrl;
    };
    dependencies.renewMediaToken = [guarded]() -> QCoro::Task<void> {
        const auto auth = guarded ? guarded->read(authControllerProvider) : nullptr;
        // With nobody to renew the token this is a task that finishes at once, and the stream is
        // still opened a second time. The inner lambda captures nothing, so its coroutine does not
        // depend on the temporary lambda object.
        if (!auth) return []() -> QCoro::Task<void> { co_return; }();
        return auth->renewMediaAccessToken();
    };
    // Owned by `parent`; without one, the caller has to delete it.
    return new MoravineVideoPlayerController(video, std::move(dependencies), parent);
}

}  // namespace moravine
