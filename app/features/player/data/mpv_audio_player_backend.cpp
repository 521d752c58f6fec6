#include "features/player/data/mpv_audio_player_backend.h"

#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/redaction.h"
#include "core/media/mpv_engine.h"
#include "l10n/app_localizations.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>
#include <vector>

namespace moravine {

namespace {

const QString kModule = QStringLiteral("player");

// Reply ids of the observed properties.
enum PropertyId : quint64 {
    pausePropertyId = 1,
    eofReachedPropertyId,
    timePosPropertyId,
    durationPropertyId,
    pausedForCachePropertyId,
    demuxerCacheTimePropertyId,
    audioBitratePropertyId,
    audioParamsPropertyId,
};

struct ObservedProperty {
    PropertyId id;
    const char *name;
    mpv_format format;
};

constexpr ObservedProperty kObserved[] = {
    {pausePropertyId, "pause", MPV_FORMAT_FLAG},
    {eofReachedPropertyId, "eof-reached", MPV_FORMAT_FLAG},
    {timePosPropertyId, "time-pos", MPV_FORMAT_DOUBLE},
    {durationPropertyId, "duration", MPV_FORMAT_DOUBLE},
    {pausedForCachePropertyId, "paused-for-cache", MPV_FORMAT_FLAG},
    {demuxerCacheTimePropertyId, "demuxer-cache-time", MPV_FORMAT_DOUBLE},
    {audioBitratePropertyId, "audio-bitrate", MPV_FORMAT_DOUBLE},
    {audioParamsPropertyId, "audio-params", MPV_FORMAT_NODE},
};

// A property the engine does not offer (or not now): setters ignore it.
bool isMissingProperty(int code) {
    return code == MPV_ERROR_PROPERTY_NOT_FOUND || code == MPV_ERROR_PROPERTY_UNAVAILABLE
           || code == MPV_ERROR_OPTION_NOT_FOUND;
}

QString demangled(const char *name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    QString result = QString::fromLatin1(status == 0 && text ? text.get() : name);
    const qsizetype colon = result.lastIndexOf(QLatin1String("::"));
    return colon >= 0 ? result.mid(colon + 2) : result;
}

// The type name of a failure, for logs that must not carry its text.
QString errorTypeName(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return demangled(typeid(e).name());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

qint64 toMilliseconds(double seconds) { return qint64(std::llround(seconds * 1000.0)); }

// A header that could end the header line or start a new one, or a name
// that is not a token, never reaches the engine.
bool isSafeHeader(const QString &name, const QString &value) {
    if (name.isEmpty()) return false;
    for (const QChar c : name) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == QLatin1Char(':')) return false;
    }
    return !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n'))
           && !value.contains(QChar(0));
}

QString engineErrorText(const LibmpvApi &api, int code) { return MpvEngine::errorText(api, code); }

}  // namespace

MpvError::MpvError(int code, const QString &what) : std::runtime_error(what.toStdString()), _code(code) {}

MpvAudioPlayerBackend::MpvAudioPlayerBackend(QObject *parent) : MpvAudioPlayerBackend(Options(), parent) {}

MpvAudioPlayerBackend::MpvAudioPlayerBackend(Options options, QObject *parent) : AudioPlayerBackend(parent) {
    _positionPoll.setSingleShot(true);
    connect(&_positionPoll, &QTimer::timeout, this, &MpvAudioPlayerBackend::pollPosition);
    createEngine(options);
}

MpvAudioPlayerBackend::~MpvAudioPlayerBackend() { terminateEngine(); }

QList<std::pair<QByteArray, QByteArray>> MpvAudioPlayerBackend::defaultEngineOptions() {
    return {
        // An audio player: cover art is not decoded as a video track (which
        // would also open a video window).
        {"vid", "no"},
        // The stream URL carries the access token; no external resolver
        // (youtube-dl and the like) may be run with it.
        {"ytdl", "no"},
        {"idle", "yes"},
        // What the sound server (and every program of the desktop session
        // that lists its streams) sees: the application's name and the
        // track's title. The engine would otherwise name the stream after
        // its address, token included. The title is the stream title's
        // whole template, so a track title is never expanded as one.
        {"audio-client-name", applicationName().toUtf8()},
        {"title", "${media-title}"},
        {"force-media-title", applicationName().toUtf8()},
    };
}

