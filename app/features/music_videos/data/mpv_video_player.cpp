#include "features/music_videos/data/mpv_video_player.h"

#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/redaction.h"
#include "core/media/media_engine.h"
#include "l10n/app_localizations.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace moravine {

namespace {

const QString kModule = QStringLiteral("mv");
// The client name the sound server lists the engine's streams under.
constexpr const char *kApplicationName = "Moravine";
std::atomic<int> g_liveCores{0};

enum PropertyId : quint64 {
    pausePropertyId = 1,
    timePosPropertyId,
    durationPropertyId,
    pausedForCachePropertyId,
    eofReachedPropertyId,
};

QString engineErrorText(const LibmpvApi &api, int code) {
    const char *text = api.errorString ? api.errorString(code) : nullptr;
    return text ? QString::fromUtf8(text) : QStringLiteral("error %1").arg(code);
}

qint64 toMilliseconds(double seconds) { return std::max<qint64>(0, qint64(std::llround(seconds * 1000.0))); }

QByteArray secondsText(qint64 ms) { return QByteArray::number(double(ms) / 1000.0, 'f', 3); }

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
    const LibmpvApi *api = nullptr;
    try {
        api = &MediaEngine::libmpv();
        MediaEngine::libmpvRender();
    } catch (const std::exception &error) {
        throw std::runtime_error(error.what());
    }
    mpv_handle *handle = api->create();
    if (!handle) throw std::runtime_error("the video engine could not be created");
    EngineOptions all = defaultOptions();
    all.append(extra);
    for (const auto &[name, value] : all) {
        const int rc = api->setOptionString(handle, name.constData(), value.constData());
        if (rc < 0)
            DiagLog::warn(kModule, QStringLiteral("engine_option_refused"),
                          {{QStringLiteral("option"), QString::fromUtf8(name)}, {QStringLiteral("error_code"), rc}});
    }
    const int rc = api->initialize(handle);
    if (rc < 0) {
        api->terminateDestroy(handle);
        throw std::runtime_error("the video engine failed to start: " + engineErrorText(*api, rc).toStdString());
    }
    ++g_liveCores;
    return std::shared_ptr<MpvVideoCore>(new MpvVideoCore(api, handle));
}

MpvVideoCore::~MpvVideoCore() {
    _api->setWakeupCallback(_handle, nullptr, nullptr);
    // Joins the engine's threads.
    _api->terminateDestroy(_handle);
    --g_liveCores;
}

int MpvVideoCore::liveCount() { return g_liveCores.load(); }

// ---- the player -----------------------------------------------------------------

MpvVideoPlayer::MpvVideoPlayer(const MpvVideoCore::EngineOptions &extra, QObject *parent) : QObject(parent) {
    try {
        _core = MpvVideoCore::create(extra);
    } catch (const std::exception &error) {
        _unavailableReason = QString::fromUtf8(error.what());
        DiagLog::warn(kModule, QStringLiteral("engine_unavailable"), {}, _unavailableReason);
        return;
    }
    const LibmpvApi &api = _core->api();
    mpv_handle *handle = _core->handle();
    api.observeProperty(handle, pausePropertyId, "pause", MPV_FORMAT_FLAG);
    api.observeProperty(handle, timePosPropertyId, "time-pos", MPV_FORMAT_DOUBLE);
    api.observeProperty(handle, durationPropertyId, "duration", MPV_FORMAT_DOUBLE);
    api.observeProperty(handle, pausedForCachePropertyId, "paused-for-cache", MPV_FORMAT_FLAG);
    api.observeProperty(handle, eofReachedPropertyId, "eof-reached", MPV_FORMAT_FLAG);
    api.requestLogMessages(handle, "warn");
    api.setWakeupCallback(handle, &MpvVideoPlayer::onWakeup, this);
}

MpvVideoPlayer::~MpvVideoPlayer() { dispose(); }

void MpvVideoPlayer::requireCore(const char *operation) const {
    if (_core) return;
    const QString reason = _disposed ? QStringLiteral("the video player was released")
                                     : (_unavailableReason.isEmpty() ? QStringLiteral("the video engine is not available")
                                                                     : _unavailableReason);
    throw std::runtime_error((QString::fromLatin1(operation) + QStringLiteral(": ") + reason).toStdString());
}

