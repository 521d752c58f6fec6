#pragma once
// launchAudiobookPlayer: the one way the audiobook screens open the full
// player page and start playback. Pushes /audiobooks/player and runs
// `action` (one call of the audiobook player) once the next frame of the
// window was drawn, so the page already shows when the book starts loading.
// Nothing happens when `context` has gone or `view` has left its window.
// The action's result is not awaited and its failures are the player's to
// report.

#include <QPointer>
#include <QQuickItem>

#include <functional>

#include <qcoro/qcorotask.h>

namespace moravine {

inline const QString kAudiobookPlayerRoute = QStringLiteral("/audiobooks/player");

void launchAudiobookPlayer(QPointer<QObject> context, QQuickItem *view, std::function<QCoro::Task<void>()> action);

}  // namespace moravine
