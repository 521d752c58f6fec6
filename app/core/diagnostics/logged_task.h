#pragma once
// finishLogged: runs a fire-and-forget step to its end. A failure is logged
// as a warning (action "fallback_after_error") under the caller's module,
// never thrown away silently and never allowed to end the application.
//
//   finishLogged(kModule, _workflow->playNow(track));

#include <QCoroTask>
#include <QString>

namespace moravine {

QCoro::Task<void> finishLogged(QString module, QCoro::Task<void> task);
QCoro::Task<void> finishLogged(QString module, QCoro::Task<bool> task);

}  // namespace moravine
