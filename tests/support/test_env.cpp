#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

bool libraryMapped(const char *name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) qFatal("cannot read /proc/self/maps");
    return maps.readAll().contains(name);
}

}  // namespace moravine::test
