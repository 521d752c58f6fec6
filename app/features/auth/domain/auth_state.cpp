/*
 * Names a connection state in lower-case text, with an empty string for a value outside the
 * enumerators.
 */
#include "features/auth/domain/auth_state.h"

namespace moravine {

QString authConnectionStateName(AuthConnectionState state) {
    switch (state) {
    case AuthConnectionState::online: return QStringLiteral("online");
    case AuthConnectionState::offline: return QStringLiteral("offline");
    }
    return QString();
}

}  // namespace moravine
