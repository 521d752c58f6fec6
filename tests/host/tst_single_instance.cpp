// One Moravine per user: a second start (another process) finds the first,
// asks it over the session bus to raise its window and ends; a lock left by a
// copy that died does not keep the next start out; the first start's claim
// does not wait for the session bus (a bus that never answers holds up
// nothing but the offer of the bus name).

#include "single_instance.h"
#include "support/test_env.h"

#include <QDBusConnection>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

using namespace moravine;

namespace {

constexpr char kChildLock[] = "MORAVINE_SINGLE_INSTANCE_CHILD_LOCK";
constexpr char kChildService[] = "MORAVINE_SINGLE_INSTANCE_CHILD_SERVICE";
constexpr char kChildStays[] = "MORAVINE_SINGLE_INSTANCE_CHILD_STAYS";

// The child: a start of the program. Ends with its claim as exit code, or
// (asked to stay) says "first" and waits to be killed.
int runChild(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    SingleInstance instance(qEnvironmentVariable(kChildLock), qEnvironmentVariable(kChildService));
    const SingleInstance::Claim claim = instance.claim();
    if (qEnvironmentVariableIsSet(kChildStays) && claim == SingleInstance::Claim::first) {
        std::printf("first\n");
        std::fflush(stdout);
        return app.exec();
    }
    return int(claim);
}

}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    QString lockPath() const { return _dir.filePath(QStringLiteral("config/Moravine/instance.lock")); }
    QString service() const {
        return QStringLiteral("com.moravine.Player.Test%1").arg(QCoreApplication::applicationPid());
    }

    void startChild(QProcess &child, bool stays = false, const QString &busAddress = {}) {
        auto env = QProcessEnvironment::systemEnvironment();
        if (!busAddress.isEmpty()) env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        env.insert(QString::fromLatin1(kChildLock), lockPath());
        env.insert(QString::fromLatin1(kChildService), service());
        if (stays) env.insert(QString::fromLatin1(kChildStays), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
    }

private slots:
    void initTestCase() {
        if (!QDBusConnection::sessionBus().isConnected()) QSKIP("no session bus");
    }

    void secondStartRaisesTheFirstAndEnds() {
        SingleInstance first(lockPath(), service());
        QCOMPARE(first.claim(), SingleInstance::Claim::first);
        QSignalSpy raised(&first, &SingleInstance::activationRequested);

        for (int start = 1; start <= 2; ++start) {
            QProcess second;
            startChild(second);
            // The first copy answers the bus call from this event loop.
            QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
            QCOMPARE(second.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.exitCode(), int(SingleInstance::Claim::otherRaised));
            QCOMPARE(raised.size(), start);
        }
    }

    void theNextStartAfterTheFirstEndedIsTheFirst() {
        {
            SingleInstance first(lockPath(), service());
            QCOMPARE(first.claim(), SingleInstance::Claim::first);
        }
        SingleInstance next(lockPath(), service());
        QCOMPARE(next.claim(), SingleInstance::Claim::first);
    }

    void lockOfACopyThatDiedIsTakenOver() {
        QProcess dying;
        startChild(dying, true);
        QVERIFY(dying.waitForReadyRead(20000));
        QCOMPARE(dying.readLine().trimmed(), QByteArray("first"));
        SingleInstance blocked(lockPath(), service());
        QCOMPARE(blocked.claim(), SingleInstance::Claim::otherRaised);

        ::kill(pid_t(dying.processId()), SIGKILL);
        QVERIFY(dying.waitForFinished(20000));
        SingleInstance next(lockPath(), service());
        QCOMPARE(next.claim(), SingleInstance::Claim::first);
    }

    // The session bus of this start takes connections and never answers
    // (a daemon that hangs): the claim is made by the lock alone, and the
    // program goes on at once (the bus's own timeout is 25 s).
    void firstStartDoesNotWaitForTheSessionBus() {
        QTemporaryDir busDir;
        QVERIFY(busDir.isValid());
        QLocalServer silentBus;
        QVERIFY(silentBus.listen(busDir.filePath(QStringLiteral("bus"))));
        std::vector<std::unique_ptr<QLocalSocket>> held;
        connect(&silentBus, &QLocalServer::newConnection, this, [&] {
            while (QLocalSocket *socket = silentBus.nextPendingConnection()) held.emplace_back(socket);
        });
        QProcess child;
        startChild(child, true, QStringLiteral("unix:path=") + silentBus.fullServerName());
        QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine(), 10000);
        QCOMPARE(child.readLine().trimmed(), QByteArray("first"));
        // And it does try the bus (for its name), from its own thread.
        QTRY_VERIFY_WITH_TIMEOUT(!held.empty(), 10000);
        QCOMPARE(child.state(), QProcess::Running);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(20000));
    }
};

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsSet(kChildLock)) return runChild(argc, argv);
    moravine::test::prepareIsolatedEnvironment();
    QCoreApplication app(argc, argv);
    SingleInstanceTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_single_instance.moc"
