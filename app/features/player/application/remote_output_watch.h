#pragma once
// What a player does when one of the remote outputs (remote_outputs.h)
// changes its configuration. Nothing happens once `alive` answers false;
// else `changed` (when set) sees every change, then an output that stopped
// being active is told to stop, and one that became active turns auto-push
// off on the other two and is handed what plays (`pushCurrent`). The music
// player and the audiobook player both follow the outputs this way.

#include "features/player/application/remote_outputs.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace moravine {

class ProviderContainer;

struct RemoteOutputWatch {
    std::function<bool()> alive;
    std::function<void(const RemoteOutputConfig &previous, const RemoteOutputConfig &now)> changed;
    std::function<void(RemoteOutput &output)> pushCurrent;
};

// Watches the output of `provider` (one of the three) while `context` lives.
void watchRemoteOutput(QObject *context, const QPointer<ProviderContainer> &container,
                       const Provider<RemoteOutput> &provider, RemoteOutputWatch watch);

}  // namespace moravine
