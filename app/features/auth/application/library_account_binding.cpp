// The track lists' view of the sign-in state (library/application/
// library_account.h): the published session's server and stable user id.
// The lists listen rather than watch: a media-token refresh publishes the
// sign-in state too, and must not fetch every track again.

#include "core/providers/provider_container.h"
#include "features/auth/application/auth_controller.h"
#include "library/application/library_account.h"

namespace moravine {

namespace {

class AuthLibraryAccountSource : public LibraryAccountSource {
public:
    QString currentAccount(ProviderContainer &container) const override {
        const auto auth = container.exists(authControllerProvider) ? container.read(authControllerProvider) : nullptr;
        if (!auth || !auth->state() || !auth->state()->session) return {};
        const AuthSession &session = *auth->state()->session;
        return session.serverBaseUrl + QLatin1Char('\n') + session.stableUserId();
    }
    void followChanges(ProviderRef &ref, std::function<void()> changed) const override {
        // The application builds the auth controller before any library
        // view; a container without one has no account to follow.
        if (!ref.container().exists(authControllerProvider)) return;
        ref.listen<AuthController>(authControllerProvider,
                                   [changed = std::move(changed)](const std::shared_ptr<AuthController> &) { changed(); });
    }
};

}  // namespace

const Provider<LibraryAccountSource> libraryAccountSourceProvider(
    QStringLiteral("libraryAccountSourceProvider"),
    [](ProviderRef &) -> std::shared_ptr<LibraryAccountSource> { return std::make_shared<AuthLibraryAccountSource>(); },
    ProviderLifetime::keepAlive);

}  // namespace moravine
