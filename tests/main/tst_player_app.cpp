// The root view in the host's window: signed out it shows the routed content
// on the dark page background (screenshot), the theme follows the preference
// record, and the widget feed and system media hosts are there only while a
// session exists, while the services they started outlive the sign-out.

#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "core/theme/theme_data.h"
#include "features/auth/application/auth_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/system_media/application/system_media_controller.h"
#include "features/widgets/application/widget_feed_service.h"
#include "host_window.h"
#include "support/await_task.h"
#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace moravine;
using namespace moravine::test;

namespace {

bool listenLow(FakeMoravineServer &server) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        if (server.listen(QHostAddress(QStringLiteral("127.0.0.1")), port)) return true;
    }
    return false;
}

QColor colorOf(QQuickItem *item) { return item->property("color").value<QColor>(); }

}  // namespace

class PlayerAppTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<QTemporaryDir> _dir;
    std::shared_ptr<PreferenceStore> _prefs;

    ProviderContainer &container() { return _scope->container(); }
    QObject *find(MainHostWindow &window, const char *name) {
        return window.rootObject()->findChild<QObject *>(QString::fromLatin1(name));
    }

private slots:
    void init() {
        MediaAccessToken::clear();
        _scope = std::make_unique<ProviderScope>();
        _dir = std::make_unique<QTemporaryDir>();
        _prefs = std::make_shared<PreferenceStore>(_dir->filePath(QStringLiteral("preferences.json")));
        container().overrideWithValue(preferenceStoreProvider, _prefs);
        container().overrideWithValue<SecureStore>(secureStoreProvider, std::make_shared<MemorySecureStore>());
    }

    void cleanup() {
        if (_scope) container().disposeAll();
        _scope.reset();
        MediaAccessToken::clear();
    }

    void signedOutRootViewOnTheDarkTheme() {
        MainHostWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.status(), QQuickView::Ready);
        auto *root = window.rootObject();
        QCOMPARE(root->objectName(), QStringLiteral("player-app"));
        awaitTask(container().read(authControllerProvider)->loadedState());
        QCoreApplication::processEvents();
        QVERIFY(!find(window, "widget-sync-host"));
        QVERIFY(!find(window, "system-media-host"));
        auto *content = qobject_cast<QQuickItem *>(find(window, "routed-content"));
        QVERIFY(content);
        QCOMPARE(content->size(), QSizeF(window.size()));  // no title bar on this platform

        QTRY_COMPARE(colorOf(root), QColor(0xFF090B13));
        const QImage shot = window.grabWindow();
        QVERIFY(shot.save(artifactsDir() + QStringLiteral("/player_app_signed_out.png")));
        QCOMPARE(QColor(shot.pixel(5, 5)), QColor(0xFF090B13));
    }

    void themeFollowsThePreferenceRecord() {
        MainHostWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *root = window.rootObject();
        auto preferences = container().read(playerPreferencesProvider);
        awaitTask(preferences->loadedRecord());
        QTRY_COMPARE(colorOf(root), QColor(0xFF090B13));

        awaitTask(preferences->setThemeMode(ThemeMode::light));
        const QColor light = ThemeData::build(ColorScheme::fromSeed(QColor(0xFF9A7DFF), false), false).pageBackground;
        QTRY_COMPARE(colorOf(root), light);
        const QImage shot = window.grabWindow();
        QVERIFY(shot.save(artifactsDir() + QStringLiteral("/player_app_light.png")));

        // Glass on: the light page background of the glass look.
        awaitTask(preferences->setLiquidGlassEnabled(true));
        QTRY_COMPARE(colorOf(root), QColor(0xFFF2F0F7));
    }

    // On the desktop a back request at the root passes through: the route may
    // pop, no nested back step runs, no exit question is asked.
    void backRequestsPassThroughTheRootGuard() {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import Moravine
RootBackExitGuard {
    property int nestedBacks: 0
    width: 200; height: 100
    atRoot: true
    nestedBackAvailable: true
    onNestedBack: nestedBacks += 1
    Rectangle { objectName: "shell"; anchors.fill: parent }
}
)",
                          QUrl());
        std::unique_ptr<QObject> guard(component.create());
        QVERIFY2(guard, qPrintable(component.errorString()));
        QVariant mayPop;
        QVERIFY(QMetaObject::invokeMethod(guard.get(), "handleBackRequest", Q_RETURN_ARG(QVariant, mayPop)));
        QCOMPARE(mayPop.toBool(), true);
        QCOMPARE(guard->property("nestedBacks").toInt(), 0);
        auto *shell = qobject_cast<QQuickItem *>(guard->findChild<QObject *>(QStringLiteral("shell")));
        QVERIFY(shell);
        QCOMPARE(shell->size(), QSizeF(200, 100));
    }

    void hostsOnlyWhileSignedIn() {
        FakeMoravineServer server;
        QVERIFY(listenLow(server));
        auto backend = registerAuthRoutes(server);
        backend->addUser({QStringLiteral("u1"), QStringLiteral("Alice"), QStringLiteral("secret")});
        const QString url = server.baseUrl().toString();
        _prefs->set(QStringLiteral("server_internal_base_url"), url);
        _prefs->set(QStringLiteral("server_base_url"), url);
        _prefs->set(QStringLiteral("server_active_base_url"), url);
        _prefs->set(QStringLiteral("server_identity"), QStringLiteral("srv"));

        MainHostWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto auth = container().read(authControllerProvider);
        awaitTask(auth->loadedState());
        QVERIFY(!container().exists(widgetFeedServiceProvider));
        QVERIFY(!container().exists(systemMediaControllerProvider));

        awaitTask(auth->login(QStringLiteral("alice"), QStringLiteral("secret")));
        QTRY_VERIFY(find(window, "widget-sync-host"));
        QVERIFY(find(window, "system-media-host"));
        QVERIFY(container().exists(widgetFeedServiceProvider));
        QVERIFY(container().exists(systemMediaControllerProvider));

        awaitTask(auth->logout());
        QTRY_VERIFY(!find(window, "widget-sync-host"));
        QVERIFY(!find(window, "system-media-host"));
        // The services they started live on.
        QVERIFY(container().exists(widgetFeedServiceProvider));
        QVERIFY(container().exists(systemMediaControllerProvider));
    }
};

MORAVINE_TEST_MAIN(PlayerAppTest)
#include "tst_player_app.moc"
