#pragma once
// One libmpv instance and the pump of its events, shared by the players.
//
// MpvEngine owns the handle: it opens libmpv (MediaEngine), creates the
// instance, sets its options in order, starts it, and ends it (joining the
// engine's threads) when the last owner lets go. It also holds the few
// calls every player makes the same way: commands, the loadfile with named
// arguments, a property as text, and the text of an error code.
//
// MpvEventPump turns the engine's events into MpvEvent values on the thread
// of the pump (the UI thread): libmpv's wakeup callback, which runs on any
// engine thread, only queues one drain; the drain reads every waiting event
// without blocking and hands each, decoded, to the handler. It keeps the
// engine's latest message (errors win over warnings; cleared when a new
// file starts), already redacted, for the detail of a failure.
//
//   auto engine = std::make_shared<MpvEngine>(options, QStringLiteral("player"));
//   engine->observe(1, "pause", MPV_FORMAT_FLAG);
//   auto *pump = new MpvEventPump(engine, [this](const MpvEvent &e) { ... }, this);
//
// A player keeps only what is its own: which properties it watches and what
// it makes of them, and its own settings.

#include "core/media/media_engine.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

namespace moravine {

class MpvEngine {
public:
    using Options = QList<std::pair<QByteArray, QByteArray>>;

    // Opens libmpv when needed and starts an instance with `options`, in
    // order. An option the engine refuses is logged (module `module`, action
    // "<logPrefix>option_refused") and skipped. `noun` names the engine in
    // the reasons ("media engine"). Throws MediaEngineError with the reason
    // when the library is missing or the instance cannot be made or started.
    MpvEngine(const Options &options, const QString &module, const QString &logPrefix = {},
              const QString &noun = QStringLiteral("media engine"));
    virtual ~MpvEngine();
    MpvEngine(const MpvEngine &) = delete;
    MpvEngine &operator=(const MpvEngine &) = delete;

    mpv_handle *handle() const { return _handle; }
    const LibmpvApi &api() const { return *_api; }

    // The engine's own words for an error code ("error <code>" without any).
    QString errorText(int code) const;
    static QString errorText(const LibmpvApi &api, int code);

    // Each change of the property arrives as a propertyChanged event with `id`.
    void observe(quint64 id, const char *name, mpv_format format) const;
    // No more changes arrive for `id` (events already queued may).
    void unobserve(quint64 id) const;
    // The engine's messages from `level` up arrive as logMessage events.
    void requestLogMessages(const char *level) const;

    // The libmpv result (negative: an error code).
    int command(std::initializer_list<const char *> args) const;
    // "loadfile <target> replace [<options>]" with named arguments: the
    // positions of loadfile's arguments differ between engine versions.
    int loadFile(const QByteArray &target, const QByteArray &options) const;
    int setFlag(const char *name, bool value) const;
    int setDouble(const char *name, double value) const;
    int setText(const char *name, const QByteArray &value) const;
    // A property as text; none when the engine has none now.
    std::optional<QString> propertyText(const char *name) const;

    // Seconds as the engine reads them from milliseconds ("12.345").
    static QByteArray secondsText(qint64 ms);

private:
    const LibmpvApi *_api = nullptr;
    mpv_handle *_handle = nullptr;
};

// One engine event, decoded. Pointers point into the engine's event and are
// valid only while the handler runs.
struct MpvEvent {
    enum class Kind { propertyChanged, startFile, fileLoaded, playbackRestart, endFile, logMessage, shutdown, other };
    Kind kind = Kind::other;

    // propertyChanged: the id given to observe(), and the value when it has
    // one of these forms (a number only when finite).
    quint64 propertyId = 0;
    std::optional<bool> flag;
    std::optional<double> number;
    const mpv_node *node = nullptr;

    // endFile: why the file ended, and the error code when it failed.
    mpv_end_file_reason endReason = MPV_END_FILE_REASON_EOF;
    int endError = 0;

    // logMessage: "prefix: text", redacted; its level's name and value.
    QString logText;
    QString logLevelName;
    int logLevel = 0;
};

class MpvEventPump : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const MpvEvent &)>;

    // Starts listening: every event from now on reaches `handler` on this
    // object's thread. `afterDrain`, when given, runs after each drain, also
    // one the handler stopped on the way (events the engine hands out later
    // in the same batch, such as its messages, have been read by then).
    MpvEventPump(std::shared_ptr<MpvEngine> engine, Handler handler, std::function<void()> afterDrain = {},
                 QObject *parent = nullptr);
    ~MpvEventPump() override;

    // No more events reach the handler (also from inside it: the drain stops
    // there). The engine is let go. Idempotent.
    void stop();
    bool isRunning() const { return _engine != nullptr; }

    // The engine's latest message for the current file, redacted; empty when
    // none. Errors win over warnings.
    const QString &lastEngineMessage() const { return _lastEngineMessage; }
    void clearLastEngineMessage() { _lastEngineMessage.clear(); }
    // The error's text, with the latest message in brackets when there is one.
    QString failureReason(int code) const;

private:
    static void onWakeup(void *context);
    void drain();
    static MpvEvent decode(const mpv_event &event);

    std::shared_ptr<MpvEngine> _engine;
    const LibmpvApi *_api = nullptr;  // the library's table outlives every engine
    Handler _handler;
    std::function<void()> _afterDrain;
    std::atomic<bool> _drainQueued{false};
    QString _lastEngineMessage;
};

}  // namespace moravine
