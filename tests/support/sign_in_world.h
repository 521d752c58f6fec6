#pragma once
// SignInWorld: one installation of the app against the fake server, as the
// sign-in, login page and root view tests need it: its own provider scope,
// a preference store in a temporary folder, the secure store in memory and
// the fake Moravine server with its sign-in routes on a low loopback port.
//
//   test::SignInWorld world;
//   QVERIFY(world.listening());
//   world.accounts->addUser({"u1", "Alice", "secret"});
//   world.configure(world.serverUrl());
//   world.signIn("alice", "secret");

#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store.h"
#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"

#include <QHostAddress>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace moravine {
class AuthController;
class ProviderContainer;
class ProviderScope;
}  // namespace moravine

namespace moravine::test {

// Listens on a random port below 32768: stored loopback addresses on higher
// ports count as leftovers of a tunnel and are dropped when the
// configuration loads.
bool listenOnLowLoopbackPort(FakeMoravineServer &server,
                             const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));

class SignInWorld {
public:
    // `secure` replaces the in-memory secure store (a recording one).
    explicit SignInWorld(std::shared_ptr<MemorySecureStore> secure = nullptr);
    ~SignInWorld();
    SignInWorld(const SignInWorld &) = delete;
    SignInWorld &operator=(const SignInWorld &) = delete;

    bool listening() const { return _listening; }
    ProviderContainer &container();
    QString serverUrl() const { return server->baseUrl().toString(); }
    std::shared_ptr<AuthController> auth();

    // The server as an earlier run configured it (identity: none for an
    // older installation that stored none).
    void configure(const QString &lan, std::optional<QString> external = std::nullopt,
                   std::optional<QString> identity = QStringLiteral("srv"));
    // Waits for the start-up, then signs in (throws what the sign-in throws).
    void signIn(const QString &username, const QString &password);

    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs;
    std::shared_ptr<MemorySecureStore> secure;
    std::unique_ptr<FakeMoravineServer> server;
    std::shared_ptr<FakeAuthBackend> accounts;

private:
    std::unique_ptr<ProviderScope> _scope;
    bool _listening = false;
};

}  // namespace moravine::test