const QString &MpvAudioPlayerBackend::applicationName() {
    static const QString name = QStringLiteral("Moravine");
    return name;
}

void MpvAudioPlayerBackend::setMediaTitle(const QString &title) { _mediaTitle = title.trimmed(); }

void MpvAudioPlayerBackend::createEngine(const Options &options) {
    QList<std::pair<QByteArray, QByteArray>> all = defaultEngineOptions();
    all.append(options.engineOptions);
    try {
        _engine = std::make_shared<MpvEngine>(all, kModule, QStringLiteral("backend_"));
    } catch (const std::exception &error) {
        _unavailableReason = QString::fromUtf8(error.what());
        DiagLog::warn(kModule, QStringLiteral("backend_engine_unavailable"), {}, _unavailableReason);
        return;
    }
    for (const ObservedProperty &property : kObserved) _engine->observe(property.id, property.name, property.format);
    _timePosObserved = true;
    // Messages of the engine itself: the detail of a failed load.
    _engine->requestLogMessages("warn");
    _api = &_engine->api();
    _handle = _engine->handle();
    _pump = std::make_unique<MpvEventPump>(
        _engine, [this](const MpvEvent &event) { handleEvent(event); },
        [this] {
            if (_pendingFailure) reportFailure(*std::exchange(_pendingFailure, std::nullopt));
        });
}

void MpvAudioPlayerBackend::terminateEngine() {
    mpv_handle *handle = std::exchange(_handle, nullptr);
    if (!handle) return;
    _positionPoll.stop();
    _pump->stop();
    // Joins the engine's threads (once a drain under way has let go of it).
    _engine.reset();
}

mpv_handle *MpvAudioPlayerBackend::requireHandle(const char *operation) const {
    if (_handle) return _handle;
    const QString reason = _disposed ? QStringLiteral("the player was disposed")
                                     : (_unavailableReason.isEmpty() ? QStringLiteral("the media engine is not available")
                                                                     : _unavailableReason);
    throw MpvError(MPV_ERROR_UNINITIALIZED, QString::fromLatin1(operation) + QStringLiteral(": ") + reason);
}

void MpvAudioPlayerBackend::command(std::initializer_list<const char *> args, const char *operation) {
    mpv_handle *handle = requireHandle(operation);
    std::vector<const char *> argv(args);
    argv.push_back(nullptr);
    const int rc = api().command(handle, argv.data());
    if (rc < 0) throw MpvError(rc, QString::fromLatin1(operation) + QStringLiteral(": ") + engineErrorText(api(), rc));
}

void MpvAudioPlayerBackend::setFlagProperty(const char *name, bool value, const char *operation) {
    mpv_handle *handle = requireHandle(operation);
    int flag = value ? 1 : 0;
    const int rc = api().setProperty(handle, name, MPV_FORMAT_FLAG, &flag);
    if (rc < 0) throw MpvError(rc, QString::fromLatin1(operation) + QStringLiteral(": ") + engineErrorText(api(), rc));
}

// ---- operations --------------------------------------------------------------

QCoro::Task<void> MpvAudioPlayerBackend::open(QUrl uri, bool play, std::optional<Duration> start) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    const QString scheme = uri.scheme().toLower();
    DiagLog::diagnostic(kModule, QStringLiteral("backend_open_start"),
                        {{QStringLiteral("scheme"), scheme},
                         {QStringLiteral("network"), scheme == QLatin1String("http") || scheme == QLatin1String("https")},
                         {QStringLiteral("has_query"), uri.hasQuery()}});
    try {
        mpv_handle *handle = requireHandle("open");
        applyHeaders(handle);
        const QByteArray title = (_mediaTitle.isEmpty() ? applicationName() : _mediaTitle).toUtf8();
        const int titleRc = api().setPropertyString(handle, "force-media-title", title.constData());
        if (titleRc < 0) throw MpvError(titleRc, QStringLiteral("open: ") + engineErrorText(api(), titleRc));
        setFlagProperty("pause", !play, "open");

        const QByteArray url = uri.isLocalFile() ? uri.toLocalFile().toUtf8() : uri.toEncoded();
        QByteArray options;
        if (start && start->count() > 0) options = "start=" + MpvEngine::secondsText(start->count());
        const int rc = _engine->loadFile(url, options);
        if (rc < 0) throw MpvError(rc, QStringLiteral("open: ") + engineErrorText(api(), rc));
        _loadPending = true;
        _opened = true;
        _seekAfterLoad.reset();

        if (_gapless) applyGapless();
        if (_replayGain != QLatin1String("no")) applyReplayGain();
        DiagLog::diagnostic(kModule, QStringLiteral("backend_open_complete"),
                            {{QStringLiteral("elapsed_ms"), stopwatch.elapsed()}});
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        DiagLog::warn(kModule, QStringLiteral("backend_open_failed"),
                      {{QStringLiteral("elapsed_ms"), stopwatch.elapsed()},
                       {QStringLiteral("error_type"), errorTypeName(failure)}});
        std::rethrow_exception(failure);
    }
    co_return;
}

