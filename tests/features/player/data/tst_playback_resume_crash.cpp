// A process killed at any step of a resume-point save with a new queue
// leaves files that a restart reads as one whole pair: the old queue with
// the old track and position, or the new queue with the new ones, never a
// track of one queue with the other queue.

#include "core/storage/atomic_file.h"
#include "core/storage/preference_store.h"
#include "features/player/data/playback_resume_repository.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace moravine;
using namespace std::chrono_literals;
using moravine::test::awaitTask;

// Qt Test needs the enum as a metatype before it can be a data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(moravine::AtomicWriteStep)

namespace {

// Also the switch between the two roles: main runs the child's part when this variable is set.
constexpr auto kChildStep = "MORAVINE_RESUME_CHILD_STEP";
constexpr auto kChildFile = "MORAVINE_RESUME_CHILD_FILE";
constexpr auto kChildRoot = "MORAVINE_RESUME_CHILD_ROOT";
// Tells a death at the chosen step from the child's other ends: 3 when no write matched the chosen
// step and file, and 2 when the old pair could not be flushed.
constexpr int kKilledExit = 77;
constexpr int kNotKilledExit = 3;

// Globals because the write observer is a lambda without captures. runChild sets both before it
// installs the observer.
AtomicWriteStep g_stopAt = AtomicWriteStep::FolderSynced;
QString g_stopFile;

const QString kScope = QStringLiteral("server-user");

// The prefix shows which queue an id belongs to: idsWith("old-", 3) gives old-0, old-1 and old-2.
QStringList idsWith(const QString &prefix, int count) {
    QStringList ids;
    for (int i = 0; i < count; ++i) ids << QStringLiteral("%1%2").arg(prefix).arg(i);
    return ids;
}

// Counted from a fixed time, so parent and child, which are separate processes, build equal
// snapshots.
QDateTime at(int seconds) { return QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC).addSecs(seconds); }

// Shares no id, index, position or time with newPair, so a mixture of the two cannot pass for
// either.
PlaybackResumeSnapshot oldPair() {
    PlaybackResumeSnapshot snapshot;
    snapshot.queueTrackIds = idsWith(QStringLiteral("old-"), 3000);
    snapshot.currentIndex = 1200;
    snapshot.trackId = snapshot.queueTrackIds.at(1200);
    snapshot.position = 95s;
    snapshot.duration = 240s;
    snapshot.updatedAt = at(20);
    return snapshot;
}

// Has no duration, so the old pair's 240 s turning up beside the new queue would also be found.
PlaybackResumeSnapshot newPair() {
    PlaybackResumeSnapshot snapshot;
    snapshot.queueTrackIds = idsWith(QStringLiteral("new-"), 40);
    snapshot.currentIndex = 3;
    snapshot.trackId = snapshot.queueTrackIds.at(3);
    snapshot.position = 0ms;
    snapshot.updatedAt = at(30);
    return snapshot;
}

// Uses the same two paths as runChild; the names must stay alike, or the parent would look for
// files the child never wrote.
std::shared_ptr<StoredPlaybackResumeRepository> repositoryIn(const QString &root, PreferenceWriteMode mode) {
    return std::make_shared<StoredPlaybackResumeRepository>(
        std::make_shared<PreferenceStore>(root + QStringLiteral("/state/playback.json"), mode), UtcClock(),
        std::make_shared<PreferenceStore>(root + QStringLiteral("/state/playback-position.json"), mode));
}

// The child saves the old pair (a new queue, then a few positions while it
// plays), then the new queue, and dies right after the chosen step of the
// chosen file's write, as a kill would.
int runChild() {
    // The parent passes the step as a number. Both sides run the same executable, so the number
    // means the same step to each.
    g_stopAt = static_cast<AtomicWriteStep>(qEnvironmentVariableIntValue(kChildStep));
    g_stopFile = qEnvironmentVariable(kChildFile);
    const QString root = qEnvironmentVariable(kChildRoot);
    // The stores write in the background, so the child keeps hold of them in order to flush them
    // itself.
    auto queueStore = std::make_shared<PreferenceStore>(root + QStringLiteral("/state/playback.json"),
                                                        PreferenceWriteMode::background);
    auto positionStore = std::make_shared<PreferenceStore>(root + QStringLiteral("/state/playback-position.json"),
                                                           PreferenceWriteMode::background);
    StoredPlaybackResumeRepository repository(queueStore, UtcClock(), positionStore);
    PlaybackResumeSnapshot playing = oldPair();
    for (const auto position : {5s, 35s, 65s}) {
        playing.position = position;
        playing.updatedAt = at(int(position.count() / 10));
        // Whole-number division gives 0, 3 and 6 seconds for the positions 5, 35 and 65, all
        // earlier than the 20 seconds of the full old pair.
        awaitTask(repository.save(playing, kScope));
    }
    awaitTask(repository.save(oldPair(), kScope));
    // The old pair must be on disk before the observer is set, or the child could die while
    // writing the old files and leave nothing whole to compare with.
    if (!queueStore->flush() || !positionStore->flush()) return 2;
    // _exit ends the whole process from whichever thread the write runs on, without destructors or
    // further flushing.
    setAtomicWriteStepObserver([](AtomicWriteStep step, const QString &temporaryPath) {
        // The slash and the dot fix both ends of the name, so a temporary file of playback.json is
        // not mistaken for one of playback-position.json.
        if (step == g_stopAt && temporaryPath.contains(QLatin1Char('/') + g_stopFile + QLatin1Char('.')))
            ::_exit(kKilledExit);
    });
    awaitTask(repository.save(newPair(), kScope));
    queueStore->flush();
    positionStore->flush();
    // Reached only if no write matched, which the parent reports as a wrong exit code.
    return kNotKilledExit;
}

}  // namespace

