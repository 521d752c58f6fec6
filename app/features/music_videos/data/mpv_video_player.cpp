/*
 * Runs one libmpv instance for the video player and turns its events into Qt signals. The
 * constructor builds the core, asks it to report five properties and only then starts the pump,
 * whose callback leads to handleEvent. Control goes the other way through the public operations,
 * which check for a core first and turn refusals into exceptions. The optional state fields
 * remember what was last told, so a signal goes out only when a value differs. _seek is shared by
 * both directions: seek() starts it, and the events decide how long its landing stands in for the
 * engine's own position.
 */
#include "features/music_videos/data/mpv_video_player.h"

#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/redaction.h"
#include "core/media/media_engine.h"

#include <mpv/client.h>
#include "l10n/app_localizations.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace moravine {

namespace {

const QString kMpvVideoPlayerModule = QStringLiteral("mv");
// The client name the sound server lists the engine's streams under.
constexpr const char *kApplicationName = "Moravine";
// Atomic because the last owner of a core may let go on the render thread while another thread
// creates one or reads the count.
std::atomic<int> g_liveCores{0};

// Each id is handed to observe() and comes back in the event's propertyId, where handleEvent
// switches on it. A newly observed property needs its own id here and a case there.
enum PropertyId : quint64 {
    pausePropertyId = 1,
    timePosPropertyId,
    durationPropertyId,
    pausedForCachePropertyId,
    eofReachedPropertyId,
};

qint64 toMilliseconds(double seconds) { return std::max<qint64>(0, qint64(std::llround(seconds * 1000.0))); }

}  // namespace

// ---- the core -------------------------------------------------------------------

MpvVideoCore::EngineOptions MpvVideoCore::defaultOptions() {
    return {
        // What the sound server (and every program of the desktop session
        // that lists its streams) sees: the application's name as client
        // and stream, never the address with its token. The media title
        // (the video's, set at each open) is never expanded as a template.
        {"title", kApplicationName},
        {"audio-client-name", kApplicationName},
        {"force-media-title", kApplicationName},
        // Drawn only into the app's own scene through the render API.
        {"vo", "libmpv"},
        {"hwdec", "auto-safe"},
        {"demuxer-max-bytes", "16777216"},
        {"demuxer-max-back-bytes", "16777216"},
        // The stream URL carries the access token: no external resolver.
        {"ytdl", "no"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"input-default-bindings", "no"},
        {"osc", "no"},
        {"osd-level", "0"},
        {"network-timeout", "30"},
    };
}

std::shared_ptr<MpvVideoCore> MpvVideoCore::create(const EngineOptions &extra) {
    // Drawn through the render API: without it there is no picture.
    MediaEngine::libmpvRender();
    EngineOptions all = defaultOptions();
    // Appended, not merged: an option named in both lists stays in twice, the caller's value after
    // the default.
    all.append(extra);
    // The constructor is private, which std::make_shared could not reach, hence the plain new.
    return std::shared_ptr<MpvVideoCore>(new MpvVideoCore(all));
}

MpvVideoCore::MpvVideoCore(const EngineOptions &options)
    : MpvEngine(options, kMpvVideoPlayerModule, QStringLiteral("engine_"), QStringLiteral("video engine")) {
    // Reached only once the MpvEngine base has been built. If the base throws, neither this line
    // nor the destructor runs, and the count stays balanced.
    ++g_liveCores;
}

MpvVideoCore::~MpvVideoCore() { --g_liveCores; }

int MpvVideoCore::liveCount() { return g_liveCores.load(); }

// ---- the player -----------------------------------------------------------------

MpvVideoPlayer::MpvVideoPlayer(const MpvVideoCore::EngineOptions &extra, QObject *parent) : QObject(parent) {
    try {
        _core = MpvVideoCore::create(extra);
    } catch (const std::exception &error) {
        _unavailableReason = QString::fromUtf8(error.what());
        DiagLog::warn(kMpvVideoPlayerModule, QStringLiteral("engine_unavailable"), {}, _unavailableReason);
        // _core and _pump stay null from here on. isAvailable() then answers false, requireCore()
        // throws with the reason kept above, and dispose() copes with the missing pump.
        return;
    }
    // The format chosen here decides which field handleEvent reads: flags arrive in event.flag,
    // doubles in event.number. Changing one without the other would silence the property.
    _core->observe(pausePropertyId, "pause", MPV_FORMAT_FLAG);
    _core->observe(timePosPropertyId, "time-pos", MPV_FORMAT_DOUBLE);
    _core->observe(durationPropertyId, "duration", MPV_FORMAT_DOUBLE);
    _core->observe(pausedForCachePropertyId, "paused-for-cache", MPV_FORMAT_FLAG);
    _core->observe(eofReachedPropertyId, "eof-reached", MPV_FORMAT_FLAG);
    _core->requestLogMessages("warn");
    // The callback holds a bare `this`, so the pump must be stopped before this object goes; the
    // destructor does so through dispose().
    _pump = std::make_unique<MpvEventPump>(_core, [this](const MpvEvent &event) { handleEvent(event); });
}

