// Async helpers: FIFO order, single-flight sharing, stale results, time limits.

#include "core/async/completer.h"
#include "core/async/generation.h"
#include "core/async/serial_queue.h"
#include "core/async/single_flight.h"
#include "core/async/timeout.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <qcoro/qcorotimer.h>

using namespace moravine;
using namespace std::chrono_literals;

namespace {

// The start entry is logged before the first suspension, and a QCoro task starts running when
// called, so ":start" marks the moment an operation is launched. The tag is taken by value to
// survive the sleep; the log is only pointed to and must outlive the task. A null log records
// nothing.
QCoro::Task<int> sleepThen(std::chrono::milliseconds d, int value, QStringList *log, QString tag) {
    if (log) *log << tag + QStringLiteral(":start");
    co_await QCoro::sleepFor(d);
    if (log) *log << tag + QStringLiteral(":end");
    co_return value;
}

// The throw comes after a suspension, so the error is stored in the task and surfaces where it is
// awaited, not at the call.
QCoro::Task<int> failAfter(std::chrono::milliseconds d) {
    co_await QCoro::sleepFor(d);
    throw std::runtime_error("boom");
}

// What an operation saw when it started, and its result, for stale checks.
QCoro::Task<void> loadWithGeneration(Generation *generation, std::chrono::milliseconds d, int value,
                                     int *published) {
    // The token is taken before the sleep, so tokens follow call order whatever the durations are.
    const auto token = generation->next();
    co_await QCoro::sleepFor(d);
    if (generation->isCurrent(token)) *published = value;
}

}  // namespace