class TestPlaybackResumeCrash : public QObject {
    Q_OBJECT

private slots:
    void killedDuringSaveOfANewQueueLeavesAWholePair_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<AtomicWriteStep>("step");
        QTest::addColumn<bool>("newExpected");
        // The position file is written first, then the queue's file.
        QTest::newRow("position: temporary written") << "playback-position.json" << AtomicWriteStep::TemporaryWritten << false;
        QTest::newRow("position: temporary synced") << "playback-position.json" << AtomicWriteStep::TemporarySynced << false;
        // The hardest case: the position file is already new while the queue's file is old. The
        // queue's file was written with the first save's 5 s, so the old 95 s must still be
        // readable from the position file.
        QTest::newRow("position: renamed") << "playback-position.json" << AtomicWriteStep::Renamed << false;
        QTest::newRow("position: folder synced") << "playback-position.json" << AtomicWriteStep::FolderSynced << false;
        QTest::newRow("queue: temporary written") << "playback.json" << AtomicWriteStep::TemporaryWritten << false;
        QTest::newRow("queue: temporary synced") << "playback.json" << AtomicWriteStep::TemporarySynced << false;
        // The rename puts the new queue at its real path, so from this step on a restart must see
        // the new pair.
        QTest::newRow("queue: renamed") << "playback.json" << AtomicWriteStep::Renamed << true;
        QTest::newRow("queue: folder synced") << "playback.json" << AtomicWriteStep::FolderSynced << true;
    }
    void killedDuringSaveOfANewQueueLeavesAWholePair() {
        QFETCH(QString, file);
        QFETCH(AtomicWriteStep, step);
        QFETCH(bool, newExpected);
        QTemporaryDir dir;

        QProcess child;
        // Starts from the full environment, so the child keeps whatever this process needs to run,
        // and adds the three variables.
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildStep), QString::number(static_cast<int>(step)));
        env.insert(QString::fromLatin1(kChildFile), file);
        env.insert(QString::fromLatin1(kChildRoot), dir.path());
        child.setProcessEnvironment(env);
        // The test starts its own executable again; the variables alone make it act as the child.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        // Without this check a child that never reached the chosen step would go on to test an
        // ordinary finished save.
        QCOMPARE(child.exitCode(), kKilledExit);

        auto reopened = repositoryIn(dir.path(), PreferenceWriteMode::immediate);
        const auto loaded = awaitTask(reopened->load(kScope));
        QVERIFY(loaded);
        const PlaybackResumeSnapshot expected = newExpected ? newPair() : oldPair();
        // A wrong queue stops here with two short numbers, 3000 and 40, before the lists are
        // compared.
        QCOMPARE(loaded->queueTrackIds.size(), expected.queueTrackIds.size());
        QCOMPARE(loaded->queueTrackIds, expected.queueTrackIds);
        QCOMPARE(loaded->trackId, expected.trackId);
        QCOMPARE(loaded->currentIndex, expected.currentIndex);
        QCOMPARE(loaded->position, expected.position);
        QCOMPARE(loaded->duration, expected.duration);
        QCOMPARE(loaded->updatedAt, expected.updatedAt);

        // The next start saves on top of what it read.
        auto next = newPair();
        next.position = 7s;
        // Where the old pair was read this save changes the queue; where the new pair was read
        // only the position and time differ.
        awaitTask(reopened->save(next, kScope));
        // A fresh repository on fresh stores reads the files, not what the first one holds in
        // memory.
        QCOMPARE(awaitTask(repositoryIn(dir.path(), PreferenceWriteMode::immediate)->load(kScope)), std::optional(next));
    }
};

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // Must come before the tests are run, or each child would start children of its own. The
    // application object exists by then, as the awaited tasks and the file path need it.
    if (qEnvironmentVariableIsSet(kChildStep)) return runChild();
    TestPlaybackResumeCrash tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_playback_resume_crash.moc"
