/*
 * Decides by a lock file which process is the one copy, and uses the session bus only to pass on
 * the wish to see its window. claim() either keeps the lock and starts _register() on a worker
 * thread, or calls Activate on the holder, where it comes out as activationRequested. The worker
 * leaves its result in _registered, which is final once waitRegistered() has joined it.
 */
#include "single_instance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace moravine {

SingleInstance::SingleInstance(QString lockPath, QString serviceName, QObject *parent)
    : QObject(parent), _lockPath(lockPath.isEmpty() ? defaultLockPath() : std::move(lockPath)),
      _serviceName(std::move(serviceName)) {}

SingleInstance::~SingleInstance() {
    // The worker uses this object, so it must end before the members go; only then is it known
    // whether there is anything to unregister.
    waitRegistered();
    if (_registered.load()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        bus.unregisterService(_serviceName);
    }
}

QString SingleInstance::defaultLockPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Moravine/instance.lock");
}

SingleInstance::Claim SingleInstance::claim() {
    // QLockFile does not create folders, so without this the lock could not be taken on a first
    // start.
    QDir().mkpath(QFileInfo(_lockPath).absolutePath());
    _lock = std::make_unique<QLockFile>(_lockPath);
    // A lock whose owner is gone is removed by tryLock itself.
    if (_lock->tryLock(0)) {
        // The calls of a second start reach this object on its own thread.
        _registration.reset(QThread::create([this] { _register(); }));
        _registration->setObjectName(QStringLiteral("single instance"));
        _registration->start();
        return Claim::first;
    }
    _lock.reset();

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(_serviceName, QString::fromLatin1(kObjectPath),
                                                           QStringLiteral("com.moravine.Player.Instance"),
                                                           QStringLiteral("Activate"));
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            // Only a missing name is asked for again, every 20 ms until kNameWait has passed. Any
            // other error, a timeout of this call included, ends the loop at once.
            const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
            if (reply.type() == QDBusMessage::ReplyMessage) return Claim::otherRaised;
            // The holder may still be taking its name.
            const bool nameMissing = reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                                     reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
            if (!nameMissing || waited.elapsed() >= kNameWait.count()) break;
            QThread::msleep(20);
        }
    }
    std::fprintf(stderr, "Moravine is already running for this user.\n");
    return Claim::otherNotReached;
}

void SingleInstance::_register() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object comes before the name, so that whoever finds the name also finds the object
    // behind it.
    if (!bus.isConnected() ||
        !bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportScriptableSlots))
        return;
    const bool registered = bus.registerService(_serviceName);
    if (!registered) bus.unregisterObject(QString::fromLatin1(kObjectPath));
    _registered.store(registered);
}

bool SingleInstance::waitRegistered() {
    // Without a worker, as in a copy that did not get the lock, this gives false at once.
    if (_registration) _registration->wait();
    return _registered.load();
}

void SingleInstance::Activate() { Q_EMIT activationRequested(); }

}  // namespace moravine
