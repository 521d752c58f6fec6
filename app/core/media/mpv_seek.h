#pragma once
// The place of a seek, and the landing of one made while paused.
//
// Seeks are exact: the engine lands on the time asked for, never on the
// keyframe or packet before it. Paused, though, the engine's clock does not
// stay on that landing: with sound it lags by the audio its output held at
// the pause (a fifth of a second or so), with a picture it moves on to the
// time of the next frame; playback still goes on from the landing itself.
// So a seek made while paused is told at its landing (capped at the length)
// from the engine's report that the seek is done until playback goes on,
// the file stops, or a file starts or ends; the player says when with
// restarted() and clear().

#include <QtGlobal>

#include <optional>

namespace moravine {

class MpvEngine;

class MpvSeek {
public:
    // Asks `engine` for an exact seek to `targetMs` (a place before the
    // start is the start: the engine would count a negative one from the
    // end). The libmpv result; a seek the engine refuses changes nothing.
    int start(const MpvEngine &engine, qint64 targetMs);
    // The engine reported playback restarted: a paused seek is done.
    void restarted() {
        if (_landingMs) _done = true;
    }
    // Playback goes on, or the file stopped, started or ended.
    void clear() {
        _landingMs.reset();
        _done = false;
    }
    // The landing of a paused seek that is done, held; none otherwise.
    std::optional<qint64> heldLanding() const { return _done ? _landingMs : std::nullopt; }
    // The position to tell for the engine's time-pos `seconds`.
    qint64 position(double seconds) const;

private:
    std::optional<qint64> _landingMs;
    bool _done = false;
};

}  // namespace moravine
