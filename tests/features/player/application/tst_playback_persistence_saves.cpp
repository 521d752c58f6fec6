// The player's persistence on its own, over the stored repositories (a
// preference file in a temporary directory) with a gate that holds a write:
// resume points asked for while one is written are coalesced to the newest,
// a point of a scope that is no longer current is never written, a clear
// comes after the saves asked before it, a failed write does not stop later ones,
// an unchanged queue of the same scope is written once, and saves that were
// asked for finish after the persistence object is gone.

#include "core/async/completer.h"
#include "core/storage/preference_store.h"
#include "features/player/application/playback_persistence.h"
#include "features/player/data/playback_resume_repository.h"
#include "features/player/data/queue_repository.h"
#include "support/await_task.h"

#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

// Saves wait for the gate while one is set; every finished save is recorded.
class GatedResumeRepository : public StoredPlaybackResumeRepository {
public:
    using StoredPlaybackResumeRepository::StoredPlaybackResumeRepository;

    struct Write {
        QString trackId;
        PersistenceScopeKey scope;
    };
    // Holds every save that arrives while it is set. Once completed it may stay set, as later
    // saves then pass through it.
    std::optional<Completer<void>> gate;
    QList<Write> writes;
    QList<PersistenceScopeKey> clears;
    // Number of coming saves that throw; each failure uses up one.
    int failNext = 0;
    int running = 0;
    // Highest number of saves that were held or entering at the same moment; 1 means that the
    // persistence never started a second one early.
    int mostAtOnce = 0;

    QCoro::Task<void> save(PlaybackResumeSnapshot snapshot, PersistenceScopeKey scope) override {
        // Counted before the gate, so a save held there is still running and an overlapping one
        // would raise the maximum to 2.
        ++running;
        mostAtOnce = std::max(mostAtOnce, running);
        if (gate) {
            auto wait = gate->future();
            co_await std::move(wait);
        }
        // Lowered before the possible throw, so that a failed save does not stay counted.
        --running;
        if (failNext > 0) {
            --failNext;
            throw std::runtime_error("disk full");
        }
        // Recorded only after the base class has stored the point; a save that throws above leaves
        // neither a stored point nor an entry.
        auto saving = StoredPlaybackResumeRepository::save(snapshot, scope);
        co_await std::move(saving);
        writes << Write{snapshot.trackId, scope};
    }

    QCoro::Task<void> clear(PersistenceScopeKey scope) override {
        // Clears do not wait for the gate, so the order against held saves has to come from the
        // persistence itself.
        clears << scope;
        auto clearing = StoredPlaybackResumeRepository::clear(scope);
        co_await std::move(clearing);
    }
};

// Counts the writes of the queue's ids.
class CountingQueueRepository : public StoredQueueRepository {
public:
    using StoredQueueRepository::StoredQueueRepository;
    QList<PersistenceScopeKey> idWrites;

    QCoro::Task<void> saveQueueTrackIds(QStringList ids, PersistenceScopeKey scope) override {
        // Noted as soon as the call arrives, so the list shows which queue saves were passed on
        // and which were skipped before the repository.
        idWrites << scope;
        auto saving = StoredQueueRepository::saveQueueTrackIds(ids, scope);
        co_await std::move(saving);
    }
};

PlaybackResumeSnapshot pointAt(const QString &trackId, std::chrono::milliseconds position) {
    PlaybackResumeSnapshot snapshot;
    snapshot.trackId = trackId;
    snapshot.position = position;
    snapshot.queueTrackIds = {trackId};
    snapshot.currentIndex = 0;
    return snapshot;
}

// Sets *done once the task has finished (with or without a failure).
QCoro::Task<void> noteWhenDone(QCoro::Task<void> task, std::shared_ptr<bool> done) {
    // A failure also counts as done. The flag is shared because this coroutine's frame may outlive
    // the test function that reads it.
    try {
        co_await std::move(task);
    } catch (...) {
    }
    *done = true;
}

