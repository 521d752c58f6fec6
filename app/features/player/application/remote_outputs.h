#pragma once
// The three remote outputs the music player mirrors its transport to: a
// XiaoAi speaker (through its bridge), the server's own sound output and an
// AirPlay receiver. Each is one RemoteOutput: its configuration (enabled,
// auto-push, the selected device) and its playback coordinator. The player
// only reads the configuration, switches auto-push off on the other outputs
// when one becomes the auto-push target, and calls pushTrack, control and
// seek without waiting for them (a coordinator logs its own failures).
//
// The player owns this interface; the casting feature implements it and
// defines the three providers (features/casting/application/
// remote_output_providers.cpp): each holds the output bound to its settings
// holder and its coordinator (output_settings.h, xiaoai_state.h and the
// *_coordinator.h files there). The base class is an output that is
// disabled, never changes and does nothing (tests use it), and says so when
// it is asked to act.

#include "core/providers/provider.h"
#include "library/domain/track.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

struct RemoteOutputConfig {
    bool enabled = false;
    bool autoPushEnabled = false;
    std::optional<QString> selectedDeviceId;  // the XiaoAi speaker; none elsewhere

    // The output takes every track the player starts.
    bool isActive() const { return enabled && autoPushEnabled; }
    friend bool operator==(const RemoteOutputConfig &, const RemoteOutputConfig &) = default;
};

// The speaker's transport actions; the player sends play, pause, next,
// previous and stop.
enum class XiaoAiControlAction { play, pause, next, previous, stop, shuffle };

QString xiaoAiControlActionWord(XiaoAiControlAction action);
// "play", "pause", "stop", "next" and "previous" map to their action; any
// other word to play.
XiaoAiControlAction xiaoAiControlActionFor(const QString &word);

class RemoteOutput : public QObject {
    Q_OBJECT
public:
    explicit RemoteOutput(QString name, QObject *parent = nullptr);

    const QString &name() const { return _name; }
    virtual RemoteOutputConfig config() const { return {}; }
    virtual void setAutoPushEnabled(bool enabled);

    // Plays the track on the output.
    virtual QCoro::Task<void> pushTrack(Track track);
    // A transport word ("play", "pause", "stop", ...); `force` sends it even
    // while auto-push is off.
    virtual QCoro::Task<void> control(QString action, bool force = false);
    virtual QCoro::Task<void> seek(std::chrono::milliseconds position);

Q_SIGNALS:
    void configChanged();

private:
    QString _name;
};

extern const Provider<RemoteOutput> xiaoAiOutputProvider;
extern const Provider<RemoteOutput> localOutputProvider;
extern const Provider<RemoteOutput> airPlayOutputProvider;

class ProviderContainer;

// The calls a player's hooks make on one of the outputs above, read from
// `container` when they run: nothing happens when the container or the
// output is gone. `provider` is one of the three, which live as long as the
// program.
QCoro::Task<void> pushToOutput(QPointer<ProviderContainer> container, const Provider<RemoteOutput> *provider,
                               Track track);
QCoro::Task<void> controlOutput(QPointer<ProviderContainer> container, const Provider<RemoteOutput> *provider,
                                QString action);
QCoro::Task<void> seekOutput(QPointer<ProviderContainer> container, const Provider<RemoteOutput> *provider,
                             std::chrono::milliseconds position);

}  // namespace moravine
