// The start-up move of the download folder, killed at any step: the next
// start ends with every download in the new place and its records naming
// that place (a cover that still named the old folder would be lost), and no
// record of the move left behind.

#include "core/providers/provider_container.h"
#include "core/storage/atomic_file.h"
#include "features/offline/application/offline_providers.h"
#include "features/offline/data/offline_cache_repository.h"
#include "features/offline/data/offline_folder_move.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace moravine;
using namespace std::chrono;

// QTest stores column values in QVariant, so the enum must be a metatype before addColumn and
// QFETCH can carry it.
Q_DECLARE_METATYPE(moravine::AtomicWriteStep)

namespace {

// These variables carry the parent's choices to the child. The step variable is also the switch in
// main: when it is set, the same executable runs as the child instead of running the tests.
constexpr auto kChildStep = "MORAVINE_MOVE_CHILD_STEP";
constexpr auto kChildFile = "MORAVINE_MOVE_CHILD_FILE";
constexpr auto kChildFrom = "MORAVINE_MOVE_CHILD_FROM";
constexpr auto kChildTo = "MORAVINE_MOVE_CHILD_TO";
// The two exit codes must differ. A child that completes the move without reaching the chosen step
// returns 3, and the parent's comparison with 77 then fails instead of testing a move that was
// never interrupted.
constexpr int kKilledExit = 77;
constexpr int kNotKilledExit = 3;

// Both are globals because the observer lambda in runChild captures nothing. They have to be set
// before the observer is installed.
AtomicWriteStep g_stopAt = AtomicWriteStep::FolderSynced;
QString g_stopFile;

// The download is staged and read back through this same scope, so a change here applies to both
// sides.
OfflineCacheScope testScope() {
    return OfflineCacheScope(QStringLiteral("primary"), QStringLiteral("http://127.0.0.1:9"), std::nullopt,
                             QStringLiteral("alice"));
}

// Builds a time from whole seconds, counted in microseconds: at(100) holds 100,000,000.
OfflineTime at(qint64 seconds) { return OfflineTime{duration_cast<microseconds>(std::chrono::seconds(seconds))}; }

// The clock is fixed at 100 seconds, so no result depends on the real time.
std::shared_ptr<OfflineCacheRepository> repo(const QString &root) {
    return std::make_shared<OfflineCacheRepository>(root, testScope(), OfflineFileSystem::shared(),
                                                    [] { return at(100); });
}

// One finished download with its cover, as an earlier build left it.
void downloadInto(const QString &root) {
    // The order matters: the bytes must lie at partPath and the partial must be recorded before
    // completePartial turns them into an entry, and the cover is then attached to that finished
    // track.
    auto repository = repo(root);
    const QByteArray bytes(4096, 'm');
    // Both byte counts are the full 4096, so the partial describes a download that has received
    // everything it expects.
    OfflinePartialDownload partial{testScope(), QStringLiteral("7"), QUrl(QStringLiteral("http://h/7")), bytes.size(),
                                   bytes.size(), {}, {}, at(1)};
    partial.trackSnapshot.title = QStringLiteral("Seven");
    partial.trackSnapshot.extension = QStringLiteral("mp3");
    QDir().mkpath(repository->scopeDirectory());
    QFile file(repository->partPath(QStringLiteral("7")));
    // A test macro would merely return from this helper and let the test go on without a download;
    // qFatal ends the process instead.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot stage");
    file.close();
    repository->writePartial(partial);
    repository->completePartial(partial);
    // The cover is what gives the entry a local artwork URL. That URL holds an absolute path
    // inside the old folder, so the move has to rewrite it as well as carry the file along.
    OfflineCacheRepository::SupplementalUpdate cover;
    cover.artworkBytes = QByteArray("PNG-bytes");
    cover.artworkContentType = QStringLiteral("image/png");
    cover.replaceArtwork = true;
    repository->writeSupplementalResources(QStringLiteral("7"), cover);
}

// The child moves the folder and dies right after the chosen step of the
// chosen file's write, as a kill would.
int runChild() {
    // The parent sent the step as the enum's integer value, and this cast reverses that.
    g_stopAt = static_cast<AtomicWriteStep>(qEnvironmentVariableIntValue(kChildStep));
    g_stopFile = qEnvironmentVariable(kChildFile);
    setAtomicWriteStepObserver([](AtomicWriteStep step, const QString &temporaryPath) {
        // The leading slash and trailing dot tie the match to one file's temporary: "index.json"
        // matches ".../index.json.x" but not ".../old-index.json.x". _exit skips destructors, exit
        // handlers and buffered output, so the disk stays exactly as it was at that step.
        if (step == g_stopAt && temporaryPath.contains(QLatin1Char('/') + g_stopFile + QLatin1Char('.')))
            ::_exit(kKilledExit);
    });
    // Control comes back from this call only if the observer never matched.
    moveOfflineDownloadFolder(qEnvironmentVariable(kChildFrom), qEnvironmentVariable(kChildTo));
    return kNotKilledExit;
}

}  // namespace

