// A process killed at any step of an offline index write leaves an index
// that the next start reads whole: every download stays listed and no file
// is deleted as unknown when space is needed.

#include "core/storage/atomic_file.h"
#include "features/offline/data/offline_cache_repository.h"
#include "features/offline/domain/offline_errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace moravine;
using namespace std::chrono;

// Needed so that the step can travel through the QVariant columns of the test data.
Q_DECLARE_METATYPE(moravine::AtomicWriteStep)

namespace {

// The step variable doubles as the switch that makes main run the child.
constexpr auto kChildStep = "MORAVINE_INDEX_CHILD_STEP";
constexpr auto kChildRoot = "MORAVINE_INDEX_CHILD_ROOT";
// The child returns 0 when the chosen step never comes, so this value has to be something other
// than 0.
constexpr int kKilledExit = 77;

// A global because the observer lambda has no captures; runChild sets it before any write is
// observed.
AtomicWriteStep g_stopAt = AtomicWriteStep::FolderSynced;

OfflineCacheScope testScope() {
    return OfflineCacheScope(QStringLiteral("primary"), QStringLiteral("http://127.0.0.1:9"), std::nullopt,
                             QStringLiteral("alice"));
}

OfflineTime at(qint64 seconds) { return OfflineTime{duration_cast<microseconds>(std::chrono::seconds(seconds))}; }

// The fixed clock tells the writers apart: the parent stores at 1, the child works at 50 and the
// reopened repository runs at 60. An access time of 50 can therefore only come from the child.
std::shared_ptr<OfflineCacheRepository> repo(const QString &root, qint64 now) {
    return std::make_shared<OfflineCacheRepository>(root, testScope(), OfflineFileSystem::shared(),
                                                    [now] { return at(now); });
}

// Puts a complete file at partPath, records it as a partial and finishes it, which is the order
// completePartial relies on. The received and expected sizes are both the length of the bytes.
void store(OfflineCacheRepository &repository, const QString &trackId, const QByteArray &bytes) {
    OfflinePartialDownload partial{testScope(), trackId, QUrl(QStringLiteral("http://h/x")), bytes.size(), bytes.size(),
                                   {}, {}, at(1)};
    partial.trackSnapshot.title = trackId;
    partial.trackSnapshot.extension = QStringLiteral("mp3");
    QDir().mkpath(repository.scopeDirectory());
    QFile file(repository.partPath(trackId));
    // Ends the process, since a test macro here would return from the helper alone.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot stage");
    file.close();
    repository.writePartial(partial);
    repository.completePartial(partial);
}

// The child: records one more download and dies right after the chosen step
// of the index write, as a kill would (nothing is cleaned up).
int runChild() {
    // Reverses the parent's cast of the enum to an integer.
    g_stopAt = static_cast<AtomicWriteStep>(qEnvironmentVariableIntValue(kChildStep));
    auto repository = repo(qEnvironmentVariable(kChildRoot), 50);
    store(*repository, QStringLiteral("staged"), QByteArray(10, 's'));  // partial index written before the kill
    // Installed after "staged" is stored, so that no write made while staging can set off the
    // exit. The kill then falls in the index write made by markAccessed.
    setAtomicWriteStepObserver([](AtomicWriteStep step, const QString &temporaryPath) {
        // Matches the temporary of the index by its path. _exit runs no destructors, so a
        // temporary that was not yet renamed stays on disk.
        if (step == g_stopAt && temporaryPath.contains(QLatin1String("/index.json"))) ::_exit(kKilledExit);
    });
    // Moves the access time of "a" from 1 to 50, a small change that shows afterwards which
    // version of the index survived.
    repository->markAccessed(QStringLiteral("a"));
    return 0;
}

}  // namespace

class TestOfflineIndexCrash : public QObject {
    Q_OBJECT

private slots:
    void killedDuringIndexWriteLosesNothing_data() {
        QTest::addColumn<AtomicWriteStep>("step");
        // The rename is the turning point. Killed before it, the old index stands and "a" still
        // has time 1; killed after it, the new index is in place and the time is 50.
        QTest::addColumn<qint64>("accessedAt");
        QTest::newRow("temporary written") << AtomicWriteStep::TemporaryWritten << qint64(1);
        QTest::newRow("temporary synced") << AtomicWriteStep::TemporarySynced << qint64(1);
        QTest::newRow("renamed") << AtomicWriteStep::Renamed << qint64(50);
        QTest::newRow("folder synced") << AtomicWriteStep::FolderSynced << qint64(50);
    }
    void killedDuringIndexWriteLosesNothing() {
        QFETCH(AtomicWriteStep, step);
        QFETCH(qint64, accessedAt);
        QTemporaryDir dir;
        {
            // The inner block releases the parent's repository before the child opens the same
            // folder.
            auto repository = repo(dir.path(), 1);
            store(*repository, QStringLiteral("a"), QByteArray(40, 'a'));
            store(*repository, QStringLiteral("b"), QByteArray(40, 'b'));
        }

        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildStep), QString::number(static_cast<int>(step)));
        // The child gets the same root and builds the same scope, so it adds to the index that
        // holds "a" and "b".
        env.insert(QString::fromLatin1(kChildRoot), dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        // Proves that the child died at the chosen step; a normal return would give 0.
        QCOMPARE(child.exitCode(), kKilledExit);

        // Without this, the reopened repository could answer from what this process remembers and
        // not from what the child left on disk.
        OfflineCacheRepository::resetProcessStateForTests();
        auto reopened = repo(dir.path(), 60);
        // "a" and "b" come from the parent and "staged" from the child, so an index that fell back
        // to an older state or to nothing would show fewer than three.
        QCOMPARE(reopened->listEntries().size(), 3);
        QCOMPARE(reopened->readEntry(QStringLiteral("a"))->lastAccessedAt, at(accessedAt));
        // The paths are taken before any quota run, while every entry is still listed.
        const QStringList paths = {reopened->entryPath(*reopened->readEntry(QStringLiteral("a"))),
                                   reopened->entryPath(*reopened->readEntry(QStringLiteral("b"))),
                                   reopened->entryPath(*reopened->readEntry(QStringLiteral("staged")))};
        // Within the quota after the leftover temporary file: nothing listed goes.
        QVERIFY(reopened->enforceQuota(0, 1000).evictedTrackIds.isEmpty());
        // An empty eviction list is not enough: a file deleted as unknown would not appear in it,
        // so the files themselves are checked.
        for (const QString &path : paths) QVERIFY2(QFile::exists(path), qPrintable(path));
        // Space is needed: the least recently used entry goes, the others stay.
        const auto result = reopened->enforceQuota(0, 60);
        QCOMPARE(result.evictedTrackIds.size(), 1);
        // Which of the two 40-byte tracks goes is left open, because "a" and "b" share access time
        // 1 in the rows killed before the rename.
        for (const QString &id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("staged")}) {
            // The evicted track is skipped because the next line dereferences its entry.
            if (result.evictedTrackIds.contains(id)) continue;
            QVERIFY(QFile::exists(reopened->entryPath(*reopened->readEntry(id))));
        }
    }
};

int main(int argc, char *argv[]) {
    // The child branch must return before qExec, or the child would run the whole test again.
    if (qEnvironmentVariableIsSet(kChildStep)) {
        QCoreApplication app(argc, argv);
        return runChild();
    }
    QCoreApplication app(argc, argv);
    TestOfflineIndexCrash tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_offline_index_crash.moc"