class AsyncTest : public QObject {
    Q_OBJECT
private slots:
    void completerWakesEveryWaiterOnceSettled() {
        Completer<int> completer;
        auto a = completer.future();
        auto b = completer.future();
        QVERIFY(!a.isReady());
        QVERIFY(completer.complete(5));
        QVERIFY(!completer.complete(6));  // settles once
        QCOMPARE(test::awaitTask(a), 5);
        QCOMPARE(test::awaitTask(b), 5);
        QCOMPARE(test::awaitTask(completer.future()), 5);

        // Every waiter gets the whole value, not what an earlier one left.
        Completer<QString> text;
        // A string is used because a moved-from int still reads as its old value, which would hide
        // a waiter that took the result away.
        auto t1 = text.future();
        auto t2 = text.future();
        text.complete(QStringLiteral("shared"));
        QCOMPARE(test::awaitTask(t1), QStringLiteral("shared"));
        QCOMPARE(test::awaitTask(t2), QStringLiteral("shared"));
        QCOMPARE(test::awaitTask(text.future()), QStringLiteral("shared"));

        Completer<void> failing;
        auto f = failing.future();
        failing.fail(std::make_exception_ptr(std::runtime_error("no")));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::awaitTask(f));
    }

    void serialQueueKeepsOrderAndReportsOwnFailures() {
        SerialQueue queue(QStringLiteral("test"));
        QStringList log;
        // The first takes longest; the second must still wait for it.
        auto first = queue.run<int>([&] { return sleepThen(60ms, 1, &log, "a"); });
        // The failure sits in the middle on purpose: it must reach only its own caller, and the
        // third operation must still run.
        auto second = queue.run<int>([&]() { return failAfter(1ms); });
        auto third = queue.run<int>([&] { return sleepThen(1ms, 3, &log, "c"); });
        // The running operation counts as pending along with the two that wait.
        QCOMPARE(queue.pending(), 3);
        QCOMPARE(test::awaitTask(first), 1);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::awaitTask(second));
        QCOMPARE(test::awaitTask(third), 3);
        // "c" needs only 1 ms against 60 ms for "a", so "c:start" coming after "a:end" rules out
        // overlap.
        QCOMPARE(log, (QStringList{"a:start", "a:end", "c:start", "c:end"}));
        // Polled, because the count may reach zero slightly after the last result is delivered.
        QTRY_COMPARE(queue.pending(), 0);
    }

    void sideEffectFailuresAreReportedAndDoNotStopTheChain() {
        QStringList reported;
        // The reporter is static, so it is not tied to one queue, and it holds a reference to the
        // local list.
        SerialQueue::setErrorReporter([&](const QString &label, const QString &error) {
            reported << label + QLatin1Char('=') + error;
        });
        SerialQueue queue(QStringLiteral("prefs"));
        QStringList log;
        queue.enqueue(QStringLiteral("save"), [&]() -> QCoro::Task<void> { co_await failAfter(5ms); });
        // This lambda is itself a coroutine and reaches the log through its closure, so the
        // closure must stay alive until the body ends.
        queue.enqueue(QStringLiteral("push"), [&]() -> QCoro::Task<void> {
            co_await sleepThen(1ms, 0, &log, "push");
        });
        test::awaitTask(queue.drain());
        // The label joins queue name and operation name with a dot: "prefs" and "save" give
        // "prefs.save".
        QCOMPARE(reported, QStringList{"prefs.save=boom"});
        QCOMPARE(log, (QStringList{"push:start", "push:end"}));
        // Replaces the reporter that refers to this function's local list, which is about to go
        // away.
        SerialQueue::setErrorReporter([](const QString &, const QString &) {});
    }

    void queueOutlivedByItsOperations() {
        QStringList log;
        // The queue is destroyed when this lambda returns, while "x" is still in its 20 ms sleep
        // and "y" has not started. The log lives outside the lambda, so both can still write to
        // it.
        QCoro::Task<int> pending = [&] {
            SerialQueue queue;
            queue.run<int>([&] { return sleepThen(20ms, 1, &log, "x"); });
            return queue.run<int>([&] { return sleepThen(1ms, 2, &log, "y"); });
        }();
        QCOMPARE(test::awaitTask(pending), 2);
        QCOMPARE(log, (QStringList{"x:start", "x:end", "y:start", "y:end"}));
    }

    void singleFlightSharesOneRun() {
        SingleFlight<int> flight;
        int runs = 0;
        // The value is computed at the call, so a first run yields 10 and a second 20; two results
        // of 10 mean one run was shared.
        auto op = [&]() {
            ++runs;
            return sleepThen(30ms, runs * 10, nullptr, {});
        };
        auto a = flight.run(op);
        auto b = flight.run(op);
        QVERIFY(flight.inFlight());
        QCOMPARE(test::awaitTask(a), 10);
        QCOMPARE(test::awaitTask(b), 10);
        QCOMPARE(runs, 1);
        QVERIFY(!flight.inFlight());
        // After it settled, the next call runs again.
        QCOMPARE(test::awaitTask(flight.run(op)), 20);

        // A failure reaches every caller sharing the run.
        auto f1 = flight.run([] { return failAfter(5ms); });
        auto f2 = flight.run([] { return failAfter(5ms); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::awaitTask(f1));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::awaitTask(f2));
        // A failed run must also clear the in-flight state, or later callers would keep joining
        // it.
        QVERIFY(!flight.inFlight());
    }

    void staleResultsAreDropped() {
        Generation generation;
        int published = 0;
        // The slow, older load finishes last and must not win.
        auto older = loadWithGeneration(&generation, 60ms, 1, &published);
        // Starting this load makes the older token stale. It publishes 2 after about 5 ms; the
        // older one wakes at 60 ms, fails the check and writes nothing.
        auto newer = loadWithGeneration(&generation, 5ms, 2, &published);
        test::awaitTask(newer);
        // Without waiting for the older load too, the comparison would run before it had a chance
        // to overwrite the value.
        test::awaitTask(older);
        QCOMPARE(published, 2);
    }

    void timeLimitThrowsAndDropsLateResults() {
        QVERIFY_THROWS_EXCEPTION(TimeoutError, test::awaitTask(withTimeout(sleepThen(300ms, 1, nullptr, {}), 20ms)));
        QCOMPARE(test::awaitTask(withTimeout(sleepThen(5ms, 7, nullptr, {}), 500ms)), 7);
        // Failures inside the limit keep their own type.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::awaitTask(withTimeout(failAfter(1ms), 500ms)));
        // The timed-out operation keeps running to its end without harm.
        QTest::qWait(320);
    }
};

MORAVINE_TEST_CORE_MAIN(AsyncTest)
#include "tst_async.moc"
