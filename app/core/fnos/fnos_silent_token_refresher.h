#pragma once
// The silent fnOS token refresher: renews the fnOS account token with the
// stored NAS credentials and writes it into the server configuration. One
// for the whole process, single-flight. It answers true when a valid token is
// in place and false when nothing could be done; it never fails.
//
// The shared HTTP client calls it with `force` when an fnOS server answers
// 401. The implementation (CredentialFnosSilentTokenRefresher) and the
// provider's definition are in
// core/network/credential_fnos_silent_token_refresher.h.

#include "core/providers/provider.h"

#include <qcoro/qcorotask.h>

namespace moravine {

class FnosSilentTokenRefresher {
public:
    virtual ~FnosSilentTokenRefresher() = default;
    virtual QCoro::Task<bool> refresh(bool force = false) = 0;
};

extern const Provider<FnosSilentTokenRefresher> fnosSilentTokenRefresherProvider;

}  // namespace moravine
