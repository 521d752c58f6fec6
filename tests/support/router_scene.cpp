/*
 * Puts together an application inside the test process. Construction creates the provider scope,
 * swaps in test storage and stores the server's address; sign-in and preference changes then go
 * through the controllers and need no window. show() creates the engine, root item and window,
 * which place(), resize() and grab() depend on, so it must come before them. The destructor takes
 * things apart from the items down to the server, then lets pending writes finish.
 */
#include "support/router_scene.h"

#include "core/artwork/artwork_image_provider.h"
#include "core/network/qml_network_access.h"
#include "core/routing/router_provider.h"
#include "core/storage/background_file_writer.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/application/auth_runtime_detach.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "main/app_bindings.h"
#include "support/await_task.h"
#include "support/server_address_prefs.h"

#include <QQmlComponent>
#include <QRandomGenerator>
#include <QtTest>

namespace moravine::test {

namespace {

// High loopback ports count as tunnels for the configuration: listen low.
bool listenLow(FakeMoravineServer &server) {
    // bounded(12000) gives 0 to 11999, so ports run from 20000 to 31999. A taken port costs one
    // attempt of the hundred.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        if (server.listen(QHostAddress(QStringLiteral("127.0.0.1")), port)) return true;
    }
    return false;
}

// Searches depth first, an item before its children. With `visibleOnly` a hidden match does not
// end the search, so a visible item of the same name further on is still found.
QQuickItem *findIn(QQuickItem *item, const QString &name, bool visibleOnly) {
    if (!item) return nullptr;
    if (item->objectName() == name && (!visibleOnly || RouterScene::effectivelyVisible(item))) return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findIn(child, name, visibleOnly)) return found;
    }
    return nullptr;
}

}  // namespace

RouterScene::RouterScene() {
    // Has to come first, as configureServer() writes into the preference store made there.
    setUp();
    _server = std::make_unique<FakeMoravineServer>();
    if (!listenLow(*_server)) qWarning("fake server could not listen");
    _auth = registerSignInRoutes(*_server);
    configureServer(_server->baseUrl());
}

RouterScene::RouterScene(const QUrl &serverUrl) {
    setUp();
    configureServer(serverUrl);
}

std::shared_ptr<FakeAuthBackend> RouterScene::registerSignInRoutes(FakeMoravineServer &server) {
    auto auth = registerAuthRoutes(server);
    auth->addUser({QStringLiteral("demo-admin"), QLatin1String(kDemoUsername), QLatin1String(kDemoPassword),
                   QStringLiteral("admin")});
    auth->addUser({QStringLiteral("u2"), QStringLiteral("listener"), QStringLiteral("listen-pw"), QStringLiteral("user")});
    return auth;
}

void RouterScene::setUp() {
    _scope = std::make_unique<ProviderScope>();
    bindFeatureWiring(container());
    _prefs = std::make_shared<PreferenceStore>(_dir.filePath(QStringLiteral("preferences.json")));
    _secure = std::make_shared<MemorySecureStore>();
    container().overrideWithValue(preferenceStoreProvider, _prefs);
    // The type is spelled out because `_secure` points to a MemorySecureStore while the provider
    // is overridden as a SecureStore.
    container().overrideWithValue<SecureStore>(secureStoreProvider, _secure);
    // Replaces the hook with a coroutine that completes at once and does nothing.
    container().overrideWithValue(authRuntimeDetachProvider,
                                  std::make_shared<AuthRuntimeDetachHook>([]() -> QCoro::Task<void> { co_return; }));
}

RouterScene::~RouterScene() {
    // Items placed later may sit inside earlier ones, so they go first. An item deleted in the
    // meantime has left a null QPointer, and deleting null does nothing.
    for (auto it = _placed.crbegin(); it != _placed.crend(); ++it) delete it->data();
    _placed.clear();
    // The root has only a visual parent, which does not own it, so it is deleted by hand, and
    // before the engine its QML objects depend on.
    if (_root) delete _root;
    _window.reset();
    _engine.reset();
    // The engine was given access to this container in show(), so it is gone before the providers
    // are disposed. The server outlasts both.
    container().disposeAll();
    _scope.reset();
    _server.reset();
    // Work queued by the teardown (a save's last reference to its state
    // store among it) runs now, so that the store writes into this scene's
    // folder before the folder goes, not into a new one of that name later.
    QCoreApplication::processEvents();
    BackgroundFileWriter::waitForAllWriters();
}

AppRouter &RouterScene::router() { return *container().read(routerProvider); }

