/*
 * Awaits a task and turns whatever it throws into a warning, so that the returned task completes
 * normally.
 */
#include "core/diagnostics/logged_task.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"

#include <exception>

namespace moravine {

namespace {

// Call it only inside a catch handler: elsewhere std::current_exception is null.
void logFailure(const QString &module) {
    DiagLog::warn(module, QStringLiteral("fallback_after_error"), {},
                  DiagError(ApiError::fromObject(std::current_exception())));
}

}  // namespace

QCoro::Task<void> finishLogged(QString module, QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (...) {
        logFailure(module);
    }
}

// The bool is dropped, so a false result is not logged.
QCoro::Task<void> finishLogged(QString module, QCoro::Task<bool> task) {
    try {
        co_await task;
    } catch (...) {
        logFailure(module);
    }
}

}  // namespace moravine
