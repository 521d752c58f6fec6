/*
 * Starts a libmpv instance, wraps the calls made on it, and carries its events from the engine's
 * threads to a handler on the pump's thread. An event's path: onWakeup() queues drain(), which
 * reads until nothing waits, decodes each raw event into an MpvEvent, passes it to the handler and
 * finally runs the after-drain callback. The pump shares ownership of the engine, and an empty
 * _engine means it has stopped. _drainQueued is the flag that both the engine's threads and the
 * pump's thread change.
 */
#include "core/media/mpv_engine.h"

#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/redaction.h"

#include <QMetaObject>

#include <cmath>
#include <utility>
#include <vector>

namespace moravine {

// ---- the engine ---------------------------------------------------------------

MpvEngine::MpvEngine(const Options &options, const QString &module, const QString &logPrefix, const QString &noun) {
    _api = &MediaEngine::libmpv();
    mpv_handle *handle = _api->create();
    if (!handle) throw MediaEngineError(QStringLiteral("the %1 could not be created").arg(noun).toStdString());
    // The engine's own scripts (its on-screen console and statistics page,
    // its profile switcher, any the user keeps for the command-line player)
    // have nothing to draw or do here, and each runs an interpreter thread
    // of its own in every player. A caller's options come after and win.
    static constexpr std::pair<const char *, const char *> kNoScripts[] = {
        {"load-scripts", "no"}, {"load-stats-overlay", "no"}, {"load-osd-console", "no"}, {"load-auto-profiles", "no"}};
    // Results are ignored here: an engine build without one of these options refuses it and still
    // starts.
    for (const auto &[name, value] : kNoScripts) _api->setOptionString(handle, name, value);
    for (const auto &[name, value] : options) {
        const int rc = _api->setOptionString(handle, name.constData(), value.constData());
        if (rc < 0)
            DiagLog::warn(module, logPrefix + QStringLiteral("option_refused"),
                          {{QStringLiteral("option"), QString::fromUtf8(name)}, {QStringLiteral("error_code"), rc}});
    }
    const int rc = _api->initialize(handle);
    if (rc < 0) {
        // The destructor does not run for a constructor that throws, so the handle must be ended
        // here.
        _api->terminateDestroy(handle);
        throw MediaEngineError(
            QStringLiteral("the %1 failed to start: %2").arg(noun, errorText(*_api, rc)).toStdString());
    }
    _handle = handle;
}

MpvEngine::~MpvEngine() {
    _api->setWakeupCallback(_handle, nullptr, nullptr);
    // Joins the engine's threads: no callback runs after this.
    _api->terminateDestroy(_handle);
}

QString MpvEngine::errorText(const LibmpvApi &api, int code) {
    const char *text = api.errorString ? api.errorString(code) : nullptr;
    return text ? QString::fromUtf8(text) : QStringLiteral("error %1").arg(code);
}

QString MpvEngine::errorText(int code) const { return errorText(*_api, code); }

void MpvEngine::observe(quint64 id, const char *name, mpv_format format) const {
    _api->observeProperty(_handle, id, name, format);
}

void MpvEngine::unobserve(quint64 id) const { _api->unobserveProperty(_handle, id); }

void MpvEngine::requestLogMessages(const char *level) const { _api->requestLogMessages(_handle, level); }

int MpvEngine::command(std::initializer_list<const char *> args) const {
    std::vector<const char *> argv(args);
    argv.push_back(nullptr);
    return _api->command(_handle, argv.data());
}

// Passes a map of argument names to values. The arrays and the list live on this stack, which is
// enough because the call is synchronous.
int MpvEngine::loadFile(const QByteArray &target, const QByteArray &options) const {
    const char *keys[] = {"name", "url", "flags", "options"};
    mpv_node values[4]{};
    const char *texts[] = {"loadfile", target.constData(), "replace", options.constData()};
    for (int i = 0; i < 4; ++i) {
        values[i].format = MPV_FORMAT_STRING;
        values[i].u.string = const_cast<char *>(texts[i]);
    }
    mpv_node_list list{};
    // Without options the count is 3, so the fourth entry, already filled with an empty string, is
    // left out of the call.
    list.num = options.isEmpty() ? 3 : 4;
    list.values = values;
    list.keys = const_cast<char **>(keys);
    mpv_node args{};
    args.format = MPV_FORMAT_NODE_MAP;
    args.u.list = &list;
    return _api->commandNode(_handle, &args, nullptr);
}

int MpvEngine::setFlag(const char *name, bool value) const {
    // MPV_FORMAT_FLAG is read through an int pointer, so a bool's address would have the wrong
    // size.
    int flag = value ? 1 : 0;
    return _api->setProperty(_handle, name, MPV_FORMAT_FLAG, &flag);
}

int MpvEngine::setDouble(const char *name, double value) const {
    return _api->setProperty(_handle, name, MPV_FORMAT_DOUBLE, &value);
}

int MpvEngine::setText(const char *name, const QByteArray &value) const {
    return _api->setPropertyString(_handle, name, value.constData());
}

std::optional<QString> MpvEngine::propertyText(const char *name) const {
    char *text = _api->getPropertyString(_handle, name);
    if (!text) return std::nullopt;
    // Copied first: the buffer comes from libmpv and must go back through its own free function.
    const QString result = QString::fromUtf8(text);
    _api->free(text);
    return result;
}

QByteArray MpvEngine::secondsText(qint64 ms) { return QByteArray::number(double(ms) / 1000.0, 'f', 3); }

// ---- the pump -----------------------------------------------------------------

MpvEventPump::MpvEventPump(std::shared_ptr<MpvEngine> engine, Handler handler, std::function<void()> afterDrain,
                           QObject *parent)
    : QObject(parent), _engine(std::move(engine)), _handler(std::move(handler)), _afterDrain(std::move(afterDrain)) {
    if (!_engine) return;
    _api = &_engine->api();
    // Last, because an engine thread may call onWakeup() as soon as this is set, and by then the
    // members must be ready.
    _engine->api().setWakeupCallback(_engine->handle(), &MpvEventPump::onWakeup, this);
}

MpvEventPump::~MpvEventPump() { stop(); }

// Emptying _engine first makes a repeated call do nothing and ends the loop in drain(). The local
// pointer keeps the engine alive until its callback is removed.
void MpvEventPump::stop() {
    const std::shared_ptr<MpvEngine> engine = std::exchange(_engine, nullptr);
    // Removed under the engine's lock: no wakeup reaches this object after.
    if (engine) engine->api().setWakeupCallback(engine->handle(), nullptr, nullptr);
}

QString MpvEventPump::failureReason(int code) const {
    // _api is kept after stop(), so a code can still be put into words once the engine is gone.
    QString reason = _api ? MpvEngine::errorText(*_api, code) : QStringLiteral("error %1").arg(code);
    if (!_lastEngineMessage.isEmpty()) reason += QStringLiteral(" (") + _lastEngineMessage + QLatin1Char(')');
    return reason;
}

void MpvEventPump::onWakeup(void *context) {
    // Any engine thread: only queue one drain on the pump's thread.
    auto *self = static_cast<MpvEventPump *>(context);
    // exchange() gives the old value: the first wakeup sees false and queues a drain, later ones
    // see true and return until drain() resets it.
    if (self->_drainQueued.exchange(true)) return;
    // With self as the context object, Qt drops the queued call if the pump is destroyed before it
    // runs.
    QMetaObject::invokeMethod(self, [self] { self->drain(); }, Qt::QueuedConnection);
}

void MpvEventPump::drain() {
    // Reset before reading: an event arriving after the last read below then queues another drain.
    // Reset at the end, its wakeup could be swallowed and the event left waiting.
    _drainQueued.store(false);
    if (!_engine) return;  // queued before the pump stopped
    // The handler may stop the pump (or end its player): stop reading then.
    // The engine is held for each event, whose data belongs to it.
    while (_engine) {
        const std::shared_ptr<MpvEngine> engine = _engine;
        const mpv_event *raw = engine->api().waitEvent(engine->handle(), 0);
        if (!raw || raw->event_id == MPV_EVENT_NONE) break;
        const MpvEvent event = decode(*raw);
        // Lower level values are more severe. Warning A fills the empty message, error B replaces
        // it, warning C is dropped, and error D replaces B.
        if (event.kind == MpvEvent::Kind::logMessage && !event.logText.isEmpty() &&
            (event.logLevel <= MPV_LOG_LEVEL_ERROR || _lastEngineMessage.isEmpty()))
            _lastEngineMessage = event.logText;
        if (_handler) _handler(event);
        // After the handler, so one called for startFile can still read the message of the
        // previous file.
        if (event.kind == MpvEvent::Kind::startFile) _lastEngineMessage.clear();
    }
    if (_afterDrain) _afterDrain();
}

MpvEvent MpvEventPump::decode(const mpv_event &raw) {
    MpvEvent event;
    switch (raw.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        event.kind = MpvEvent::Kind::propertyChanged;
        event.propertyId = raw.reply_userdata;
        const auto *property = static_cast<const mpv_event_property *>(raw.data);
        // A property with no value now arrives without data; the handler then gets the id and no
        // value.
        if (!property || !property->data) break;
        if (property->format == MPV_FORMAT_FLAG) {
            event.flag = *static_cast<const int *>(property->data) != 0;
        } else if (property->format == MPV_FORMAT_DOUBLE) {
            const double number = *static_cast<const double *>(property->data);
            if (std::isfinite(number)) event.number = number;
        } else if (property->format == MPV_FORMAT_NODE) {
            // Not copied: libmpv frees the node at the next waitEvent() on this handle.
            event.node = static_cast<const mpv_node *>(property->data);
        }
        break;
    }
    case MPV_EVENT_START_FILE: event.kind = MpvEvent::Kind::startFile; break;
    case MPV_EVENT_FILE_LOADED: event.kind = MpvEvent::Kind::fileLoaded; break;
    case MPV_EVENT_PLAYBACK_RESTART: event.kind = MpvEvent::Kind::playbackRestart; break;
    case MPV_EVENT_END_FILE: {
        event.kind = MpvEvent::Kind::endFile;
        if (const auto *end = static_cast<const mpv_event_end_file *>(raw.data)) {
            event.endReason = end->reason;
            event.endError = end->error;
        }
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        event.kind = MpvEvent::Kind::logMessage;
        const auto *log = static_cast<const mpv_event_log_message *>(raw.data);
        if (!log) break;
        const QString text = QString::fromUtf8(log->text).trimmed();
        // The engine quotes stream URLs, which carry the token.
        if (!text.isEmpty()) event.logText = redactSensitive(QString::fromUtf8(log->prefix) + QStringLiteral(": ") + text);
        event.logLevelName = QString::fromUtf8(log->level);
        event.logLevel = log->log_level;
        break;
    }
    case MPV_EVENT_SHUTDOWN: event.kind = MpvEvent::Kind::shutdown; break;
    default: break;
    }
    return event;
}

}  // namespace moravine