QCoro::Task<void> MpvAudioPlayerBackend::play() {
    setFlagProperty("pause", false, "play");
    co_return;
}

QCoro::Task<void> MpvAudioPlayerBackend::pause() {
    setFlagProperty("pause", true, "pause");
    co_return;
}

QCoro::Task<void> MpvAudioPlayerBackend::stop() {
    command({"stop"}, "stop");
    _loadPending = false;
    _seekAfterLoad.reset();
    _seek.clear();
    co_return;
}

QCoro::Task<void> MpvAudioPlayerBackend::seek(Duration position) {
    // A place before the start is the start (the engine would count a
    // negative one from the end).
    const qint64 target = std::max<qint64>(0, position.count());
    if (_loadPending && _handle) {
        _seekAfterLoad = Duration(target);
        co_return;
    }
    requireHandle("seek");
    const int rc = startSeek(target);
    if (rc < 0) throw MpvError(rc, QStringLiteral("seek: ") + engineErrorText(api(), rc));
    co_return;
}

int MpvAudioPlayerBackend::startSeek(qint64 target) {
    const int rc = _seek.start(*_engine, target);
    if (rc >= 0) _reportNextPosition = true;
    return rc;
}

QCoro::Task<void> MpvAudioPlayerBackend::setVolume(double volume) {
    mpv_handle *handle = requireHandle("setVolume");
    double value = std::isfinite(volume) ? std::clamp(volume, 0.0, 100.0) : 100.0;
    const int rc = api().setProperty(handle, "volume", MPV_FORMAT_DOUBLE, &value);
    if (rc < 0) throw MpvError(rc, QStringLiteral("setVolume: ") + engineErrorText(api(), rc));
    co_return;
}

QCoro::Task<void> MpvAudioPlayerBackend::setPlaybackRate(double rate) {
    mpv_handle *handle = requireHandle("setPlaybackRate");
    double value = std::isfinite(rate) && rate > 0 ? rate : 1.0;
    const int rc = api().setProperty(handle, "speed", MPV_FORMAT_DOUBLE, &value);
    if (rc < 0) throw MpvError(rc, QStringLiteral("setPlaybackRate: ") + engineErrorText(api(), rc));
    co_return;
}

QCoro::Task<void> MpvAudioPlayerBackend::setGaplessPlayback(bool enabled) {
    _gapless = enabled;
    applyGapless();
    co_return;
}

QCoro::Task<void> MpvAudioPlayerBackend::setReplayGain(QString mode) {
    _replayGain = mode;
    applyReplayGain();
    co_return;
}

QCoro::Task<void> MpvAudioPlayerBackend::setHttpHeaders(PlayerHttpHeaders headers) {
    PlayerHttpHeaders kept;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (isSafeHeader(it.key(), it.value())) {
            kept.insert(it.key(), it.value());
            continue;
        }
        // The name alone: the value may be a credential.
        DiagLog::warn(kModule, QStringLiteral("http_header_refused"),
                      {{QStringLiteral("header"), isSafeHeader(it.key(), QString()) ? it.key() : QStringLiteral("<invalid name>")}});
    }
    _headers = kept.isEmpty() ? std::nullopt : std::optional(kept);
    if (_handle) {
        try {
            applyHeaders(_handle);
        } catch (const std::exception &) {
            // Applied again at the next open.
        }
    }
    co_return;
}

