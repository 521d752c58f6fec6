/*
 * Supplies the queue's side-effect path. An enqueued operation is chained through run() like any
 * other, and a detached coroutine awaits it and turns whatever it throws into a call to one
 * reporter shared by all queues.
 */
#include "core/async/serial_queue.h"

#include "core/diagnostics/diag_log.h"

namespace moravine {

namespace {
SerialQueue::ErrorReporter &reporter() {
    static SerialQueue::ErrorReporter r = [](const QString &label, const QString &error) {
        DiagLog::warn(QStringLiteral("async"), QStringLiteral("side_effect_failed"), {{QStringLiteral("task"), label}},
                      error);
    };
    return r;
}
}  // namespace

SerialQueue::SerialQueue(QString name) : _state(std::make_shared<State>()) {
    _state->name = std::move(name);
}

void SerialQueue::setErrorReporter(ErrorReporter r) { reporter() = std::move(r); }

void SerialQueue::enqueue(const QString &label, Operation<void> operation) {
    // Detached: the task keeps running after this returns.
    runSideEffect(run<void>(std::move(operation)), label, _state->name);
}

QCoro::Task<void> SerialQueue::runSideEffect(QCoro::Task<void> task, QString label, QString queue) {
    try {
        co_await task;
    } catch (const std::exception &e) {
        // A queue named "sync" reports the label "save" as "sync.save"; an unnamed queue reports
        // "save" alone.
        reporter()(queue.isEmpty() ? label : queue + QLatin1Char('.') + label, QString::fromUtf8(e.what()));
    } catch (...) {
        reporter()(queue.isEmpty() ? label : queue + QLatin1Char('.') + label, QStringLiteral("unknown error"));
    }
}

QCoro::Task<void> SerialQueue::drain() {
    // The empty operation becomes the new tail, so its turn comes after the earlier ones, failed
    // ones included.
    return run<void>([]() -> QCoro::Task<void> { co_return; });
}

}  // namespace moravine
