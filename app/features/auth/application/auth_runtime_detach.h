#pragma once
// The runtime-detach hook: awaited before every change of account (sign-in,
// first-administrator registration, sign-out, preparing another account's
// sign-in, account switch, token or QR sign-in, QR restore), so that the
// player, its queue and per-account state let go of the old account first.
// Not run when the server rejects the session.
//
// The hook must not fail: a failure aborts the account change before
// anything changed. Until the music player binds it at start-up, the default
// does nothing and completes at once (and says once in the diagnostic log
// that it is unbound).

#include "core/providers/provider.h"

#include <QCoroTask>

#include <functional>

namespace moravine {

using AuthRuntimeDetachHook = std::function<QCoro::Task<void>()>;

extern const Provider<AuthRuntimeDetachHook> authRuntimeDetachProvider;

}  // namespace moravine