class TestOfflineFolderMoveCrash : public QObject {
    Q_OBJECT

private slots:
    void killedDuringTheStartUpMoveIsFinishedAtTheNextStart_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<AtomicWriteStep>("step");
        // Before the folder moves: the record of the move.
        QTest::newRow("record: temporary written") << ".folder-move" << AtomicWriteStep::TemporaryWritten;
        // From this step on the record has its final name, so the next start can find it although
        // the folder may still be in its old place.
        QTest::newRow("record: renamed") << ".folder-move" << AtomicWriteStep::Renamed;
        // After the folder moved: the rewrite of its index.
        QTest::newRow("index rewrite: temporary written") << "index.json" << AtomicWriteStep::TemporaryWritten;
        QTest::newRow("index rewrite: temporary synced") << "index.json" << AtomicWriteStep::TemporarySynced;
        // Here the new index is already in place, but the move has not yet returned, so the next
        // start still has to finish it and clear the record.
        QTest::newRow("index rewrite: renamed") << "index.json" << AtomicWriteStep::Renamed;
    }
    void killedDuringTheStartUpMoveIsFinishedAtTheNextStart() {
        QFETCH(QString, file);
        QFETCH(AtomicWriteStep, step);
        QTemporaryDir dir;
        // The old folder sits one "Moravine" level deeper than the new one. Neither contains the
        // other, so the old path can be checked for absence after the move.
        const QString former = dir.filePath(QStringLiteral("Moravine/Moravine/moravine-offline"));
        const QString current = dir.filePath(QStringLiteral("Moravine/moravine-offline"));
        downloadInto(former);
        // The child is about to change the folder from another process, so whatever the repository
        // class keeps for this process is dropped first.
        OfflineCacheRepository::resetProcessStateForTests();

        QProcess child;
        // Starting from the parent's environment passes on the isolated settings made in main,
        // which the child branch does not prepare for itself.
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildStep), QString::number(static_cast<int>(step)));
        env.insert(QString::fromLatin1(kChildFile), file);
        env.insert(QString::fromLatin1(kChildFrom), former);
        env.insert(QString::fromLatin1(kChildTo), current);
        child.setProcessEnvironment(env);
        // Runs this same executable again without arguments; the variables alone make it the
        // child.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), kKilledExit);

        // The next start: the folder provider's migration decides, and waits
        // while a move runs.
        ProviderScope scope;
        const auto migration = scope.container().read(offlineDefaultFolderMigrationProvider);
        // Each round asks the migration again after a running move has ended. Up to four calls to
        // prepare are allowed, and an answer other than current or wait fails the test, so a
        // migration that never settles cannot loop forever.
        for (int round = 0;; ++round) {
            QVERIFY(round < 4);
            const auto use = migration->prepare(former, current, scope.container());
            if (use == OfflineDefaultFolderMigration::Use::current) break;
            QCOMPARE(use, OfflineDefaultFolderMigration::Use::wait);
            // QTRY keeps the event loop turning while it waits, so a move that reports its end
            // through events can finish.
            QTRY_VERIFY_WITH_TIMEOUT(!migration->isRunning(), 30000);
        }

        // Checked before a repository is opened on the new folder, so the result is the
        // migration's own work.
        QVERIFY(!QFileInfo::exists(former));
        QVERIFY(!hasUnfinishedOfflineFolderMove(current));
        auto moved = repo(current);
        const auto entry = moved->readEntry(QStringLiteral("7"));
        QVERIFY(entry);
        QCOMPARE(moved->evaluateAvailability(QStringLiteral("7")).reason, OfflineAvailabilityReason::available);
        // A missing cover becomes an empty URL, whose empty local path fails the prefix check. The
        // slash added to the folder name keeps a sibling such as "moravine-offline-2" from passing
        // as the new folder.
        const QUrl cover(entry->trackSnapshot.artworkUrl.value_or(QString()));
        QVERIFY2(cover.toLocalFile().startsWith(current + QLatin1Char('/')), qPrintable(cover.toString()));
        QVERIFY(QFileInfo(cover.toLocalFile()).isFile());
        // The cover is reachable in two ways, through the entry's snapshot and through
        // readArtworkUri, and both must name the same moved file.
        QCOMPARE(moved->readArtworkUri(QStringLiteral("7")), std::optional(cover));
    }
};

int main(int argc, char *argv[]) {
    // This must come before the test set-up: a child that went on to qExec would run the tests and
    // start children of its own.
    if (qEnvironmentVariableIsSet(kChildStep)) {
        QCoreApplication app(argc, argv);
        return runChild();
    }
    moravine::test::prepareIsolatedEnvironment();
    QCoreApplication app(argc, argv);
    TestOfflineFolderMoveCrash tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_offline_folder_move_crash.moc"