QQuickItem *RouterScene::place(const QByteArray &qml, QQuickItem *parent) {
    // Engine and context come from the root item, so show() must have succeeded.
    QQmlComponent component(qmlEngine(_root));
    component.setData("import QtQuick\nimport Moravine\n" + qml, QUrl());
    QObject *object = component.create(qmlContext(_root));
    if (!object) qWarning() << component.errorString();
    auto *item = qobject_cast<QQuickItem *>(object);
    // Covers both a failed creation, where the delete does nothing, and an object that is not an
    // item.
    if (!item) {
        delete object;
        return nullptr;
    }
    if (parent) {
        item->setParentItem(parent);
    } else {
        item->setParentItem(_window->contentItem());
        // Lifts the item above the RouterView, which shares this parent and keeps the default z of
        // 0.
        item->setZ(100);
    }
    // Setting a parent item passes no ownership, so the scene keeps track of the item to delete
    // it.
    _placed.append(item);
    return item;
}

void RouterScene::configureServer(const QUrl &serverUrl) {
    storeServerAddress(*_prefs, serverUrl.toString());
}

bool RouterScene::signIn(const QString &username, const QString &password) {
    auto auth = container().read(authControllerProvider);
    try {
        // login() is not called until loadedState() has completed. An exception from either is
        // warned and answered as false.
        awaitTask(auth->loadedState());
        awaitTask(auth->login(username, password));
    } catch (const std::exception &e) {
        qWarning() << "sign-in failed:" << e.what();
        return false;
    }
    // Asks the controller for its state, so a login that ends without an exception but without a
    // session still counts as failed.
    return auth->hasSession();
}

bool RouterScene::signOut() {
    auto auth = container().read(authControllerProvider);
    // Nothing is caught here, so an exception from logout() reaches the test.
    awaitTask(auth->logout());
    return !auth->hasSession();
}

void RouterScene::setFoldersBrowseEnabled(bool value) {
    // Blocks until the change has completed, so the next line of a test can rely on it.
    awaitTask(container().read(playerPreferencesProvider)->setFoldersBrowseEnabled(value));
}

void RouterScene::setMusicDownloadSearchEnabled(bool value) {
    awaitTask(container().read(playerPreferencesProvider)->setMusicDownloadSearchEnabled(value));
}

bool RouterScene::show(int width, int height) {
    _engine = std::make_unique<QQmlEngine>();
    // Import path, image provider and network access are set before the component is created,
    // since its bindings may need them at once. The engine takes ownership of the image provider.
    _engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Artwork goes through the cache's image provider, as in the app.
    _engine->addImageProvider(QLatin1String(ArtworkImageProvider::providerName), new ArtworkImageProvider);
    installQmlNetworkAccess(*_engine, container());
    QQmlComponent component(_engine.get());
    // The glass scope follows the theme, as the app's main view sets it.
    component.setData("import QtQuick\nimport Moravine\n"
                      "RouterView { LiquidGlassScope.dark: Theme.dark; shell: Component { GuardedNavigationShell {} } }\n", QUrl(QStringLiteral("qrc:/test/Scene.qml")));
    QObject *object = component.create();
    if (!object) {
        qWarning().noquote() << component.errorString();
        return false;
    }
    _root = qobject_cast<QQuickItem *>(object);
    _window = std::make_unique<QQuickWindow>();
    _window->setColor(Qt::black);
    _window->resize(width, height);
    // The root is sized by hand because nothing ties it to the window; resize() has to set both
    // sizes for the same reason.
    _root->setParentItem(_window->contentItem());
    _root->setSize(QSizeF(width, height));
    _window->show();
    // Until the window is exposed no frames can be counted on, so the answer tells whether that
    // happened in time.
    return QTest::qWaitForWindowExposed(_window.get());
}

void RouterScene::resize(int width, int height) {
    _window->resize(width, height);
    _root->setSize(QSizeF(width, height));
    settle(100);
}

QQuickItem *RouterScene::find(const QString &objectName) const { return findIn(_root, objectName, false); }

QQuickItem *RouterScene::findVisible(const QString &objectName) const { return findIn(_root, objectName, true); }

bool RouterScene::effectivelyVisible(const QQuickItem *item) {
    // Opacity is not inherited as a property: an item at 1.0 under a parent at 0.0 cannot be seen,
    // which only the walk up finds out. A null item gives true, as the loop does not run.
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() <= 0.0) return false;
    }
    return true;
}

void RouterScene::settle(int ms) {
    // Whole steps of 40 ms, at least one: 400 gives ten, 100 gives two (80 ms), 10 gives one.
    const int steps = qMax(1, ms / 40);
    for (int i = 0; i < steps; ++i) {
        // Asks for a new frame at each step, so that work tied to rendering moves on. Before
        // show() there is no window and this just waits.
        if (_window) _window->update();
        QTest::qWait(40);
    }
}

QImage RouterScene::grab() {
    settle(400);
    // One fixed pixel format, so tests can read pixels the same way whatever the platform's grab
    // returns.
    return _window->grabWindow().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace moravine::test
