// The override store follows the signed-in account and the server: none while
// signed out, a folder named after the server identity and the stable user
// id while signed in, a new store object after every change.

#include "core/config/server_config_controller.h"
#include "core/providers/provider_container.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/lyrics/application/online_lyrics_store_provider.h"

#include "support/await_task.h"
#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;

// Takes the store provider through a signed-out start, a login, a change of server identity and a
// logout in one test. The config controller, the auth controller and the store provider share one
// provider scope, and init replaces its preference and secure stores before anything is read from
// it, so settings go to a temporary folder and to memory. The order of steps matters: the server
// address is set before the login that uses it, and each check builds on the state the step before
// it left.
class TstOnlineLyricsStoreProvider : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<FakeMoravineServer> _server;

    // Reads the provider afresh on each call and waits for its current future, so a call made
    // after an account or server change sees the store for the new state.
    std::shared_ptr<OnlineLyricsStore> currentStore() {
        return awaitTask(_scope->container().read(onlineLyricsStoreProvider)->future());
    }

private slots:
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        _scope = std::make_unique<ProviderScope>();
        _scope->container().overrideWithValue(
            preferenceStoreProvider, std::make_shared<PreferenceStore>(_dir->filePath(QStringLiteral("prefs.json"))));
        _scope->container().overrideWithValue<SecureStore>(secureStoreProvider, std::make_shared<MemorySecureStore>());
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
    }
    void cleanup() {
        // The scope goes first, so the controllers it holds are dropped while the server they were
        // pointed at still exists.
        _scope.reset();
        _server.reset();
    }

    void followsTheAccountAndTheServer() {
        auto accounts = test::registerAuthRoutes(*_server);
        accounts->addUser({QStringLiteral("guest user"), QStringLiteral("Guest"), QStringLiteral("secret")});
        auto config = _scope->container().read(serverConfigControllerProvider);
        awaitTask(config->future());
        awaitTask(config->setServerAddressForSwitch(_server->baseUrl().toString(), QStringLiteral("a/b:c")));
        auto auth = _scope->container().read(authControllerProvider);
        awaitTask(auth->loadedState());
        QVERIFY(!currentStore());  // signed out

        awaitTask(auth->login(QStringLiteral("Guest"), QStringLiteral("secret")));
        const auto signedIn = currentStore();
        QVERIFY(signedIn);
        // Here "a/b:c" turns into a_b_c. The login name was "Guest", yet the folder is guest_user,
        // which comes from the id "guest user".
        QCOMPARE(signedIn->directory(), OnlineLyricsStore::defaultBaseDirectory() +
                                            QStringLiteral("/moravine-online-lyrics/a_b_c/guest_user"));

        // Another server identity: another store object and folder.
        awaitTask(config->setServerAddressForSwitch(_server->baseUrl().toString(), QStringLiteral("..")));
        const auto moved = currentStore();
        // signedIn still holds the old store, so a new object cannot have the same address and
        // unequal pointers prove a replacement.
        QVERIFY(moved && moved != signedIn);
        QCOMPARE(moved->directory(), OnlineLyricsStore::defaultBaseDirectory() +
                                         QStringLiteral("/moravine-online-lyrics/_../guest_user"));

        awaitTask(auth->logout());
        QVERIFY(!currentStore());
    }
};

MORAVINE_TEST_CORE_MAIN(TstOnlineLyricsStoreProvider)
#include "tst_online_lyrics_store_provider.moc"
