/*
 * Reduces the sign-in state to a small comparable key and publishes it through a provider. The
 * provider keeps the key it built, compares it with a fresh one at each change of the controller,
 * and invalidates itself only when they differ.
 */
#include "features/audiobooks/application/audiobook_account_key.h"

#include "core/providers/provider_container.h"
#include "features/auth/application/auth_controller.h"

namespace moravine {

AudiobookSessionKey audiobookSessionKey(const AuthController &auth) {
    AudiobookSessionKey key;
    const auto &state = auth.state();
    key.resolved = !auth.isLoading() && state.has_value();
    // Without a session the key can still be resolved, with server and user left empty.
    if (!state || !state->session) return key;
    const AuthSession &session = *state->session;
    key.hasSession = true;
    key.online = state->connectionState == AuthConnectionState::online;
    // A missing or blank scope falls back to the session's base URL.
    const QString scope = session.serverScopeId.value_or(QString()).trimmed();
    key.server = scope.isEmpty() ? session.serverBaseUrl : scope;
    key.user = session.stableUserId();
    return key;
}

const Provider<AudiobookSessionKey> audiobookSessionKeyProvider(
    QStringLiteral("audiobookSessionKeyProvider"),
    [](ProviderRef &ref) {
        const auto auth = ref.read(authControllerProvider);
        auto key = std::make_shared<AudiobookSessionKey>(audiobookSessionKey(*auth));
        ProviderRef self = ref;
        ref.listen<AuthController>(authControllerProvider, [self, key](const std::shared_ptr<AuthController> &now) mutable {
            if (now && audiobookSessionKey(*now) != *key) self.invalidateSelf();
        });
        return key;
    },
    ProviderLifetime::keepAlive);

}  // namespace moravine