QStringList trackIdsOf(const QList<GatedResumeRepository::Write> &writes) {
    QStringList ids;
    for (const auto &write : writes) ids << write.trackId;
    return ids;
}

}  // namespace

// The tests hold the first write at the gate, ask for more work meanwhile, then open the gate and
// compare what reached the repositories and in which order.
class PlaybackPersistenceSavesTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    std::shared_ptr<PreferenceStore> _store;
    std::shared_ptr<GatedResumeRepository> _resume;
    std::shared_ptr<CountingQueueRepository> _queue;
    std::unique_ptr<PlaybackPersistence> _persistence;

    const std::optional<QString> scopeA = QStringLiteral("scope-a");
    const std::optional<QString> scopeB = QStringLiteral("scope-b");

private slots:
    void init() {
        _store = std::make_shared<PreferenceStore>(
            _tmp.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction())));
        _resume = std::make_shared<GatedResumeRepository>(_store);
        _queue = std::make_shared<CountingQueueRepository>(_store);
        auto resume = _resume;
        // The persistence gets the resume repository through a function that owns its own pointer,
        // so the repository stays available independently of the test's member.
        _persistence = std::make_unique<PlaybackPersistence>(_queue, [resume]() { return resume; });
        _persistence->setScopeKey(scopeA);
    }

    // A test that stopped at a failed check may have left a save at the gate; opening it lets that
    // save run on before the persistence goes.
    void cleanup() {
        if (_resume->gate) _resume->gate->complete();
        _persistence.reset();
    }

    // "a" is being written and held, "b" waits for its turn, and "c" takes the place of "b". The
    // repository therefore sees a, c.
    void pointsAskedForDuringAWriteAreCoalescedToTheNewest() {
        _resume->gate = Completer<void>();
        auto first = _persistence->saveResume(pointAt(QStringLiteral("a"), 1s));
        auto second = _persistence->saveResume(pointAt(QStringLiteral("b"), 2s));
        auto third = _persistence->saveResume(pointAt(QStringLiteral("c"), 3s));
        auto secondDone = std::make_shared<bool>(false);
        // The caller of the replaced point must get an answer too, although "b" itself is never
        // written. The task starts at once, so its result need not be awaited here.
        noteWhenDone(std::move(second), secondDone);
        QVERIFY(!*secondDone);

        _resume->gate->complete();
        awaitTask(third);
        awaitTask(first);
        // Not awaited directly: by the time the newer point is written, the replaced request has
        // to be finished as well.
        QVERIFY(*secondDone);
        // "b" was replaced before its turn; one write at a time.
        QCOMPARE(trackIdsOf(_resume->writes), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
        QCOMPARE(_resume->mostAtOnce, 1);
        auto stored = awaitTask(_resume->load(scopeA));
        QVERIFY(stored);
        QCOMPARE(stored->trackId, QStringLiteral("c"));
        QCOMPARE(qint64(stored->position.count()), qint64(3000));
    }

    // "a" has already reached the repository when the scope changes and is completed for scope A.
    // "b" is still waiting, so it is dropped, yet its task finishes.
    void aPointOfAScopeNoLongerCurrentIsNotWritten() {
        _resume->gate = Completer<void>();
        auto first = _persistence->saveResume(pointAt(QStringLiteral("a"), 1s));
        auto waiting = _persistence->saveResume(pointAt(QStringLiteral("b"), 2s));
        _persistence->setScopeKey(scopeB);
        _resume->gate->complete();
        awaitTask(waiting);
        QCOMPARE(trackIdsOf(_resume->writes), QStringList{QStringLiteral("a")});

        // The next point is the new scope's.
        _resume->gate.reset();
        awaitTask(_persistence->saveResume(pointAt(QStringLiteral("c"), 3s)));
        QCOMPARE(_resume->writes.size(), 2);
        QVERIFY(_resume->writes.last().scope == scopeB);
        // Scope A still holds "a", so the new point did not overwrite the point of the scope that
        // was left.
        QCOMPARE(awaitTask(_resume->load(scopeA))->trackId, QStringLiteral("a"));
    }

    // The clear follows both the held "a" and the waiting "b"; "b" is neither replaced nor dropped
    // by it.
    void aClearComesAfterTheSavesAskedBeforeIt() {
        _resume->gate = Completer<void>();
        auto first = _persistence->saveResume(pointAt(QStringLiteral("a"), 1s));
        auto waiting = _persistence->saveResume(pointAt(QStringLiteral("b"), 2s));
        auto clearing = _persistence->clearResume();
        _resume->gate->complete();
        awaitTask(clearing);
        awaitTask(waiting);
        QCOMPARE(trackIdsOf(_resume->writes), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(_resume->clears.size(), 1);
        QVERIFY(_resume->clears.first() == scopeA);
        // If the clear overtook "b", the later write would bring a point back and this load would
        // find it.
        QVERIFY(!awaitTask(_resume->load(scopeA)));
        // A point after the clear is kept.
        awaitTask(_persistence->saveResume(pointAt(QStringLiteral("c"), 3s)));
        QCOMPARE(awaitTask(_resume->load(scopeA))->trackId, QStringLiteral("c"));
    }

    void aFailedWriteDoesNotStopLaterOnes() {
        _resume->failNext = 1;
        awaitTask(_persistence->saveResume(pointAt(QStringLiteral("a"), 1s)));
        // The failing save throws before it stores or records anything, so the next entry can only
        // come from "b".
        QVERIFY(_resume->writes.isEmpty());
        awaitTask(_persistence->saveResume(pointAt(QStringLiteral("b"), 2s)));
        QCOMPARE(trackIdsOf(_resume->writes), QStringList{QStringLiteral("b")});
    }

    void savesAskedForFinishAfterThePersistenceIsGone() {
        _resume->gate = Completer<void>();
        auto first = _persistence->saveResume(pointAt(QStringLiteral("a"), 1s));
        auto waiting = _persistence->saveResume(pointAt(QStringLiteral("b"), 2s));
        // Destroyed while "a" is held and "b" has not started. What the waiting save needs must
        // therefore not belong to this object alone.
        _persistence.reset();
        _resume->gate->complete();
        awaitTask(first);
        awaitTask(waiting);
        QCOMPARE(trackIdsOf(_resume->writes), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }

    void anUnchangedQueueOfTheSameScopeIsWrittenOnce() {
        const PlayerTrackCache cache(10);
        const QStringList ids{QStringLiteral("t1"), QStringLiteral("t2")};
        // The second call has the same ids and the same scope as the first, so it must finish
        // without reaching the repository and the count stays at 1.
        awaitTask(_persistence->saveQueue(ids, cache));
        awaitTask(_persistence->saveQueue(ids, cache));
        QCOMPARE(_queue->idWrites.size(), 1);
        // Another order, another scope, or a save after a clear is written.
        awaitTask(_persistence->saveQueue({ids[1], ids[0]}, cache));
        QCOMPARE(_queue->idWrites.size(), 2);
        // The ids stay the same from here on, so the third write is due to the changed scope
        // alone.
        _persistence->setScopeKey(scopeB);
        awaitTask(_persistence->saveQueue({ids[1], ids[0]}, cache));
        QCOMPARE(_queue->idWrites.size(), 3);
        QVERIFY(_queue->idWrites.last() == scopeB);
        // Clearing must also forget what was last written. Otherwise the same ids would be taken
        // as unchanged, the save skipped and the storage left empty.
        awaitTask(_persistence->clearQueue());
        awaitTask(_persistence->saveQueue({ids[1], ids[0]}, cache));
        QCOMPARE(_queue->idWrites.size(), 4);
        // Reads back through the repository for scope B, which shows that the fourth write really
        // arrived in the reversed order t2, t1.
        const auto stored = awaitTask(PlaybackPersistence::loadQueue(_queue, scopeB));
        QCOMPARE(stored.ids, (QStringList{ids[1], ids[0]}));
    }
};

QTEST_GUILESS_MAIN(PlaybackPersistenceSavesTest)
#include "tst_playback_persistence_saves.moc"