MpvVideoPlayer::~MpvVideoPlayer() { dispose(); }

void MpvVideoPlayer::requireCore(const char *operation) const {
    if (_core) return;
    // The released state is tested first, since dispose() empties _core as well and an engine that
    // once worked has no unavailable reason. A seek after dispose() fails with "seek: the video
    // player was released".
    const QString reason = _disposed ? QStringLiteral("the video player was released")
                                     : (_unavailableReason.isEmpty() ? QStringLiteral("the video engine is not available")
                                                                     : _unavailableReason);
    throw std::runtime_error((QString::fromLatin1(operation) + QStringLiteral(": ") + reason).toStdString());
}

// libmpv reports errors as negative codes; zero and above is success. The error text comes from
// _core, so requireCore() has to have passed before.
void MpvVideoPlayer::require(const char *operation, int rc) const {
    if (rc < 0)
        throw std::runtime_error(
            (QString::fromLatin1(operation) + QStringLiteral(": ") + _core->errorText(rc)).toStdString());
}

void MpvVideoPlayer::command(std::initializer_list<const char *> args, const char *operation) {
    requireCore(operation);
    require(operation, _core->command(args));
}

void MpvVideoPlayer::open(const QUrl &url, std::optional<qint64> startMs, const QString &title) {
    requireCore("open");
    const QByteArray shownTitle = (title.trimmed().isEmpty() ? QString::fromLatin1(kApplicationName) : title.trimmed()).toUtf8();
    // Set before the load, so the new stream does not begin under the previous video's title.
    require("open", _core->setText("force-media-title", shownTitle));
    _core->setFlag("pause", false);  // autoplay
    QByteArray options;
    // No start option for a missing, zero or negative position: the file then begins where the
    // engine begins it by default. The option travels with this load and does not carry over to
    // the next one.
    if (startMs && *startMs > 0) options = "start=" + MpvEngine::secondsText(*startMs);
    // Success means only that the engine accepted the request. A stream that cannot be loaded
    // shows up later as an endFile event, not as an exception here.
    require("open", _core->loadFile(url.toEncoded(), options));
    _pump->clearLastEngineMessage();
}

void MpvVideoPlayer::play() {
    requireCore("play");
    _core->setFlag("pause", false);
}

void MpvVideoPlayer::pause() {
    requireCore("pause");
    _core->setFlag("pause", true);
}

void MpvVideoPlayer::seek(qint64 positionMs) {
    requireCore("seek");
    // MpvSeek issues the seek and keeps track of it. The playbackRestart event later marks it as
    // done, and pause, startFile, endFile and stop() can clear it.
    require("seek", _seek.start(*_core, positionMs));
}

void MpvVideoPlayer::setVolume(double volume) {
    requireCore("volume");
    // NaN would pass through std::clamp unchanged, so values that are not finite become 100 first.
    // Finite ones are limited: 130 gives 100, -5 gives 0.
    require("volume", _core->setDouble("volume", std::isfinite(volume) ? std::clamp(volume, 0.0, 100.0) : 100.0));
}

void MpvVideoPlayer::setSubtitlePosition(int percent) {
    requireCore("subtitle position");
    require("subtitle position", _core->setText("sub-pos", QByteArray::number(std::clamp(percent, 0, 100))));
}

void MpvVideoPlayer::stop() {
    command({"stop"}, "stop");
    // Skipped when the engine refuses the stop, because command() has thrown by then.
    _seek.clear();
}

void MpvVideoPlayer::dispose() {
    if (_disposed) return;
    // Set before the teardown, so a repeated call, such as the destructor's after a shutdown
    // event, returns at once.
    _disposed = true;
    // No events reach this object any more; the core may outlive it while
    // the surface still draws.
    if (_pump) _pump->stop();
    // _pump is stopped but not destroyed: a shutdown event calls dispose() from inside the pump's
    // own callback, and destroying it there would pull the running handler away.
    _core.reset();
}

std::optional<QString> MpvVideoPlayer::propertyText(const char *name) const {
    if (!_core) return std::nullopt;
    return _core->propertyText(name);
}

void MpvVideoPlayer::publishPosition(qint64 ms) {
    if (_positionMs == ms) return;
    _positionMs = ms;
    emit positionChanged(ms);
}

