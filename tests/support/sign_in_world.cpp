/*
 * Builds and tears down a complete app environment around a fake server. The constructor binds the
 * app's wiring, puts the world's own stores in the container, then starts the server and registers
 * its sign-in routes. A test then stores a server address and signs in through the container's
 * auth controller.
 */
#include "support/sign_in_world.h"

#include "core/providers/provider_container.h"
#include "core/storage/background_file_writer.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "main/app_bindings.h"
#include "support/await_task.h"
#include "support/server_address_prefs.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace moravine::test {

bool listenOnLowLoopbackPort(FakeMoravineServer &server, const QHostAddress &address) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        // The range is 20000 to 31999. A taken port fails to listen and another is drawn, up to
        // 200 times.
        const auto port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        if (server.listen(address, port)) return true;
    }
    return false;
}

// The folder is declared before the preference store, so it exists when the store's path is built
// and is removed after the other members are gone.
SignInWorld::SignInWorld(std::shared_ptr<MemorySecureStore> secureStore)
    : prefs(std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("preferences.json")))),
      secure(secureStore ? std::move(secureStore) : std::make_shared<MemorySecureStore>()),
      server(std::make_unique<FakeMoravineServer>()), _scope(std::make_unique<ProviderScope>()) {
    bindFeatureWiring(container());
    container().overrideWithValue(preferenceStoreProvider, prefs);
    container().overrideWithValue<SecureStore>(secureStoreProvider, secure);
    _listening = listenOnLowLoopbackPort(*server);
    accounts = registerAuthRoutes(*server);
}

SignInWorld::~SignInWorld() {
    // Must precede the reset, as container() reads through the scope. Providers are disposed while
    // the server still exists.
    container().disposeAll();
    _scope.reset();
    server.reset();
    // Work queued by the teardown (a save's last reference to its state
    // store among it) runs now, so that the store writes into this world's
    // folder before the folder goes, not into a new one of that name later.
    QCoreApplication::processEvents();
    // Comes after the event pass, which may itself start writes.
    BackgroundFileWriter::waitForAllWriters();
}

ProviderContainer &SignInWorld::container() { return _scope->container(); }

std::shared_ptr<AuthController> SignInWorld::auth() { return container().read(authControllerProvider); }

void SignInWorld::configure(const QString &lan, std::optional<QString> external, std::optional<QString> identity) {
    storeServerAddress(*prefs, lan, external, identity);
}

void SignInWorld::signIn(const QString &username, const QString &password) {
    awaitTask(auth()->loadedState());
    awaitTask(auth()->login(username, password));
}

}  // namespace moravine::test