QCoro::Task<void> MpvAudioPlayerBackend::setStreamSeekable(bool seekable) {
    if (!_handle) co_return;
    // The engine's `force-seekable` is a plain switch. Left off, the engine
    // seeks wherever the stream allows it (ranges, cache); switching it on
    // would make it seek in streams that cannot. Both cases therefore leave
    // it off: a stream that cannot seek is seeked by the server instead.
    Q_UNUSED(seekable);
    const int rc = api().setPropertyString(_handle, "force-seekable", "no");
    if (rc < 0 && !isMissingProperty(rc))
        throw MpvError(rc, QStringLiteral("setStreamSeekable: ") + engineErrorText(api(), rc));
    co_return;
}

QCoro::Task<void> MpvAudioPlayerBackend::dispose() {
    _disposed = true;
    terminateEngine();
    co_return;
}

// ---- kept settings -----------------------------------------------------------

void MpvAudioPlayerBackend::applyGapless() {
    if (!_handle) return;
    const int rc = api().setPropertyString(_handle, "gapless-audio", _gapless ? "yes" : "no");
    if (rc < 0 && !isMissingProperty(rc))
        DiagLog::warn(kModule, QStringLiteral("gapless_unavailable"),
                      {{QStringLiteral("error_type"), QStringLiteral("MpvError")}}, engineErrorText(api(), rc));
}

void MpvAudioPlayerBackend::applyReplayGain() {
    if (!_handle) return;
    // Exact names only: "Track" turns it off.
    const char *mode = _replayGain == QLatin1String("track")   ? "track"
                       : _replayGain == QLatin1String("album") ? "album"
                                                               : "no";
    const int rc = api().setPropertyString(_handle, "replaygain", mode);
    if (rc < 0) {
        if (!isMissingProperty(rc))
            DiagLog::warn(kModule, QStringLiteral("replaygain_unavailable"),
                          {{QStringLiteral("error_type"), QStringLiteral("MpvError")}}, engineErrorText(api(), rc));
        return;
    }
    DiagLog::diagnostic(kModule, QStringLiteral("replaygain_applied"), {{QStringLiteral("mode"), QString::fromLatin1(mode)}});
}

void MpvAudioPlayerBackend::applyHeaders(mpv_handle *handle) {
    // One list entry per header: the engine splits a plain text at commas.
    std::vector<QByteArray> lines;
    if (_headers)
        for (auto it = _headers->cbegin(); it != _headers->cend(); ++it)
            lines.push_back((it.key() + QStringLiteral(": ") + it.value()).toUtf8());
    std::vector<mpv_node> items(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        items[i].format = MPV_FORMAT_STRING;
        items[i].u.string = lines[i].data();
    }
    mpv_node_list list{};
    list.num = int(items.size());
    list.values = items.data();
    mpv_node node{};
    node.format = MPV_FORMAT_NODE_ARRAY;
    node.u.list = &list;
    const int rc = api().setProperty(handle, "http-header-fields", MPV_FORMAT_NODE, &node);
    if (rc < 0) throw MpvError(rc, QStringLiteral("http headers: ") + engineErrorText(api(), rc));
}

std::optional<QString> MpvAudioPlayerBackend::propertyText(const char *name) const {
    if (!_handle) return std::nullopt;
    char *text = api().getPropertyString(_handle, name);
    if (!text) return std::nullopt;
    const QString result = QString::fromUtf8(text);
    api().free(text);
    return result;
}

QStringList MpvAudioPlayerBackend::httpHeaderFields() const {
    QStringList fields;
    if (!_handle) return fields;
    mpv_node node{};
    if (api().getProperty(_handle, "http-header-fields", MPV_FORMAT_NODE, &node) < 0) return fields;
    if (node.format == MPV_FORMAT_NODE_ARRAY && node.u.list)
        for (int i = 0; i < node.u.list->num; ++i)
            if (node.u.list->values[i].format == MPV_FORMAT_STRING)
                fields << QString::fromUtf8(node.u.list->values[i].u.string);
    api().freeNodeContents(&node);
    return fields;
}

// ---- events ------------------------------------------------------------------

