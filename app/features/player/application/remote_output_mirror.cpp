/*
 * Repeats the player's track starts, controls and seeks on up to three remote outputs, reached
 * through injected hooks. The constructor fills each hook left out, so the methods call them
 * without null checks. A mirrored command asks each output at that moment whether it is active,
 * then passes the hook's task to detached() with a label instead of awaiting it, so the player
 * does not wait for a remote output. Tracks that stay on the device are not pushed.
 */
#include "features/player/application/remote_output_mirror.h"

#include "features/player/application/player_controller_internal.h"

namespace moravine {

using namespace player_internal;

// The prefixes are matched with their case and only at the start: "local:12" stays, "Local:12"
// does not.
bool staysOnDevice(const QString &trackId) {
    return trackId.startsWith(QLatin1String("local:")) || trackId.startsWith(QLatin1String("audiobook:"));
}

bool staysOnDevice(const Track &track) { return staysOnDevice(track.id); }

RemoteOutputMirror::RemoteOutputMirror(RemoteOutputHooks hooks) : _hooks(std::move(hooks)) {
    auto &h = _hooks;
    // An activity hook left out answers false, which keeps its output out of the mirrored
    // commands. The action hooks need a default as well, because pushToXiaoAi() calls one without
    // asking for activity first.
    if (!h.isXiaoAiAutoPushActive) h.isXiaoAiAutoPushActive = [] { return false; };
    if (!h.autoPushXiaoAiTrack) h.autoPushXiaoAiTrack = [](Track) { return done(); };
    if (!h.controlXiaoAi) h.controlXiaoAi = [](XiaoAiControlAction) { return done(); };
    if (!h.isLocalOutputAutoPushActive) h.isLocalOutputAutoPushActive = [] { return false; };
    if (!h.autoPushLocalOutputTrack) h.autoPushLocalOutputTrack = [](Track) { return done(); };
    if (!h.controlLocalOutput) h.controlLocalOutput = [](QString) { return done(); };
    if (!h.seekLocalOutput) h.seekLocalOutput = [](double) { return done(); };
    if (!h.isAirPlayAutoPushActive) h.isAirPlayAutoPushActive = [] { return false; };
    if (!h.autoPushAirPlayTrack) h.autoPushAirPlayTrack = [](Track) { return done(); };
    if (!h.controlAirPlay) h.controlAirPlay = [](QString) { return done(); };
    if (!h.seekAirPlay) h.seekAirPlay = [](qint64) { return done(); };
}

bool RemoteOutputMirror::isActive() const {
    return _hooks.isXiaoAiAutoPushActive() || _hooks.isLocalOutputAutoPushActive() || _hooks.isAirPlayAutoPushActive();
}

void RemoteOutputMirror::trackStarted(const Track &track) const {
    if (staysOnDevice(track)) return;
    if (_hooks.isXiaoAiAutoPushActive()) detached(_hooks.autoPushXiaoAiTrack(track), QStringLiteral("xiaoai_push"));
    if (_hooks.isLocalOutputAutoPushActive())
        detached(_hooks.autoPushLocalOutputTrack(track), QStringLiteral("local_output_push"));
    if (_hooks.isAirPlayAutoPushActive())
        detached(_hooks.autoPushAirPlayTrack(track), QStringLiteral("airplay_push"));
}

void RemoteOutputMirror::control(const QString &action) const {
    if (_hooks.isXiaoAiAutoPushActive())
        detached(_hooks.controlXiaoAi(xiaoAiControlActionFor(action)), QStringLiteral("xiaoai_control"));
    if (_hooks.isLocalOutputAutoPushActive())
        detached(_hooks.controlLocalOutput(action), QStringLiteral("local_output_control"));
    if (_hooks.isAirPlayAutoPushActive()) detached(_hooks.controlAirPlay(action), QStringLiteral("airplay_control"));
}

// Two of the three outputs have a seek hook, so isActive() can be true while nothing is sent here.
// Their units differ: 61,500 ms goes out as 61.5 seconds to one and as 61500 to the other.
void RemoteOutputMirror::seek(std::chrono::milliseconds position) const {
    if (_hooks.isLocalOutputAutoPushActive())
        detached(_hooks.seekLocalOutput(double(position.count()) / 1000.0), QStringLiteral("local_output_seek"));
    if (_hooks.isAirPlayAutoPushActive())
        detached(_hooks.seekAirPlay(position.count()), QStringLiteral("airplay_seek"));
}

// Pushes even when auto push is off, unlike trackStarted(), but still holds back tracks that stay
// on the device.
void RemoteOutputMirror::pushToXiaoAi(const Track &track) const {
    if (staysOnDevice(track)) return;
    detached(_hooks.autoPushXiaoAiTrack(track), QStringLiteral("xiaoai_push"));
}

}  // namespace moravine
