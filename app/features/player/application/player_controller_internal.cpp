/*
 * Turns stored exceptions into text, writes redacted debug lines and wraps coroutine tasks so that
 * their failures end here. An exception_ptr cannot be inspected directly, so both error functions
 * rethrow it and read the caught object.
 */
#include "features/player/application/player_controller_internal.h"

#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/redaction.h"

#include <QLoggingCategory>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

Q_LOGGING_CATEGORY(lcPlayerDebug, "MoravineDiag")

namespace moravine::player_internal {

const QString kModule = QStringLiteral("player");

void debugLine(const QString &line) { qCDebug(lcPlayerDebug).noquote() << redactSensitive(line); }

namespace {

// Falls back to the raw name when demangling fails. __cxa_demangle allocates its result with
// malloc, hence the free, which accepts null. "a::b::Failure" becomes "Failure".
QString demangled(const char *name) {
    int status = 0;
    char *readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString result = QString::fromLatin1(status == 0 && readable ? readable : name);
    std::free(readable);
    const int colon = result.lastIndexOf(QLatin1String("::"));
    return colon >= 0 ? result.mid(colon + 2) : result;
}

}  // namespace

QString errorTypeName(const std::exception_ptr &error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return demangled(typeid(e).name());
    } catch (...) {
    }
    return QStringLiteral("unknown");
}

QString errorText(const std::exception_ptr &error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

QCoro::Task<void> done() { co_return; }

// The label is taken by value because the caller does not wait and its string may be gone when the
// failure arrives.
QCoro::Task<void> detached(QCoro::Task<void> task, QString label) {
    try {
        co_await std::move(task);
    } catch (...) {
        DiagLog::warn(kModule, QStringLiteral("background_task_failed"), {{QStringLiteral("task"), label}},
                      std::current_exception());
    }
}

QCoro::Task<void> swallow(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

}  // namespace moravine::player_internal