void MpvVideoPlayer::command(std::initializer_list<const char *> args, const char *operation) {
    requireCore(operation);
    std::vector<const char *> argv(args);
    argv.push_back(nullptr);
    const int rc = _core->api().command(_core->handle(), argv.data());
    if (rc < 0)
        throw std::runtime_error(
            (QString::fromLatin1(operation) + QStringLiteral(": ") + engineErrorText(_core->api(), rc)).toStdString());
}

void MpvVideoPlayer::open(const QUrl &url, std::optional<qint64> startMs, const QString &title) {
    requireCore("open");
    const LibmpvApi &api = _core->api();
    const QByteArray shownTitle = (title.trimmed().isEmpty() ? QString::fromLatin1(kApplicationName) : title.trimmed()).toUtf8();
    const int titleRc = api.setPropertyString(_core->handle(), "force-media-title", shownTitle.constData());
    if (titleRc < 0) throw std::runtime_error(("open: " + engineErrorText(api, titleRc)).toStdString());
    int pause = 0;  // autoplay
    api.setProperty(_core->handle(), "pause", MPV_FORMAT_FLAG, &pause);
    const QByteArray target = url.toEncoded();
    QByteArray options;
    if (startMs && *startMs > 0) options = "start=" + secondsText(*startMs);
    // Named arguments: the positions of loadfile's arguments differ between
    // engine versions.
    const char *keys[] = {"name", "url", "flags", "options"};
    mpv_node values[4]{};
    const char *texts[] = {"loadfile", target.constData(), "replace", options.constData()};
    for (int i = 0; i < 4; ++i) {
        values[i].format = MPV_FORMAT_STRING;
        values[i].u.string = const_cast<char *>(texts[i]);
    }
    mpv_node_list list{};
    list.num = options.isEmpty() ? 3 : 4;
    list.values = values;
    list.keys = const_cast<char **>(keys);
    mpv_node args{};
    args.format = MPV_FORMAT_NODE_MAP;
    args.u.list = &list;
    const int rc = api.commandNode(_core->handle(), &args, nullptr);
    if (rc < 0) throw std::runtime_error(("open: " + engineErrorText(api, rc)).toStdString());
    _lastEngineMessage.clear();
}

