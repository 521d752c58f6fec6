// The secure store against a real Secret Service on the session bus (the test
// script starts a private bus with an unlocked gnome-keyring), and its
// behaviour when no secret service answers at all.

#include "core/storage/keychain_secure_store.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>

using namespace moravine;

namespace {

// Does two jobs: its presence puts the program in probe mode, and its value is the secret to
// store.
const char *kProbeVariable = "MORAVINE_KEYCHAIN_PROBE";

// Child-process mode: writes the value given in the probe variable through
// the keychain store, reads it back and prints what happened on stdout.
int runProbe(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    KeychainSecureStore store;
    const QString value = qEnvironmentVariable(kProbeVariable);
    QString outcome;
    try {
        test::awaitTask(store.write(QStringLiteral("probe.key"), value));
        outcome = QStringLiteral("written memoryOnly=%1")
                      .arg(store.heldInMemoryOnly(QStringLiteral("probe.key")) ? QStringLiteral("yes")
                                                                               : QStringLiteral("no"));
    } catch (const SecureStoreError &error) {
        // A refused write is reported in the outcome line instead of ending the child, so the
        // parent can show the reason when its comparison fails.
        outcome = QStringLiteral("error kind=%1 message=%2").arg(int(error.kind())).arg(error.userMessage());
    }
    // The read runs whether or not the write succeeded. The suffix tells only whether a value came
    // back and does not print the value itself.
    const auto read = test::awaitTask(store.read(QStringLiteral("probe.key")));
    outcome += read ? QStringLiteral(" read=value") : QStringLiteral(" read=none");
    std::fputs(qPrintable(outcome + QLatin1Char('\n')), stdout);
    // Zero even after a write error: the exit code says only that the probe ran to its end, and
    // the printed line carries the result.
    return 0;
}

bool secretServiceReachable() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // The order matters: without a connection there is no bus interface to ask. The query looks
    // for a current owner of the name, so a service that could be started but is not running
    // counts as absent.
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

// Looks the item up with libsecret's own tool, not through qtkeychain.
QString lookUpWithSecretTool(const QString &service, const QString &key) {
    // The arguments go to the tool as a list, without a shell, so spaces or quotes in them need no
    // escaping. The item is found by its "server" and "user" attributes, which hold the store's
    // service name and key.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), service, QStringLiteral("user"), key});
    // Also taken when the tool fails to start. The text makes the caller's comparison fail with a
    // readable reason, where an empty string would look like a missing item.
    if (!tool.waitForFinished(30000)) return QStringLiteral("<secret-tool did not finish>");
    // Returned untrimmed, since the caller compares the value exactly.
    return QString::fromUtf8(tool.readAllStandardOutput());
}

}  // namespace

// Most tests talk to the running service from this process; the one for a missing service starts
// this program again as a probe, with an environment of its own.
class KeychainSecureStoreTest : public QObject {
    Q_OBJECT

