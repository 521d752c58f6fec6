#pragma once
// Small helpers shared by the source files of PlayerController (its
// transport, its backend events and recovery, and its server-side seeks).
// Not for use outside the controller.

#include "features/player/application/player_controller.h"

#include <QString>

#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine::player_internal {

// Module name of the controller's diagnostics.
extern const QString kModule;

// Debug lines for developers under "MoravineDiag"; error texts may quote an
// address, so they are redacted like the diagnostic log.
void debugLine(const QString &line);

// The failure's class name without namespaces; "unknown" for a non-standard one.
QString errorTypeName(const std::exception_ptr &error);
// The failure's what() text.
QString errorText(const std::exception_ptr &error);

inline qint64 ms(std::chrono::milliseconds d) { return d.count(); }

// The track's sample rate when it names one (a rate below 1 Hz names none).
inline std::optional<int> positiveSampleRate(const Track &track) {
    if (track.sampleRateHz && *track.sampleRateHz >= 1) return track.sampleRateHz;
    return std::nullopt;
}

QCoro::Task<void> done();
// Runs a task nobody waits for; its failure is logged.
QCoro::Task<void> detached(QCoro::Task<void> task, QString label);
// Waits for a task and forgets its failure.
QCoro::Task<void> swallow(QCoro::Task<void> task);

}  // namespace moravine::player_internal