void MpvVideoPlayer::handleEvent(const MpvEvent &event) {
    switch (event.kind) {
    case MpvEvent::Kind::propertyChanged:
        // An event without a value leaves the last known state as it is and emits nothing.
        switch (PropertyId(event.propertyId)) {
        case pausePropertyId:
            // Playing again, the engine's time-pos runs on from a paused
            // seek's landing.
            if (event.flag && !*event.flag) _seek.clear();
            // An empty optional differs from both true and false, so the first report is told
            // whatever it says. The engine speaks of pause and the signal of playing, hence the
            // negation.
            if (event.flag && _playing != !*event.flag) {
                _playing = !*event.flag;
                emit playingChanged(*_playing);
            }
            break;
        case timePosPropertyId:
            if (event.number) publishPosition(_seek.position(*event.number));
            break;
        case durationPropertyId:
            // Compared after rounding, so changes below a millisecond stay silent: 212.4001 s and
            // 212.4004 s are both 212400.
            if (event.number && _durationMs != toMilliseconds(*event.number)) {
                _durationMs = toMilliseconds(*event.number);
                emit durationChanged(*_durationMs);
            }
            break;
        case pausedForCachePropertyId:
            if (event.flag && _buffering != *event.flag) {
                _buffering = *event.flag;
                emit bufferingChanged(*_buffering);
            }
            break;
        case eofReachedPropertyId:
            if (event.flag && _completed != *event.flag) {
                _completed = *event.flag;
                emit completedChanged(*_completed);
            }
            break;
        }
        break;
    case MpvEvent::Kind::startFile:
        // Listeners hear of the new file before the completed and buffering signals that belong to
        // it.
        emit fileStarted();
        _pictureShown = false;
        // Forgetting the old position lets the new file's first one through publishPosition() even
        // when both are equal, for example 0.
        _positionMs.reset();
        _seek.clear();
        if (_completed.value_or(false)) {
            _completed = false;
            emit completedChanged(false);
        }
        if (!_buffering.value_or(false)) {
            _buffering = true;
            emit bufferingChanged(true);
        }
        break;
    case MpvEvent::Kind::playbackRestart:
        _pictureShown = true;
        // An unknown state counts as buffering here but as not buffering in startFile, so either
        // way the listener gets the signal.
        if (_buffering.value_or(true)) {
            _buffering = false;
            emit bufferingChanged(false);
        }
        // A paused seek is done: it is told where it landed from now on.
        _seek.restarted();
        // restarted() has to come first, as it settles the landing. The position is then told
        // before playbackRestarted, so a listener to that signal already has it.
        if (const auto landing = _seek.heldLanding()) publishPosition(*landing);
        emit playbackRestarted();
        break;
    case MpvEvent::Kind::endFile:
        // An end for another reason, such as stop() or a new file replacing this one, does this
        // cleanup and then matches neither branch below: no completion, no error.
        _seek.clear();
        if (_buffering.value_or(false)) {
            _buffering = false;
            emit bufferingChanged(false);
        }
        // Without a sound output the engine shows the picture alone and then
        // ends the file as failed: a video whose picture played has reached
        // its end like any other.
        if (event.endReason == MPV_END_FILE_REASON_EOF ||
            (event.endReason == MPV_END_FILE_REASON_ERROR && event.endError == MPV_ERROR_AO_INIT_FAILED &&
             _pictureShown)) {
            // The eof-reached property may have told the completion already; this keeps it to one
            // signal.
            if (!_completed.value_or(false)) {
                _completed = true;
                emit completedChanged(true);
            }
        } else if (event.endReason == MPV_END_FILE_REASON_ERROR) {
            // The engine's own words go to the diagnostic log; the listener
            // reads what it means.
            DiagLog::warn(kMpvVideoPlayerModule, QStringLiteral("engine_playback_failed"), {},
                          DiagError(redactSensitive(_pump->failureReason(event.endError))));
            // Holds a translation key, not text. Its translation fills the {reason} place of
            // mv.playbackFailed when the error is emitted.
            QString reason;
            switch (event.endError) {
            case MPV_ERROR_UNKNOWN_FORMAT:
            case MPV_ERROR_UNSUPPORTED:
            case MPV_ERROR_NOTHING_TO_PLAY: reason = QStringLiteral("mv.failure.format"); break;
            case MPV_ERROR_LOADING_FAILED: reason = QStringLiteral("mv.failure.loading"); break;
            // A missing sound output gets here only when no picture was shown; otherwise the
            // branch above has counted it as completed.
            case MPV_ERROR_AO_INIT_FAILED:
            case MPV_ERROR_VO_INIT_FAILED: reason = QStringLiteral("mv.failure.output"); break;
            default: reason = QStringLiteral("mv.failure.other"); break;
            }
            const AppLocalizations &l10n = AppLocalizations::of();
            if (event.endError == MPV_ERROR_LOADING_FAILED) emit loadingFailed();
            emit errorReported(l10n.text(QStringLiteral("mv.playbackFailed"), {{QStringLiteral("reason"), l10n.text(reason)}}));
        }
        break;
    case MpvEvent::Kind::logMessage:
        if (event.logText.isEmpty()) break;
        DiagLog::diagnostic(kMpvVideoPlayerModule, QStringLiteral("engine_message"),
                            {{QStringLiteral("level"), event.logLevelName}, {QStringLiteral("text"), event.logText}});
        break;
    // The engine has ended by itself. The player counts as released from now on, and later
    // operations throw.
    case MpvEvent::Kind::shutdown: dispose(); break;
    default: break;
    }
}

}  // namespace moravine
