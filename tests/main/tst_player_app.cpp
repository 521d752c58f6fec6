// The root view in the host's window: signed out it shows the routed content
// on the dark page background (screenshot), the theme follows the preference
// record, and the widget feed and system media hosts are there only while a
// session exists, while the services they started outlive the sign-out.

#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "core/theme/theme.h"
#include "core/theme/theme_data.h"
#include "features/auth/application/auth_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/system_media/application/system_media_controller.h"
#include "features/widgets/application/widget_sync_service.h"
#include "host_window.h"
#include "support/await_task.h"
#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"
#include "support/server_address_prefs.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace moravine;
using namespace moravine::test;

namespace {

// Tries up to 100 random loopback ports and stops at the first one that is free. bounded(12000)
// yields 0 to 11999, so the port lies between 20000 and 31999, below 32768, where Linux by default
// starts handing out ephemeral ports. False after the last attempt ends the calling test at its
// QVERIFY, before a window is opened.
bool listenLow(FakeMoravineServer &server) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        if (server.listen(QHostAddress(QStringLiteral("127.0.0.1")), port)) return true;
    }
    return false;
}

QColor colorOf(QQuickItem *item) { return item->property("color").value<QColor>(); }

// Depth-first search of the visual tree that returns the first visible item with the name. A
// hidden match is passed over and the search goes on below and beside it, so waiting for a result
// means waiting until the item is shown. A null start item gives null, which ends the recursion
// cleanly.
QQuickItem *findItem(QQuickItem *item, const QString &name) {
    if (!item) return nullptr;
    if (item->objectName() == name && item->isVisible()) return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name)) return found;
    return nullptr;
}

// The average colour of the item's area in the window's screenshot.
QColor meanColor(const QImage &shot, QQuickItem *item) {
    // Scene coordinates are used directly as image pixels, which holds at a device pixel ratio of
    // 1. toAlignedRect rounds outwards: an item from x 10.5 to 30.5 covers the columns 10 to 30.
    // The intersection keeps the loop inside the image when an item reaches beyond the window.
    const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect() & shot.rect();
    // An item wholly outside the shot gives an invalid colour; without this return the averages
    // below would divide by zero.
    if (area.isEmpty()) return {};
    double r = 0, g = 0, b = 0;
    // QRect's bottom() and right() are the last row and column inside the area, hence the
    // inclusive loops: left 0 with width 4 visits 0 to 3. That matches width times height, the
    // pixel count used as divisor.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            r += qRed(p), g += qGreen(p), b += qBlue(p);
        }
    const double n = double(area.width()) * area.height();
    return QColor(int(r / n), int(g / n), int(b / n));
}

// How far apart two colours are (sum of the channel differences).
int distance(const QColor &a, const QColor &b) {
    // The result runs from 0 for equal colours to 765 for black against white. Example: (10, 20,
    // 30) and (40, 10, 30) give 30 + 10 + 0 = 40, which would just fail a check for more than 40.
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

}  // namespace

// Runs the real root view in the host's window. Each test gets its own provider scope and
// preference file from init(), and creates its window afterwards, as a local that is gone again
// before cleanup() disposes the container. Tests drive the app through the providers and read the
// outcome from the window's objects and screenshots.
class PlayerAppTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ProviderScope> _scope;
    // Not released in cleanup(): the directory has to exist while the providers are disposed. The
    // next init() replaces it, which removes the old one.
    std::unique_ptr<QTemporaryDir> _dir;
    // The same store the container hands out, kept here so that a test can write to it before its
    // window exists.
    std::shared_ptr<PreferenceStore> _prefs;

    ProviderContainer &container() { return _scope->container(); }
    // Searches the QObject tree below the root object, visible or not, and never returns the root
    // itself. The window must have loaded its root view first, since rootObject() is dereferenced.
    // Null means that no such object exists, which is what the checks on the hosts rely on.
    QObject *find(MainHostWindow &window, const char *name) {
        return window.rootObject()->findChild<QObject *>(QString::fromLatin1(name));
    }

