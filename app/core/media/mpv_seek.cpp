/*
 * Sends exact seeks to the engine and, for one made while paused, keeps the landing that
 * position() reports in place of the engine's clock once restarted() has marked it done.
 */
#include "core/media/mpv_seek.h"

#include "core/media/mpv_engine.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace moravine {

int MpvSeek::start(const MpvEngine &engine, qint64 targetMs) {
    const qint64 target = std::max<qint64>(0, targetMs);
    const QByteArray seconds = MpvEngine::secondsText(target);
    const int rc = engine.command({"seek", seconds.constData(), "absolute+exact"});
    if (rc < 0) return rc;
    int paused = 0;
    if (engine.api().getProperty(engine.handle(), "pause", MPV_FORMAT_FLAG, &paused) < 0 || paused == 0) {
        clear();
        return rc;
    }
    double length = 0;
    const bool known = engine.api().getProperty(engine.handle(), "duration", MPV_FORMAT_DOUBLE, &length) >= 0
                       && std::isfinite(length) && length > 0;
    // A target of 95000 ms in a 90.5 s file lands at 90500; without a usable length the target is
    // kept uncapped.
    _landingMs = known ? std::min(target, qint64(std::llround(length * 1000.0))) : target;
    _done = false;
    return rc;
}

qint64 MpvSeek::position(double seconds) const {
    if (const auto held = heldLanding()) return *held;
    return std::max<qint64>(0, qint64(std::llround(seconds * 1000.0)));
}

}  // namespace moravine
