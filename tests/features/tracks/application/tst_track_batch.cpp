// The sequential batch runner: one track at a time, outcomes counted,
// failures logged and passed over.

#include "core/async/timeout.h"
#include "core/diagnostics/diag_log.h"
#include "library/application/track_batch.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QtTest>

#include <stdexcept>

using namespace moravine;
using namespace std::chrono_literals;

namespace {

QList<Track> tracks(int count) {
    QList<Track> out;
    for (int i = 0; i < count; ++i) out.append(Track(QStringLiteral("t%1").arg(i), QStringLiteral("T")));
    return out;
}

// What the actions saw, shared by the test and the action coroutines.
struct Journal {
    QStringList events;
    int running = 0;
    int maxRunning = 0;
};

// t0 succeeds, t1 fails, t2 is skipped, t3 succeeds; each waits a little
// before answering so that overlapping runs would show.
QCoro::Task<bool> scriptedAction(Journal *journal, Track track) {
    journal->events << QStringLiteral("start ") + track.id;
    journal->maxRunning = std::max(journal->maxRunning, ++journal->running);
    co_await delay(5ms);
    --journal->running;
    journal->events << QStringLiteral("end ") + track.id;
    if (track.id == QLatin1StringView("t1")) throw std::runtime_error("disk full");
    co_return track.id != QLatin1StringView("t2");
}

}  // namespace

class TstTrackBatch : public QObject {
    Q_OBJECT

private slots:
    void runsInOrderAndCounts() {
        Journal journal;
        const TrackBatchResult result = test::awaitTask(runTrackBatchSequentially(
            tracks(4), [&journal](Track track) { return scriptedAction(&journal, std::move(track)); }));
        QCOMPARE(result, (TrackBatchResult{2, 1, 1}));
        QCOMPARE(journal.maxRunning, 1);
        QCOMPARE(journal.events, (QStringList{"start t0", "end t0", "start t1", "end t1", "start t2", "end t2",
                                              "start t3", "end t3"}));
        const QStringList logged = DiagLog::exportText().split(u'\n').filter(QStringLiteral("action=fallback_after_error"));
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().contains(QStringLiteral("module=tracks")) &&
                     logged.first().contains(QStringLiteral("disk full")),
                 qPrintable(logged.first()));
    }

    void emptyListRunsNothing() {
        int calls = 0;
        const TrackBatchResult result = test::awaitTask(runTrackBatchSequentially({}, [&calls](Track) -> QCoro::Task<bool> {
            ++calls;
            return []() -> QCoro::Task<bool> { co_return true; }();
        }));
        QCOMPARE(result, (TrackBatchResult{0, 0, 0}));
        QCOMPARE(calls, 0);
    }

    // An action that throws before it returns a task counts as a failure too.
    void synchronousThrowCounts() {
        const TrackBatchResult result = test::awaitTask(runTrackBatchSequentially(
            tracks(2), [](Track track) -> QCoro::Task<bool> {
                if (track.id == QLatin1StringView("t0")) throw std::runtime_error("refused");
                return []() -> QCoro::Task<bool> { co_return true; }();
            }));
        QCOMPARE(result, (TrackBatchResult{1, 0, 1}));
    }
};

MORAVINE_TEST_CORE_MAIN(TstTrackBatch)
#include "tst_track_batch.moc"