void MpvVideoPlayer::play() {
    requireCore("play");
    int flag = 0;
    _core->api().setProperty(_core->handle(), "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvVideoPlayer::pause() {
    requireCore("pause");
    int flag = 1;
    _core->api().setProperty(_core->handle(), "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvVideoPlayer::seek(qint64 positionMs) {
    const QByteArray seconds = secondsText(std::max<qint64>(0, positionMs));
    command({"seek", seconds.constData(), "absolute"}, "seek");
}

void MpvVideoPlayer::setVolume(double volume) {
    requireCore("volume");
    double value = std::isfinite(volume) ? std::clamp(volume, 0.0, 100.0) : 100.0;
    const int rc = _core->api().setProperty(_core->handle(), "volume", MPV_FORMAT_DOUBLE, &value);
    if (rc < 0) throw std::runtime_error(("volume: " + engineErrorText(_core->api(), rc)).toStdString());
}

void MpvVideoPlayer::setSubtitlePosition(int percent) {
    requireCore("subtitle position");
    const QByteArray value = QByteArray::number(std::clamp(percent, 0, 100));
    const int rc = _core->api().setPropertyString(_core->handle(), "sub-pos", value.constData());
    if (rc < 0) throw std::runtime_error(("subtitle position: " + engineErrorText(_core->api(), rc)).toStdString());
}

void MpvVideoPlayer::stop() { command({"stop"}, "stop"); }

void MpvVideoPlayer::dispose() {
    if (_disposed) return;
    _disposed = true;
    const std::shared_ptr<MpvVideoCore> core = std::exchange(_core, nullptr);
    if (!core) return;
    // No wakeups reach this object any more; the core may outlive it while
    // the surface still draws.
    core->api().setWakeupCallback(core->handle(), nullptr, nullptr);
}

std::optional<QString> MpvVideoPlayer::propertyText(const char *name) const {
    if (!_core) return std::nullopt;
    char *text = _core->api().getPropertyString(_core->handle(), name);
    if (!text) return std::nullopt;
    const QString result = QString::fromUtf8(text);
    _core->api().free(text);
    return result;
}

void MpvVideoPlayer::onWakeup(void *context) {
    // Any engine thread: only queue one drain on the UI thread. The callback
    // is removed (under the engine's lock) before this object goes.
    auto *self = static_cast<MpvVideoPlayer *>(context);
    if (self->_drainQueued.exchange(true)) return;
    QMetaObject::invokeMethod(self, [self] { self->drainEvents(); }, Qt::QueuedConnection);
}

void MpvVideoPlayer::drainEvents() {
    _drainQueued.store(false);
    // A signal may reach code that releases the player: stop when it does.
    while (_core) {
        const std::shared_ptr<MpvVideoCore> core = _core;
        mpv_event *event = core->api().waitEvent(core->handle(), 0);
        if (!event || event->event_id == MPV_EVENT_NONE) break;
        handleEvent(*event);
    }
}

void MpvVideoPlayer::handleEvent(const mpv_event &event) {
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *property = static_cast<const mpv_event_property *>(event.data);
        const bool isFlag = property->format == MPV_FORMAT_FLAG && property->data;
        const bool isDouble = property->format == MPV_FORMAT_DOUBLE && property->data;
        const int flag = isFlag ? *static_cast<const int *>(property->data) : 0;
        const double number = isDouble ? *static_cast<const double *>(property->data) : 0.0;
        switch (PropertyId(event.reply_userdata)) {
        case pausePropertyId:
            if (isFlag && _playing != (flag == 0)) {
                _playing = flag == 0;
                emit playingChanged(*_playing);
            }
            break;
        case timePosPropertyId:
            if (isDouble && std::isfinite(number) && _positionMs != toMilliseconds(number)) {
                _positionMs = toMilliseconds(number);
                emit positionChanged(*_positionMs);
            }
            break;
        case durationPropertyId:
            if (isDouble && std::isfinite(number) && _durationMs != toMilliseconds(number)) {
                _durationMs = toMilliseconds(number);
                emit durationChanged(*_durationMs);
            }
            break;
        case pausedForCachePropertyId:
            if (isFlag && _buffering != (flag != 0)) {
                _buffering = flag != 0;
                emit bufferingChanged(*_buffering);
            }
            break;
        case eofReachedPropertyId:
            if (isFlag && _completed != (flag != 0)) {
                _completed = flag != 0;
                emit completedChanged(*_completed);
            }
            break;
        }
        break;
    }
    case MPV_EVENT_START_FILE:
        emit fileStarted();
        _lastEngineMessage.clear();
        _positionMs.reset();
        if (_completed.value_or(false)) {
            _completed = false;
            emit completedChanged(false);
        }
        if (!_buffering.value_or(false)) {
            _buffering = true;
            emit bufferingChanged(true);
        }
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        if (_buffering.value_or(true)) {
            _buffering = false;
            emit bufferingChanged(false);
        }
        emit playbackRestarted();
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (_buffering.value_or(false)) {
            _buffering = false;
            emit bufferingChanged(false);
        }
        if (end->reason == MPV_END_FILE_REASON_EOF && !_completed.value_or(false)) {
            _completed = true;
            emit completedChanged(true);
        } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
            QString reason = engineErrorText(_core->api(), end->error);
            if (!_lastEngineMessage.isEmpty()) reason += QStringLiteral(" (") + _lastEngineMessage + QLatin1Char(')');
            const QString message =
                AppLocalizations::of().text(QStringLiteral("mv.playbackFailed"), {{QStringLiteral("reason"), reason}});
            emit errorReported(redactSensitive(message));
        }
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *log = static_cast<const mpv_event_log_message *>(event.data);
        const QString text = QString::fromUtf8(log->text).trimmed();
        if (text.isEmpty()) break;
        // The engine quotes the stream URL, which carries the token.
        const QString safe = redactSensitive(QString::fromUtf8(log->prefix) + QStringLiteral(": ") + text);
        if (log->log_level <= MPV_LOG_LEVEL_ERROR || _lastEngineMessage.isEmpty()) _lastEngineMessage = safe;
        DiagLog::diagnostic(kModule, QStringLiteral("engine_message"),
                            {{QStringLiteral("level"), QString::fromUtf8(log->level)}, {QStringLiteral("text"), safe}});
        break;
    }
    case MPV_EVENT_SHUTDOWN: dispose(); break;
    default: break;
    }
}

}  // namespace moravine
