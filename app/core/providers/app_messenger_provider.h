#pragma once
// appMessengerProvider: the app's end of the messenger pair shared with the
// host, for the features that talk to host plug-ins over method channels.
//
// The application's entry binds it to the messenger the host hands over;
// unbound (tests that need no host) it holds no messenger and says so once
// in the log, and channels on it answer nothing.

#include "core/providers/provider.h"

#include <QPointer>

namespace moravine {

class BinaryMessenger;

struct AppMessenger {
    // Owned by the host; null when unbound or once the host dropped it.
    QPointer<BinaryMessenger> messenger;
};

extern const Provider<AppMessenger> appMessengerProvider;

}  // namespace moravine
