#include "single_instance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace moravine {

SingleInstance::SingleInstance(QString lockPath, QString serviceName, QObject *parent)
    : QObject(parent), _lockPath(lockPath.isEmpty() ? defaultLockPath() : std::move(lockPath)),
      _serviceName(std::move(serviceName)) {}

SingleInstance::~SingleInstance() {
    if (_registered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        bus.unregisterService(_serviceName);
    }
}

QString SingleInstance::defaultLockPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Moravine/instance.lock");
}

SingleInstance::Claim SingleInstance::claim() {
    QDir().mkpath(QFileInfo(_lockPath).absolutePath());
    _lock = std::make_unique<QLockFile>(_lockPath);
    // A lock whose owner is gone is removed by tryLock itself.
    if (_lock->tryLock(0)) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected() &&
            bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportScriptableSlots)) {
            _registered = bus.registerService(_serviceName);
            if (!_registered) bus.unregisterObject(QString::fromLatin1(kObjectPath));
        }
        return Claim::first;
    }
    _lock.reset();

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(_serviceName, QString::fromLatin1(kObjectPath),
                                                           QStringLiteral("com.moravine.Player.Instance"),
                                                           QStringLiteral("Activate"));
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage) return Claim::otherRaised;
    }
    std::fprintf(stderr, "Moravine is already running for this user.\n");
    return Claim::otherNotReached;
}

void SingleInstance::Activate() { Q_EMIT activationRequested(); }

}  // namespace moravine
