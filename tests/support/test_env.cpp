#include "support/test_env.h"

#include "features/updates/application/update_service_config.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace moravine::test {

void prepareIsolatedEnvironment() {
    // Lives for the whole test process; removed at exit.
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/moravine-test-XXXXXX"));
    const QString base = root.path();
    const auto make = [&](const char *var, const QString &sub) {
        const QString path = base + QLatin1Char('/') + sub;
        QDir().mkpath(path);
        qputenv(var, path.toLocal8Bit());
        return path;
    };
    make("HOME", QStringLiteral("home"));
    make("XDG_CONFIG_HOME", QStringLiteral("config"));
    make("XDG_CACHE_HOME", QStringLiteral("cache"));
    make("XDG_DATA_HOME", QStringLiteral("data"));
    const QString runtime = make("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The maker's web service (update check, statistics event) is a closed
    // loopback port unless a test points it at its own server.
    replaceUpdateServiceAddress(QUrl(QStringLiteral("https://127.0.0.1:9")));
    // So it is for every program a test starts (the installed app, a child
    // of its own): they look the service's name up at start otherwise.
    qputenv("MORAVINE_UPDATE_SERVICE_URL", "https://127.0.0.1:9");
    // DLNA discovery of the default client searches a closed loopback port:
    // no test sends multicast unless it builds its own client (inside a
    // network namespace of its own).
    qputenv("MORAVINE_SSDP_TARGET", "127.0.0.1:9");
}

void preferX11Platform() {
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
}

QString artifactsDir() {
    QString dir = qEnvironmentVariable("MORAVINE_TEST_ARTIFACTS");
    if (dir.isEmpty()) dir = QDir::tempPath() + QStringLiteral("/moravine-test-artifacts");
    QDir().mkpath(dir);
    return dir;
}

const QList<QRegularExpression> &failingQmlWarnings() {
    static const QList<QRegularExpression> patterns = [] {
        const char *const texts[] = {
            // Bindings and script
            "Unable to assign",
            "Binding loop detected",
            "TypeError: ",
            "ReferenceError: ",
            "Error: Cannot assign",
            // Properties
            "does not have a property called",
            "Cannot assign to non-existent property",
            "Invalid property assignment",
            "Could not set initial property",
            "Setting initial properties failed",
            "Invalid alias",
            "Non-existent attached object",
            // Types
            "is not a type",
            "module \"[^\"]*\" is not installed",
            "is ambiguous\\. Found in",
            "Type \\S+ unavailable",
            "is instantiated recursively",
        };
        QList<QRegularExpression> list;
        for (const char *text : texts) list.append(QRegularExpression(QString::fromLatin1(text)));
        return list;
    }();
    return patterns;
}

namespace {

QtMessageHandler g_qtestHandler = nullptr;
QByteArray g_armedFor;

// QTest forgets its fail-on-warning patterns after every test function (and
// data row); they are given again on the first message of the next one,
// before QTest's own handler sees it, so QTest::ignoreMessage still works.
void failOnQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread() && QTest::currentTestFunction() != nullptr) {
        const char *tag = QTest::currentDataTag();
        const QByteArray key = QByteArray(QTest::currentTestFunction()) + '\x1f' + (tag ? tag : "");
        if (key != g_armedFor) {
            g_armedFor = key;
            for (const QRegularExpression &pattern : failingQmlWarnings()) QTest::failOnWarning(pattern);
        }
    }
    if (g_qtestHandler) g_qtestHandler(type, context, message);
}

}  // namespace

int runTests(QObject *testObject, int argc, char **argv) {
    QTest::qInit(testObject, argc, argv);
    g_qtestHandler = qInstallMessageHandler(failOnQmlWarnings);
    const int failures = QTest::qRun();
    qInstallMessageHandler(g_qtestHandler);
    QTest::qCleanup();
    return failures;
}

bool libraryMapped(const char *name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) qFatal("cannot read /proc/self/maps");
    return maps.readAll().contains(name);
}

}  // namespace moravine::test
