#pragma once
// The debug log of the remote-output coordinators ("MoravineDiag"). Their
// lines name tracks and devices, never a token or an address with one.

#include <QLoggingCategory>

namespace moravine {

const QLoggingCategory &remoteOutputLog();

}  // namespace moravine
