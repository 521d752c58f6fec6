// State files are replaced whole: after a failure, or a crash at any point of
// the write, the file holds its old content or the new content in full.

#include "core/storage/atomic_file.h"
#include "core/storage/preference_store.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>

#include <unistd.h>

using namespace moravine;

// Lets the step enum travel as a test data column: addColumn and QFETCH in the crash test look the
// type up in Qt's meta-type system. The macro has to stand at global scope, which is why it comes
// before the unnamed namespace.
Q_DECLARE_METATYPE(moravine::AtomicWriteStep)

namespace {

// These two variables are the whole interface between a crash test and its child: the step as a
// number and the file to replace. The step variable also selects child mode in main().
constexpr auto kChildStep = "MORAVINE_ATOMIC_CHILD_STEP";
constexpr auto kChildPath = "MORAVINE_ATOMIC_CHILD_PATH";
// Only the observer in runChild() exits with this code. A child whose write runs to its end
// returns 0, so finding 77 proves that it died at the requested step.
constexpr int kKilledExit = 77;

// A global because the observer captures nothing. runChild() sets it before installing the
// observer, so the initial value is not used there.
AtomicWriteStep g_stopAt = AtomicWriteStep::FolderSynced;

// A file that cannot be opened gives a marker instead of empty bytes, so a missing file cannot
// pass for an empty one.
QByteArray readAll(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
    return f.readAll();
}

// Sets up files without the code under test. A failed check here returns from this helper only:
// the test is marked as failed, but its caller goes on.
void writePlain(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Looks in the given folder only, not below it. Hidden names are included, so a temporary file
// starting with a dot would count too.
QStringList temporaries(const QString &folder) {
    return QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}

// 262144 equal bytes, 'o' for old and 'n' for new. Comparing the whole content exposes both a
// cut-off file and a mix of the two.
QByteArray bigPayload(char fill) { return QByteArray(256 * 1024, fill); }

// The child process: replaces the file and dies (as a kill would: no clean-up
// runs) right after the chosen step.
int runChild() {
    g_stopAt = static_cast<AtomicWriteStep>(qEnvironmentVariableIntValue(kChildStep));
    setAtomicWriteStepObserver([](AtomicWriteStep step, const QString &) {
        // _exit skips destructors and exit handlers, so the temporary file stays as it is at this
        // step. Bytes already handed to the kernel survive, since only the process dies, not the
        // machine.
        if (step == g_stopAt) ::_exit(kKilledExit);
    });
    const QString path = qEnvironmentVariable(kChildPath);
    // The result is ignored: reaching the next line already fails the parent's exit code check.
    writeFileAtomically(path, bigPayload('n'));
    return 0;
}

}  // namespace

class TestAtomicFile : public QObject {
    Q_OBJECT

private slots:
    void writesNewFileReadableByOwnerOnly() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("nested/folder/state.json"));
        // Starts non-empty to show that a successful write clears the error text.
        QString error = QStringLiteral("stale");
        QVERIFY(writeFileAtomically(path, "{\"a\":1}", &error));
        QVERIFY(error.isEmpty());
        QCOMPARE(readAll(path), QByteArray("{\"a\":1}"));
        // Keeps only the group and other bits, which must all be off; a file with mode 0644 would
        // leave ReadGroup and ReadOther here.
        QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY(temporaries(QFileInfo(path).absolutePath()).isEmpty());
    }

    void replacesContentAndKeepsPermissions() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state.json"));
        // 4096 old bytes against 5 new ones: a write over the old content in place, without
        // truncation, would leave its tail behind.
        writePlain(path, QByteArray(4096, 'o'));
        // Wider than the owner-only mode a new file gets, so the check below fails if the
        // replacement does not take over the old file's permissions.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QVERIFY(writeFileAtomically(path, "short"));
        QCOMPARE(readAll(path), QByteArray("short"));
        QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::ReadGroup | QFile::ReadOther);
        // Empty content is a valid write: the file remains, with no bytes in it.
        QVERIFY(writeFileAtomically(path, QByteArray()));
        QCOMPARE(readAll(path), QByteArray());
        QVERIFY(temporaries(dir.path()).isEmpty());
    }

    void failureLeavesTargetAndSaysWhy_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder cannot be created") << QStringLiteral("parent-is-file");
        QTest::newRow("target is a folder") << QStringLiteral("target-is-folder");
        QTest::newRow("no name") << QStringLiteral("empty");
    }
    void failureLeavesTargetAndSaysWhy() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path;
        if (kind == QLatin1String("parent-is-file")) {
            writePlain(dir.filePath(QStringLiteral("blocker")), "a file");
            path = dir.filePath(QStringLiteral("blocker/sub/state.json"));
        } else if (kind == QLatin1String("target-is-folder")) {
            path = dir.filePath(QStringLiteral("state.json"));
            // A folder stands at the target path, and renaming a file cannot replace a folder. The
            // "empty" kind matches neither branch and leaves the path empty.
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inner")));
        }
        QString error;
        QVERIFY(!writeFileAtomically(path, "new", &error));
        QVERIFY2(!error.isEmpty(), "a failure says why");
        if (!path.isEmpty()) QVERIFY2(error.contains(QFileInfo(path).fileName()) || error.contains(QStringLiteral("blocker")), qPrintable(error));
        // Only the first kind creates "blocker", and it must keep its content; for the others the
        // marker shows that no such file appeared.
        QCOMPARE(readAll(dir.filePath(QStringLiteral("blocker"))), kind == QLatin1String("parent-is-file") ? QByteArray("a file") : QByteArray("<unreadable>"));
        QVERIFY(temporaries(dir.path()).isEmpty());
        QVERIFY(!writeFileAtomically(path, "new"));  // no error pointer: no crash
    }

    // A process killed between two steps leaves either the old file or the
    // new file in full; the next write succeeds whatever was left behind.
    void crashBetweenStepsLeavesOldOrNewInFull_data() {
        QTest::addColumn<AtomicWriteStep>("step");
        QTest::addColumn<bool>("newExpected");
        QTest::newRow("after writing the temporary file") << AtomicWriteStep::TemporaryWritten << false;
        QTest::newRow("after syncing the temporary file") << AtomicWriteStep::TemporarySynced << false;
        // The rename is the turning point: a child killed before it leaves the old content, one
        // killed from here on leaves the new.
        QTest::newRow("after the rename") << AtomicWriteStep::Renamed << true;
        QTest::newRow("after syncing the folder") << AtomicWriteStep::FolderSynced << true;
    }
    void crashBetweenStepsLeavesOldOrNewInFull() {
        QFETCH(AtomicWriteStep, step);
        QFETCH(bool, newExpected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("index.json"));
        QVERIFY(writeFileAtomically(path, bigPayload('o')));

        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildStep), QString::number(static_cast<int>(step)));
        env.insert(QString::fromLatin1(kChildPath), path);
        child.setProcessEnvironment(env);
        // Starts this same test program again; the variables set above, not arguments, turn it
        // into the child.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), kKilledExit);

        QCOMPARE(readAll(path), bigPayload(newExpected ? 'n' : 'o'));
        QVERIFY(writeFileAtomically(path, "after"));
        QCOMPARE(readAll(path), QByteArray("after"));
    }

    // A write killed before its rename leaves its temporary file; the store
    // that opens the file removes it, and only the leftovers of its own file.
    void aStoreRemovesItsKilledWritesWhenItOpens() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("outboxes.json"));
        // The content is in the store's own format, so that the store opened below can read "kept"
        // back.
        QVERIFY(writeFileAtomically(path, R"({"k":{"type":"string","value":"kept"}})"));
        for (int kill = 0; kill < 3; ++kill) {
            QProcess child;
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kChildStep),
                       QString::number(static_cast<int>(AtomicWriteStep::TemporarySynced)));
            env.insert(QString::fromLatin1(kChildPath), path);
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitCode(), kKilledExit);
        }
        // Three killed writes leave three files, so each write picks a temporary name of its own
        // instead of reusing the last one.
        QCOMPARE(temporaries(dir.path()).size(), 3);
        // Not leftovers of this file's writes: kept.
        const QStringList others{QStringLiteral("playback.json.0123456789abcdef.tmp"),
                                 QStringLiteral("outboxes.json.mine.tmp"),
                                 QStringLiteral("outboxes.json.0123456789abcdef.tmp.bak")};
        // The first name belongs to another file, the second has "mine" in place of the
        // hexadecimal part, and the third goes on after ".tmp".
        for (const QString &name : others) writePlain(dir.filePath(name), "x");

        {
            // The inner scope destroys the store before the folder is listed.
            PreferenceStore store(path, PreferenceWriteMode::background);
            QCOMPARE(store.getString(QStringLiteral("k")), std::optional<QString>(QStringLiteral("kept")));
        }
        QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QStringList expected = others + QStringList{QStringLiteral("outboxes.json")};
        expected.sort();
        QCOMPARE(left, expected);
        // Zero removed here means that opening the store had already cleared all three leftovers.
        QCOMPARE(removeAtomicWriteLeftovers(path), 0);
    }
};

int main(int argc, char *argv[]) {
    // Has to come first: otherwise the child would run the whole test suite, and its crash tests
    // would start children in turn.
    if (qEnvironmentVariableIsSet(kChildStep)) return runChild();
    moravine::test::prepareIsolatedEnvironment();
    QCoreApplication app(argc, argv);
    TestAtomicFile tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_atomic_file.moc"
