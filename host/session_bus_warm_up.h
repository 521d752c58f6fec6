#pragma once
// The session bus connection, made ahead on a thread of its own.
//
// The first page asks for the session bus without meaning to: the
// accessibility bridge connects on the first item's geometry change, and the
// tray asks the bus for a status notifier host. Made there, the connection
// stops the GUI thread twice: Qt's bus thread is started, which waits for
// the dynamic loader while the graphics warm-up loads the GL driver, and the
// connect itself is waited for (where no bus address is set, the bus's
// launcher runs as a process first). Made ahead, it is ready by then.

#include <memory>

class QThread;

namespace moravine {

class SessionBusWarmUp {
public:
    // Starts Qt's bus thread on this thread, then connects to the session
    // bus on a thread of its own. Start it before the graphics warm-up (its
    // threads must exist before the driver load holds the loader). Needs
    // the application.
    SessionBusWarmUp();
    // Waits for the connection to be made (or to fail).
    ~SessionBusWarmUp();
    SessionBusWarmUp(const SessionBusWarmUp &) = delete;
    SessionBusWarmUp &operator=(const SessionBusWarmUp &) = delete;

private:
    std::unique_ptr<QThread> _thread;
};

}  // namespace moravine