    // Each run uses its own service name, so runs never see each other's items.
    const QString _service = QStringLiteral("MoravineTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

private slots:
    // QTest calls this before each test function, and a skip here keeps that function from
    // running. The one test that works without a service is recognised by its name, so renaming it
    // means changing this string too.
    void init() {
        const bool needsService =
            qstrcmp(QTest::currentTestFunction(), "withoutSecretServiceValuesLiveInMemoryAndNothingIsStoredInClear") != 0;
        if (needsService && !secretServiceReachable())
            QSKIP("No Secret Service (org.freedesktop.secrets) on the session bus; run the tests through "
                  "scripts/test or scripts/with-test-services, which start one");
    }

    void valuesLiveInTheSecretService() {
        const QString key = QStringLiteral("fnos_auth.password.v1");
        // A space, a line break, Chinese characters and quotes: a mistake in encoding or quoting
        // on the way to the service and back would change the value.
        const QString value = QStringLiteral("pa ss\n密码 \"quoted\"");
        KeychainSecureStore writer(_service);
        test::awaitTask(writer.write(key, value));
        QCOMPARE(test::awaitTask(writer.read(key)), std::optional<QString>(value));

        // A fresh store has no cache: it must find the value in the service.
        KeychainSecureStore reader(_service);
        QCOMPARE(test::awaitTask(reader.read(key)), std::optional<QString>(value));
        // A check from outside the store, made only where the tool is installed; the other checks
        // do not depend on it.
        if (!QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
            QCOMPARE(lookUpWithSecretTool(_service, key), value);

        test::awaitTask(writer.write(key, QStringLiteral("second")));
        // The temporary store lives until the end of the full expression, and awaitTask has the
        // result by then.
        QCOMPARE(test::awaitTask(KeychainSecureStore(_service).read(key)),
                 std::optional<QString>(QStringLiteral("second")));

        // Removal must reach both the writer's own view and the service, hence one read through
        // the writer and one through a fresh store. It also leaves no test item in the keyring.
        test::awaitTask(writer.remove(key));
        QCOMPARE(test::awaitTask(writer.read(key)), std::nullopt);
        QCOMPARE(test::awaitTask(KeychainSecureStore(_service).read(key)), std::nullopt);
    }

    void missingKeysReadAsNothingAndRemoveQuietly() {
        KeychainSecureStore store(_service);
        // The random part ensures that no earlier run can have stored this key.
        const QString key = QStringLiteral("never.written.") + QUuid::createUuid().toString();
        QCOMPARE(test::awaitTask(store.read(key)), std::nullopt);
        // Has no check of its own: the test passes if removing an absent key throws nothing.
        test::awaitTask(store.remove(key));
    }

    void servicesAreSeparate() {
        const QString key = QStringLiteral("auth_session_token");
        KeychainSecureStore mine(_service);
        KeychainSecureStore other(_service + QStringLiteral("-other"));
        test::awaitTask(mine.write(key, QStringLiteral("mine")));
        QCOMPARE(test::awaitTask(other.read(key)), std::nullopt);
        // Items outlive the process in the service, so the test takes its own away.
        test::awaitTask(mine.remove(key));
    }

    // Without any secret service (the session bus address points nowhere) a
    // write keeps the value for this run only, says so, and nothing is
    // written anywhere in plain text.
    void withoutSecretServiceValuesLiveInMemoryAndNothingIsStoredInClear() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // The random suffix makes the text unique to this run, so a match in the output or in a
        // file can only come from this write.
        const QString secret = QStringLiteral("plain-text-must-not-appear-") + QUuid::createUuid().toString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kProbeVariable), secret);
        // Names a socket that does not exist inside the new folder, so connecting to the session
        // bus fails. This needs a process of its own, as Qt shares one session bus connection
        // within a process.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
        env.remove(QStringLiteral("DISPLAY"));  // no bus autolaunch through X11
        // Home and the XDG folders all lie under the temporary folder, so the search at the end
        // covers what the child writes to them.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));

        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(probe.waitForFinished(120000));
        const QString output = QString::fromUtf8(probe.readAllStandardOutput());
        const QString errors = QString::fromUtf8(probe.readAllStandardError());
        QCOMPARE(probe.exitCode(), 0);
        // All three parts must match: the write was accepted, the value is held in memory only,
        // and the same store can read it back.
        QVERIFY2(output.trimmed() == QStringLiteral("written memoryOnly=yes read=value"), qPrintable(output + errors));
        QVERIFY(!errors.contains(secret));

        // Goes through subfolders and includes hidden files, since settings often lie under names
        // starting with a dot.
        QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains(secret.toUtf8()), qPrintable(file.fileName()));
        }
    }
};

int main(int argc, char *argv[]) {
    // Comes before the isolation step so that the probe keeps the environment its parent set up,
    // and before the tests so that a probe does not start further probes.
    if (qEnvironmentVariableIsSet(kProbeVariable)) return runProbe(argc, argv);
    ::moravine::test::prepareIsolatedEnvironment();
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("MoravineTest"));
    KeychainSecureStoreTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_keychain_secure_store.moc"
