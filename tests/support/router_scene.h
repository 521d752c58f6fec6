#pragma once
// A signed-in (or signed-out) application around the real router: the fake
// server with its sign-in routes, preferences in a temporary folder, the
// secure store in memory, and a window showing RouterView.
//
//   RouterScene scene;
//   scene.signIn("demo", "moravine-demo");
//   QVERIFY(scene.show(960, 700));
//   scene.router().go("/tracks");
//   QQuickItem *rail = scene.findVisible("player-side-navigation");

#include "core/providers/provider_container.h"
#include "core/routing/app_router.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store.h"
#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"

#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>

namespace moravine::test {

class RouterScene {
public:
    RouterScene();
    // A scene against a server the caller runs (e.g. a FakeServerThread,
    // given registerSignInRoutes()); server() and auth() are not for use.
    explicit RouterScene(const QUrl &serverUrl);
    ~RouterScene();

    // The sign-in routes with the scene's accounts ("demo" / "moravine-demo",
    // an administrator, and "listener" / "listen-pw").
    static std::shared_ptr<FakeAuthBackend> registerSignInRoutes(FakeMoravineServer &server);

    ProviderContainer &container() { return _scope->container(); }
    FakeMoravineServer &server() { Q_ASSERT(_server); return *_server; }
    FakeAuthBackend &auth() { Q_ASSERT(_auth); return *_auth; }
    PreferenceStore &preferences() { return *_prefs; }
    AppRouter &router();

    // Signs in through the sign-in controller (the configuration points at
    // the fake server from the start).
    bool signIn(const QString &username, const QString &password);
    bool signOut();
    // Sets one preference field through the preferences controller.
    void setFoldersBrowseEnabled(bool value);
    void setMusicDownloadSearchEnabled(bool value);

    // Shows a window of that size with RouterView filling it.
    bool show(int width, int height);
    void resize(int width, int height);
    QQuickWindow &window() { return *_window; }
    QQuickItem *root() const { return _root; }

    // The first item with that object name, visible or not.
    QQuickItem *find(const QString &objectName) const;
    // The first item with that object name that is effectively visible
    // (itself and every ancestor visible, opacity above zero).
    QQuickItem *findVisible(const QString &objectName) const;
    static bool effectivelyVisible(const QQuickItem *item);
    // Lets bindings, loaders and animations settle, then grabs the window.
    QImage grab();
    // Waits a few frames.
    void settle(int ms = 400);
    // An item made from QML text (after "import QtQuick" and "import
    // Moravine") in the root's context, placed in `parent` or else over the
    // window's content; deleted with the scene, the last placed first. Null,
    // with the errors warned, when it cannot be made.
    QQuickItem *place(const QByteArray &qml, QQuickItem *parent = nullptr);

private:
    std::unique_ptr<ProviderScope> _scope;
    QTemporaryDir _dir;
    std::shared_ptr<PreferenceStore> _prefs;
    std::shared_ptr<MemorySecureStore> _secure;
    std::unique_ptr<FakeMoravineServer> _server;
    std::shared_ptr<FakeAuthBackend> _auth;
    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    QQuickItem *_root = nullptr;
    QList<QPointer<QQuickItem>> _placed;

    void setUp();
    void configureServer(const QUrl &serverUrl);
};

}  // namespace moravine::test
