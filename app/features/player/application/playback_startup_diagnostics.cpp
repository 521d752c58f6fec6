/*
 * Times one playback start and logs its steps with the milliseconds since begin(). A new begin()
 * restarts the stopwatch and clears the once-only flags; reports carrying another generation are
 * then dropped. Position, duration and buffering reports filter out repeats first and pass through
 * milestone(), which writes the log entry.
 */
#include "features/player/application/playback_startup_diagnostics.h"

#include "core/diagnostics/diag_log.h"
#include "features/player/application/player_controller_internal.h"

namespace moravine {

using namespace player_internal;

void PlaybackStartupDiagnostics::begin(quint64 generation, const QString &trackId, bool network, bool transcoding) {
    _stopwatch.emplace();
    _stopwatch->start();
    // The field is signed so that its initial -1 matches no ordinary generation before the first
    // begin().
    _generation = qint64(generation);
    _firstPositionLogged = false;
    _firstDurationLogged = false;
    _nonBufferingSeen = false;
    _lastBufferingLogged.reset();
    DiagLog::diagnostic(_module, QStringLiteral("playback_startup_begin"),
                        {{QStringLiteral("track_id"), trackId},
                         {QStringLiteral("network"), network},
                         {QStringLiteral("transcoding"), transcoding}});
}

void PlaybackStartupDiagnostics::milestone(quint64 generation, const QString &trackId, const QString &milestone) const {
    if (!_stopwatch || !isFor(generation)) return;
    DiagLog::diagnostic(_module, QStringLiteral("playback_startup_milestone"),
                        {{QStringLiteral("track_id"), trackId},
                         {QStringLiteral("milestone"), milestone},
                         {QStringLiteral("elapsed_ms"), _stopwatch->elapsed()}});
}

void PlaybackStartupDiagnostics::position(quint64 generation, const QString &trackId, std::chrono::milliseconds raw) {
    // Zero is not progress yet: of the reports 0, 0 and 40 ms only the last is logged, as the
    // first position.
    if (raw.count() <= 0 || !isFor(generation) || _firstPositionLogged) return;
    _firstPositionLogged = true;
    milestone(generation, trackId, QStringLiteral("first_position positionMs=%1").arg(ms(raw)));
}

void PlaybackStartupDiagnostics::duration(quint64 generation, const QString &trackId,
                                          std::chrono::milliseconds duration) {
    if (!isFor(generation) || _firstDurationLogged) return;
    _firstDurationLogged = true;
    milestone(generation, trackId, QStringLiteral("first_duration durationMs=%1").arg(ms(duration)));
}

bool PlaybackStartupDiagnostics::buffering(quint64 generation, const QString &trackId, bool buffering) {
    // An empty optional differs from both values, so the first report after begin() passes; true,
    // true, false is logged twice.
    if (!isFor(generation) || _lastBufferingLogged == buffering) return false;
    _lastBufferingLogged = buffering;
    milestone(generation, trackId,
              QStringLiteral("buffering=") + (buffering ? QStringLiteral("true") : QStringLiteral("false")));
    // The reports true, false, true answer true, false, false: later buffering is still logged but
    // no longer counts as start-up.
    if (_nonBufferingSeen) return false;
    if (buffering) return true;
    _nonBufferingSeen = true;
    milestone(generation, trackId, QStringLiteral("first_non_buffering"));
    return false;
}

}  // namespace moravine