void MpvAudioPlayerBackend::reportFailure(int code) {
    // The engine quotes the stream URL, which carries the token.
    const QString detail = redactSensitive(QStringLiteral("Playback failed: ") + _pump->failureReason(code));
    DiagLog::warn(kModule, QStringLiteral("backend_playback_error"), {{QStringLiteral("error_code"), code}}, detail);
    // No sound device or sound server: nothing a retry of the stream mends,
    // and the engine's words mean little to a listener.
    if (code == MPV_ERROR_AO_INIT_FAILED) {
        emit errorReported(AppLocalizations::of().text(QStringLiteral("playerBar.noAudioOutput")));
        return;
    }
    emit errorReported(detail);
}

template <typename T, typename Signal>
void MpvAudioPlayerBackend::publish(std::optional<T> &last, const T &value, Signal signal) {
    if (last && *last == value) return;
    last = value;
    std::invoke(signal, this, value);
}

void MpvAudioPlayerBackend::reportPosition(bool force) {
    if (!_positionMs || _reportedPositionMs == _positionMs) return;
    const qint64 now = *_positionMs;
    // Paused, the engine's few last moves are each told: they are where
    // playback will go on from.
    const bool paused = _playing && !*_playing;
    const bool due = force || paused || _reportNextPosition || !_reportedPositionMs || now < *_reportedPositionMs ||
                     now - *_reportedPositionMs >= positionReportStep.count();
    if (!due) return;
    _reportNextPosition = false;
    _reportedPositionMs = now;
    emit positionChanged(Duration(now));
}