private slots:
    void init() {
        // The token is reached through static calls and so does not go away with the scope.
        // Clearing it here and in cleanup() keeps one test's sign-in out of the next.
        MediaAccessToken::clear();
        _scope = std::make_unique<ProviderScope>();
        _dir = std::make_unique<QTemporaryDir>();
        _prefs = std::make_shared<PreferenceStore>(_dir->filePath(QStringLiteral("preferences.json")));
        // Both overrides are set before a test creates its window, so the first reader of either
        // provider already gets the temporary file or the in-memory store.
        container().overrideWithValue(preferenceStoreProvider, _prefs);
        container().overrideWithValue<SecureStore>(secureStoreProvider, std::make_shared<MemorySecureStore>());
    }

    void cleanup() {
        // The check is needed because container() dereferences the scope. Disposal goes first,
        // while the scope that owns the container is still there.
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
        // The hosts' absence means something only once the controller has settled on being signed
        // out; before that they would be missing in any case. The extra turn of the event loop
        // lets updates already queued take effect first.
        awaitTask(container().read(authControllerProvider)->loadedState());
        QCoreApplication::processEvents();
        QVERIFY(!find(window, "widget-sync-host"));
        QVERIFY(!find(window, "system-media-host"));
        auto *content = qobject_cast<QQuickItem *>(find(window, "routed-content"));
        QVERIFY(content);
        QCOMPARE(content->size(), QSizeF(window.size()));  // no title bar on this platform

        // Polled, since the colour may still be on its way; the screenshot is taken only after it
        // has arrived, so that the pixel compared below is a settled one.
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
        // Seeing the dark default first makes the later comparisons prove a change, not merely a
        // start value.
        QTRY_COMPARE(colorOf(root), QColor(0xFF090B13));

        awaitTask(preferences->setThemeMode(ThemeMode::light));
        // The expected colour is computed from the same seed as the default violet look instead of
        // being written out, so it follows changes to the theme's own rules.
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
        // The created object has no parent, so the test owns it. It is declared after the engine
        // and is therefore destroyed before it.
        std::unique_ptr<QObject> guard(component.create());
        QVERIFY2(guard, qPrintable(component.errorString()));
        QVariant mayPop;
        // A QML function without a declared return type hands back a QVariant, so the return
        // argument must name that type. A nested step is on offer at this point, and the zero
        // count below shows that it was not taken.
        QVERIFY(QMetaObject::invokeMethod(guard.get(), "handleBackRequest", Q_RETURN_ARG(QVariant, mayPop)));
        QCOMPARE(mayPop.toBool(), true);
        QCOMPARE(guard->property("nestedBacks").toInt(), 0);
        auto *shell = qobject_cast<QQuickItem *>(guard->findChild<QObject *>(QStringLiteral("shell")));
        QVERIFY(shell);
        // The child fills its parent, so its size shows that the guard leaves it the whole 200 by
        // 100 area.
        QCOMPARE(shell->size(), QSizeF(200, 100));
    }

    // The window has the theme's page background before the root view is
    // there (no black first frames), and keeps following the theme.
    void windowShowsThePageBackgroundFromTheFirstFrame() {
        MainHostWindow window;
        // Compared before show(), so the colour cannot come from a loaded view or a preference
        // change. The second comparison pins the value itself, in case the theme's initial colour
        // changes.
        QCOMPARE(window.color(), Theme::initialPageBackground());
        QCOMPARE(window.color(), QColor(0xFF090B13));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto preferences = container().read(playerPreferencesProvider);
        awaitTask(preferences->loadedRecord());
        awaitTask(preferences->setThemeMode(ThemeMode::light));
        const QColor light = ThemeData::build(ColorScheme::fromSeed(QColor(0xFF9A7DFF), false), false).pageBackground;
        QTRY_COMPARE(window.color(), light);
    }

    // Every surface (login, shell, rail, top bar, page) takes its colours
    // from the theme: light + amber and dark + mint differ from the default
    // where the accent shows, and light turns every background light.
    void themeAndAccentReachEverySurface() {
        FakeMoravineServer server;
        QVERIFY(listenLow(server));
        auto backend = registerAuthRoutes(server);
        backend->addUser({QStringLiteral("u1"), QStringLiteral("Alice"), QStringLiteral("secret"), QStringLiteral("admin")});
        // Stored before the window is made, so that the app finds the fake server's address when
        // it starts.
        storeServerAddress(*_prefs, server.baseUrl().toString());

        MainHostWindow window;
        // Wide enough for the side rail, whatever the test screen's size
        // (the first frame fits the screen).
        window.resize(MainHostWindow::kInitialWidth, MainHostWindow::kInitialHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto preferences = container().read(playerPreferencesProvider);
        awaitTask(preferences->loadedRecord());
        auto auth = container().read(authControllerProvider);
        awaitTask(auth->loadedState());
        QQuickItem *root = window.rootObject();

        struct Variant {
            const char *name;
            ThemeMode mode;
            PlayerAccentScheme accent;
        };
        // The order matters: the checks below take index 0 as the baseline, 1 as the light variant
        // and 2 as the dark one with another accent.
        const Variant variants[] = {{"default", ThemeMode::dark, PlayerAccentScheme::violet},
                                    {"light_amber", ThemeMode::light, PlayerAccentScheme::amber},
                                    {"dark_mint", ThemeMode::dark, PlayerAccentScheme::mint}};
        // Shows one variant, waits for the move between themes to end and
        // returns the screenshot (kept in the artifacts).
        const auto show = [&](const Variant &v, const QString &surface) {
            awaitTask(preferences->setThemeMode(v.mode));
            awaitTask(preferences->setAccentScheme(v.accent));
            const QColor page = ThemeData::build(ColorScheme::fromSeed(seedColor(v.accent), v.mode == ThemeMode::dark),
                                                 false).pageBackground;
            // A timeout only warns. The caller's colour checks still decide, and the screenshot is
            // saved for a look at what went wrong.
            if (!QTest::qWaitFor([&] { return colorOf(root) == page; }, 10'000)) qWarning() << "theme did not settle";
            // The root reaching its colour does not show that the other surfaces have, so a full
            // animation time and a margin pass as well.
            QTest::qWait(Theme::kAnimationDurationMs + 300);
            // Under load animations run late: take the screenshot once two
            // grabs a moment apart agree.
            QImage shot = window.grabWindow();
            // At most 25 rounds of 200 ms, about 5 seconds. If no two grabs in a row agree, the
            // last one is used.
            for (int i = 0; i < 25; ++i) {
                QTest::qWait(200);
                QImage next = window.grabWindow();
                // Compared before the move, which replaces the earlier grab.
                const bool still = next == shot;
                shot = std::move(next);
                if (still) break;
            }
            shot.save(artifactsDir() + QStringLiteral("/theme_%1_%2.png").arg(surface, QLatin1String(v.name)));
            return shot;
        };

        // The login page: its background, the accent's filled button and mark.
        QTRY_VERIFY_WITH_TIMEOUT(findItem(root, QStringLiteral("auth-submit-button")), 10'000);
        QHash<QString, QColor> login[3];
        for (int i = 0; i < 3; ++i) {
            const QImage shot = show(variants[i], QStringLiteral("login"));
            login[i].insert(QStringLiteral("page"), QColor(shot.pixel(5, 5)));
            for (const char *name : {"auth-submit-button", "login-logo", "login-card"})
                login[i].insert(QLatin1String(name), meanColor(shot, findItem(root, QLatin1String(name))));
        }
        // Lightness runs from 0 to 1 as the mean of the largest and smallest channel. The default
        // dark page (9, 11, 19) has (19 + 9) / 2 / 255, about 0.05, far from both limits used
        // here.
        QVERIFY(login[1][QStringLiteral("page")].lightnessF() > 0.8);
        QVERIFY(login[1][QStringLiteral("login-card")].lightnessF() > 0.7);
        QVERIFY(login[2][QStringLiteral("page")].lightnessF() < 0.2);
        for (const char *accented : {"auth-submit-button", "login-logo"}) {
            // The averages take in all of the item's area, text and edges too, so the limit of 60
            // is small against the possible 765.
            QVERIFY2(distance(login[1][QLatin1String(accented)], login[0][QLatin1String(accented)]) > 60, accented);
            QVERIFY2(distance(login[2][QLatin1String(accented)], login[0][QLatin1String(accented)]) > 60, accented);
        }

        // Signed in: the shell with the rail, the top bar and the page.
        awaitTask(auth->login(QStringLiteral("alice"), QStringLiteral("secret")));
        // Waits for the rail to be visible, not merely created, as its area is about to be
        // measured in the screenshot.
        QTRY_VERIFY_WITH_TIMEOUT(findItem(root, QStringLiteral("player-side-navigation")), 10'000);
        QHash<QString, QColor> shell[3];
        for (int i = 0; i < 3; ++i) {
            const QImage shot = show(variants[i], QStringLiteral("shell"));
            for (const char *name : {"player-side-navigation", "navigation-top-bar", "player-navigation-discover",
                                     "discover-page"}) {
                QQuickItem *item = findItem(root, QLatin1String(name));
                QVERIFY2(item, name);
                shell[i].insert(QLatin1String(name), meanColor(shot, item));
            }
        }
        // The selected destination is left out here, because its colour is judged by the accent
        // and not by lightness.
        for (const char *surface : {"player-side-navigation", "navigation-top-bar", "discover-page"}) {
            QVERIFY2(shell[1][QLatin1String(surface)].lightnessF() > 0.6, surface);
            QVERIFY2(shell[2][QLatin1String(surface)].lightnessF() < 0.3, surface);
        }
        // The selected destination carries the accent.
        const QString selected = QStringLiteral("player-navigation-discover");
        QVERIFY(distance(shell[1][selected], shell[0][selected]) > 40);
        QVERIFY(distance(shell[2][selected], shell[0][selected]) > 40);
    }

    void hostsOnlyWhileSignedIn() {
        FakeMoravineServer server;
        QVERIFY(listenLow(server));
        auto backend = registerAuthRoutes(server);
        backend->addUser({QStringLiteral("u1"), QStringLiteral("Alice"), QStringLiteral("secret")});
        storeServerAddress(*_prefs, server.baseUrl().toString());

        MainHostWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto auth = container().read(authControllerProvider);
        awaitTask(auth->loadedState());
        // Asks exists() instead of read(), since reading could build the service and hide whether
        // the host had done so.
        QVERIFY(!container().exists(widgetSyncServiceProvider));
        QVERIFY(!container().exists(systemMediaControllerProvider));

        awaitTask(auth->login(QStringLiteral("alice"), QStringLiteral("secret")));
        // Only the first host is waited for. The second is checked at once, so the two have to
        // appear together, and below they have to go together.
        QTRY_VERIFY(find(window, "widget-sync-host"));
        QVERIFY(find(window, "system-media-host"));
        QVERIFY(container().exists(widgetSyncServiceProvider));
        QVERIFY(container().exists(systemMediaControllerProvider));

        awaitTask(auth->logout());
        QTRY_VERIFY(!find(window, "widget-sync-host"));
        QVERIFY(!find(window, "system-media-host"));
        // The services they started live on.
        QVERIFY(container().exists(widgetSyncServiceProvider));
        QVERIFY(container().exists(systemMediaControllerProvider));
    }
};

// The test class is defined in this source file, so its generated moc file has to be included here
// as well; without it the meta-object would be missing when linking.
MORAVINE_TEST_MAIN(PlayerAppTest)
#include "tst_player_app.moc"
