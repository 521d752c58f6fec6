#include "session_bus_warm_up.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QThread>

namespace moravine {

SessionBusWarmUp::SessionBusWarmUp() {
    if (!QCoreApplication::instance()) return;
    // Asking for a connection by a name that is never used makes Qt's bus
    // manager, and so starts its thread, here and now; the connect below
    // then starts no thread.
    QDBusConnection(QStringLiteral("moravine-session-bus-warm-up"));
    _thread.reset(QThread::create([] { QDBusConnection::sessionBus(); }));
    _thread->setObjectName(QStringLiteral("session bus warm-up"));
    _thread->start();
}

SessionBusWarmUp::~SessionBusWarmUp() {
    if (_thread) _thread->wait();
}

}  // namespace moravine