void MpvAudioPlayerBackend::readPosition() {
    if (!_handle) return;
    double seconds = 0;
    if (api().getProperty(_handle, "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0 || !std::isfinite(seconds)) return;
    takeEnginePosition(seconds);
}

void MpvAudioPlayerBackend::takeEnginePosition(double seconds) {
    _positionMs = _seek.position(seconds);
}

void MpvAudioPlayerBackend::syncPositionSource() {
    const bool moving = _handle && _itemLoaded && _enginePaused == false;
    if (moving) {
        if (_timePosObserved) {
            _engine->unobserve(timePosPropertyId);
            _timePosObserved = false;
        }
        if (!_positionPoll.isActive()) _positionPoll.start(int(positionReportStep.count()));
        return;
    }
    _positionPoll.stop();
    if (!_timePosObserved && _engine) {
        // The engine tells the current value first.
        _engine->observe(timePosPropertyId, "time-pos", MPV_FORMAT_DOUBLE);
        _timePosObserved = true;
    }
}

void MpvAudioPlayerBackend::pollPosition() {
    readPosition();
    reportPosition(false);
    if (!_handle || !_itemLoaded || _enginePaused != false) return;
    // Next when the position will have moved by a step since the last
    // report (a little after, for the timer's slack). The engine's clock
    // moves in jumps of its audio buffers: a read that found it just short
    // of the step waits for the next jump instead of asking again every few
    // milliseconds (which woke the app about 13 times a second where 5 do).
    qint64 wait = positionReportStep.count();
    if (_positionMs && _reportedPositionMs && *_positionMs >= *_reportedPositionMs)
        wait = std::clamp<qint64>(positionReportStep.count() - (*_positionMs - *_reportedPositionMs),
                                  shortestPositionWait.count(), positionReportStep.count());
    _positionPoll.start(int(wait + 5));
}

void MpvAudioPlayerBackend::handleEvent(const MpvEvent &event) {
    switch (event.kind) {
    case MpvEvent::Kind::propertyChanged: handlePropertyChange(event); break;
    case MpvEvent::Kind::startFile:
        // Reported before the pump forgets the engine's message of that file.
        if (_pendingFailure) reportFailure(*std::exchange(_pendingFailure, std::nullopt));
        publish(_completed, false, &AudioPlayerBackend::completedChanged);
        publish(_buffering, true, &AudioPlayerBackend::bufferingChanged);
        _itemLoaded = false;
        _seek.clear();
        syncPositionSource();
        break;
    case MpvEvent::Kind::fileLoaded:
        _loadPending = false;
        _itemLoaded = true;
        if (const auto target = std::exchange(_seekAfterLoad, std::nullopt)) {
            const int rc = startSeek(target->count());
            if (rc < 0)
                DiagLog::warn(kModule, QStringLiteral("backend_seek_after_load_failed"), {},
                              engineErrorText(api(), rc));
        }
        publishBufferingFromEngine();
        syncPositionSource();
        break;
    case MpvEvent::Kind::playbackRestart:
        // Playback starts again after a load or a seek: its place is told
        // now, not at the next step.
        publishBufferingFromEngine();
        _seek.restarted();
        readPosition();
        reportPosition(false);
        break;
    case MpvEvent::Kind::endFile:
        _itemLoaded = false;
        _seek.clear();
        syncPositionSource();
        publish(_buffering, false, &AudioPlayerBackend::bufferingChanged);
        if (event.endReason == MPV_END_FILE_REASON_EOF) {
            reportPosition(true);
            publish(_completed, true, &AudioPlayerBackend::completedChanged);
        } else if (event.endReason == MPV_END_FILE_REASON_ERROR) {
            _loadPending = false;
            _seekAfterLoad.reset();
            if (_pendingFailure) reportFailure(*std::exchange(_pendingFailure, std::nullopt));
            _pendingFailure = event.endError;
        }
        break;
    case MpvEvent::Kind::shutdown: terminateEngine(); break;
    default: break;
    }
}

void MpvAudioPlayerBackend::publishBufferingFromEngine() {
    if (!_handle) return;
    int flag = 0;
    if (api().getProperty(_handle, "paused-for-cache", MPV_FORMAT_FLAG, &flag) >= 0)
        publish(_buffering, flag != 0, &AudioPlayerBackend::bufferingChanged);
}

void MpvAudioPlayerBackend::handlePropertyChange(const MpvEvent &event) {
    const std::optional<bool> &flag = event.flag;
    const std::optional<double> &number = event.number;
    switch (PropertyId(event.propertyId)) {
    case pausePropertyId:
        // A pause stops where the engine is, not where the last report was.
        if (!flag) break;
        _enginePaused = *flag;
        // Playing again, the engine's time-pos runs on from a paused seek's
        // landing.
        if (!*flag) _seek.clear();
        syncPositionSource();
        if (!_opened) {
            _playing = !*flag;
            break;
        }
        if (*flag) {
            readPosition();
            reportPosition(true);
        }
        publish(_playing, !*flag, &AudioPlayerBackend::playingChanged);
        break;
    case eofReachedPropertyId:
        if (flag) publish(_completed, *flag, &AudioPlayerBackend::completedChanged);
        break;
    case timePosPropertyId:
        if (number) {
            const std::optional<qint64> last = _positionMs;
            takeEnginePosition(*number);
            if (_positionMs != last) reportPosition(false);
        }
        break;
    case durationPropertyId:
        if (number) {
            const qint64 ms = std::max<qint64>(0, toMilliseconds(*number));
            if (_durationMs != ms) {
                _durationMs = ms;
                emit durationChanged(Duration(ms));
            }
        }
        break;
    case pausedForCachePropertyId:
        if (flag) publish(_buffering, *flag, &AudioPlayerBackend::bufferingChanged);
        break;
    case demuxerCacheTimePropertyId:
        if (number) {
            const qint64 ms = std::max<qint64>(0, toMilliseconds(*number));
            if (_bufferMs != ms) {
                _bufferMs = ms;
                emit bufferChanged(Duration(ms));
            }
        }
        break;
    case audioBitratePropertyId: {
        const std::optional<double> bitrate = number && *number > 0 ? number : std::nullopt;
        publish(_bitrate, bitrate, &AudioPlayerBackend::audioBitrateChanged);
        break;
    }
    case audioParamsPropertyId: {
        std::optional<int> sampleRate;
        if (const mpv_node *node = event.node) {
            if (node->format == MPV_FORMAT_NODE_MAP && node->u.list) {
                for (int i = 0; i < node->u.list->num; ++i) {
                    if (qstrcmp(node->u.list->keys[i], "samplerate") != 0) continue;
                    const mpv_node &value = node->u.list->values[i];
                    if (value.format == MPV_FORMAT_INT64 && value.u.int64 > 0) sampleRate = int(value.u.int64);
                }
            }
        }
        const std::optional<QString> codec =
            sampleRate ? audioCodecCandidate(propertyText("audio-codec-name"), propertyText("audio-codec")) : std::nullopt;
        publish(_codec, codec, &AudioPlayerBackend::audioCodecChanged);
        publish(_sampleRate, sampleRate, &AudioPlayerBackend::audioSampleRateChanged);
        break;
    }
    }
}

}  // namespace moravine
