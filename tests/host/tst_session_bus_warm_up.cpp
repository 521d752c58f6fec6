// The session bus connected ahead on a thread of its own: the process is on
// the bus before the GUI thread asks for it, the GUI thread then uses that
// same connection (calls, and bus signals to its own objects), and where no
// bus can be reached the warm-up ends without one and nothing fails.

#include "session_bus_warm_up.h"
#include "support/test_env.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QProcess>
#include <QSignalSpy>

#include <cstdio>
#include <cstdlib>

using namespace moravine;

namespace {
constexpr char kChildMode[] = "MORAVINE_SESSION_BUS_WARM_UP_CHILD";

// The connections this process has on the bus, as the bus daemon sees them.
int connectionsOfThisProcess(const QDBusConnection &probe) {
    const QStringList names = probe.interface()->registeredServiceNames().value();
    int count = 0;
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1Char(':'))) continue;
        if (probe.interface()->servicePid(name).value() == uint(QCoreApplication::applicationPid())) ++count;
    }
    return count;
}
}  // namespace

class SessionBusWarmUpTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Run by `noBusIsNoError` in a process of its own, with an address
        // no bus listens on: the warm-up must end and leave no connection.
        if (qEnvironmentVariableIsSet(kChildMode)) {
            { SessionBusWarmUp warmUp; }
            const bool connected = QDBusConnection::sessionBus().isConnected();
            std::printf("connected=%d\n", connected ? 1 : 0);
            std::fflush(stdout);
            std::exit(0);
        }
    }

    void connectsAheadAndTheGuiThreadUsesThatConnection() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus (run through scripts/with-test-services)");
        QDBusConnection probe = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("probe"));
        QVERIFY(probe.isConnected());
        QCOMPARE(connectionsOfThisProcess(probe), 1);

        { SessionBusWarmUp warmUp; }
        // On the bus before anything on this thread asked for it.
        QCOMPARE(connectionsOfThisProcess(probe), 2);

        // The GUI thread's session bus is that connection, not a new one.
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        QVERIFY(bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")).value());
        QCOMPARE(connectionsOfThisProcess(probe), 2);

        // Bus signals reach this thread's objects: a name taken on the probe
        // connection is seen by a watcher on the session bus.
        const QString name = QStringLiteral("org.moravine.SessionBusWarmUpTest");
        QDBusServiceWatcher watcher(name, bus, QDBusServiceWatcher::WatchForRegistration);
        QSignalSpy registered(&watcher, &QDBusServiceWatcher::serviceRegistered);
        // The watcher's match rule reaches the bus daemon from the
        // connection's own thread, so on a busy machine a name taken at once
        // may come before it: the name is taken again until one is seen.
        for (int attempt = 0; attempt < 20 && registered.isEmpty(); ++attempt) {
            QVERIFY(probe.registerService(name));
            if (!QTest::qWaitFor([&] { return !registered.isEmpty(); }, 500)) probe.unregisterService(name);
        }
        QVERIFY(!registered.isEmpty());
        QCOMPARE(registered.at(0).at(0).toString(), name);
        probe.unregisterService(name);
        QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
    }

    void noBusIsNoError() {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildMode), QStringLiteral("1"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent/moravine-no-bus"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(child.readAllStandardOutput().contains("connected=0"), child.readAllStandardError().constData());
    }
};

MORAVINE_TEST_MAIN(SessionBusWarmUpTest)
#include "tst_session_bus_warm_up.moc"
