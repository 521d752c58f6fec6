#pragma once
// RemoteOutputMirror: repeats a player's transport on the remote outputs
// (a XiaoAi speaker, the server's local sound output, an AirPlay receiver)
// that have auto-push on, while the player keeps its own engine muted. Each
// output is reached through hooks read at the moment of use, so it always
// sees the outputs' current configuration; nothing it starts is waited for
// (a failure is logged). An absent hook counts as an inactive output.
//
// Any player that mirrors to the outputs can use it: the music player does;
// the audiobook player has the same hooks.

#include "features/player/application/remote_outputs.h"
#include "library/domain/track.h"

#include <QString>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

namespace moravine {

// A track that lives on this computer (a local file, an audiobook chapter
// played from its own file): no remote output is ever sent it.
bool staysOnDevice(const Track &track);
bool staysOnDevice(const QString &trackId);

struct RemoteOutputHooks {
    std::function<bool()> isXiaoAiAutoPushActive;
    std::function<QCoro::Task<void>(Track)> autoPushXiaoAiTrack;
    std::function<QCoro::Task<void>(XiaoAiControlAction)> controlXiaoAi;
    std::function<bool()> isLocalOutputAutoPushActive;
    std::function<QCoro::Task<void>(Track)> autoPushLocalOutputTrack;
    std::function<QCoro::Task<void>(QString)> controlLocalOutput;
    std::function<QCoro::Task<void>(double)> seekLocalOutput;  // seconds
    std::function<bool()> isAirPlayAutoPushActive;
    std::function<QCoro::Task<void>(Track)> autoPushAirPlayTrack;
    std::function<QCoro::Task<void>(QString)> controlAirPlay;
    std::function<QCoro::Task<void>(qint64)> seekAirPlay;  // whole milliseconds
};

class RemoteOutputMirror {
public:
    explicit RemoteOutputMirror(RemoteOutputHooks hooks = {});

    // Some output has auto-push on: the local engine stays muted.
    bool isActive() const;
    // A track started: every active output gets it, unless it stays on the
    // device (then they get nothing, and stay as they were).
    void trackStarted(const Track &track) const;
    // A control word ("play", "pause", "stop", ...) for every active output.
    void control(const QString &action) const;
    // The outputs that can seek follow the player's position.
    void seek(std::chrono::milliseconds position) const;
    // The XiaoAi speaker changed while it plays: the track goes to the new one.
    void pushToXiaoAi(const Track &track) const;

private:
    RemoteOutputHooks _hooks;
};

}  // namespace moravine
