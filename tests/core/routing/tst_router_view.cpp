// The router of the process (routerProvider) with its inputs from the real
// sign-in controller and preferences, rendered by RouterView: the loading and
// login screens, the guard following sign-in and sign-out, pages found by
// name with the unbound page for missing ones, the route properties a page
// receives, unknown locations, the management page for non-admins, and the
// keys and buttons that go back or close: Escape, Alt+Left, the mouse's back
// button, Ctrl+W (the topmost sheet, else the pushed page) and Ctrl+Q.

#include "core/routing/open_popups.h"
#include "core/routing/route_page_registry.h"
#include "core/routing/router_bridge.h"
#include "core/routing/router_provider.h"
#include "features/auth/application/auth_controller.h"
#include "l10n/app_localizations.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

using namespace moravine;
using moravine::test::RouterScene;

namespace {

// Signed in as the demo listener, the window shown at 1200 x 700 and
// active, on Discover.
bool signedInOnDiscover(RouterScene &scene) {
    if (!scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")) || !scene.show(1200, 700)) return false;
    scene.window().requestActivate();
    return QTest::qWaitForWindowActive(&scene.window()) &&
           QTest::qWaitFor([&scene] { return scene.router().location() == QStringLiteral("/discover"); });
}

}  // namespace

class RouterViewTest : public QObject {
    Q_OBJECT

    static QString pageNameOf(QQuickItem *item) { return item ? QQmlProperty::read(item, "pageName").toString() : QString(); }

private slots:
    void pagesAreFoundByFileNameInAnyFolder() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("features/x/presentation")));
        QFile file(dir.filePath(QStringLiteral("features/x/presentation/SomePage.qml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nItem {}\n");
        file.close();
        RoutePageRegistry registry(dir.path());
        QVERIFY(registry.contains(QStringLiteral("SomePage")));
        QCOMPARE(registry.urlOf(QStringLiteral("SomePage")), QUrl::fromLocalFile(file.fileName()));
        QVERIFY(registry.urlOf(QStringLiteral("OtherPage")).isEmpty());

        // The module's own resources: the router's pages are there, pages of
        // features that are not built are not.
        const auto &app = RoutePageRegistry::instance();
        QVERIFY(app.contains(QStringLiteral("AuthLoadingPage")));
        QVERIFY(app.contains(QStringLiteral("UnboundRoutePage")));
        QVERIFY(app.urlOf(QStringLiteral("AuthLoadingPage")).toString().startsWith(QStringLiteral("qrc:/qt/qml/Moravine/")));
    }

    // The module's scan runs on a thread of its own from startScan() on (the
    // start-up starts it as soon as the application exists); lookups on any
    // thread wait for that one scan and find what a scan of the same
    // resources here finds.
    void theModuleScanStartedAheadFindsEveryPageOnAnyThread() {
        RoutePageRegistry::startScan();
        const RoutePageRegistry *fromThread = nullptr;
        std::unique_ptr<QThread> other(QThread::create([&fromThread] { fromThread = &RoutePageRegistry::instance(); }));
        other->start();
        const RoutePageRegistry &app = RoutePageRegistry::instance();
        QVERIFY(other->wait(20000));
        QCOMPARE(fromThread, &app);
        const RoutePageRegistry here(QStringLiteral(":/qt/qml/Moravine"));
        for (const char *page : {"LoginPage", "AuthLoadingPage", "UnboundRoutePage", "Main"}) {
            const QString name = QString::fromLatin1(page);
            QCOMPARE(app.contains(name), here.contains(name));
            QCOMPARE(app.urlOf(name), here.urlOf(name));
        }
        QVERIFY(app.contains(QStringLiteral("AuthLoadingPage")));
        QVERIFY(!app.contains(QStringLiteral("NoSuchPage")));
    }

    void signedOutShowsTheLoginRoute() {
        RouterScene scene;
        QVERIFY(scene.show(800, 600));
        // While the stored session resolves: the loading page; then login.
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/auth/login"));
        scene.settle();
        // The top-level page shown is made from LoginPage.qml, or stands in
        // for it while the sign-in screen is not built.
        QQuickItem *topLevel = scene.findVisible(QStringLiteral("router-top-level"));
        QVERIFY(topLevel);
        auto *login = QQmlProperty::read(topLevel, "currentPage").value<QQuickItem *>();
        QVERIFY(login);
        QVERIFY(RouterScene::effectivelyVisible(login));
        if (RoutePageRegistry::instance().contains(QStringLiteral("LoginPage")))
            QVERIFY(qmlContext(login)->baseUrl().toString().endsWith(QStringLiteral("/LoginPage.qml")));
        else
            QCOMPARE(login->objectName(), QStringLiteral("unbound-page-LoginPage"));
        QVERIFY(!scene.findVisible(QStringLiteral("primary-navigation-shell")));

        // Any location, known or not, leads to the login page.
        for (const char *location : {"/tracks", "/nowhere", "/management", "/"}) {
            scene.router().go(QString::fromLatin1(location));
            QCOMPARE(scene.router().location(), QStringLiteral("/auth/login"));
        }
        const QImage image = scene.grab();
        QVERIFY(image.save(test::artifactsDir() + QStringLiteral("/router_login_signed_out.png")));
    }

    // The login page's legal links open their documents while signed out,
    // and Escape goes back to the login page.
    void legalDocumentsOpenSignedOutAndEscapeGoesBack() {
        RouterScene scene;
        QVERIFY(scene.show(800, 600));
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/auth/login"));
        scene.settle();
        scene.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window()));

        QQuickItem *link = scene.findVisible(QStringLiteral("login-open-privacy-policy"));
        if (link)
            QVERIFY(QMetaObject::invokeMethod(link, "clicked"));
        else
            scene.router().push(QStringLiteral("/legal/privacy"));
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/legal/privacy"));
        scene.settle();
        QVERIFY(scene.findVisible(QStringLiteral("unbound-page-LegalDocumentPage")) ||
                scene.findVisible(QStringLiteral("legal-document-page")));

        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/auth/login"));
        // Nothing to go back to: Escape leaves the login page where it is.
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        scene.settle(100);
        QCOMPARE(scene.router().location(), QStringLiteral("/auth/login"));
    }

    // Escape goes back on pushed pages of the shell.
    void escapeGoesBackOnPushedPages() {
        RouterScene scene;
        QVERIFY(signedInOnDiscover(scene));
        scene.router().push(QStringLiteral("/albums"));
        scene.settle();
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/discover"));
        QVERIFY(!scene.router().canPop());
    }

    // The other back requests of a desktop: Alt+Left and the mouse's back
    // button.
    void altLeftAndTheMouseBackButtonGoBack_data() {
        QTest::addColumn<bool>("mouse");
        QTest::newRow("alt+left") << false;
        QTest::newRow("mouse back button") << true;
    }

    void altLeftAndTheMouseBackButtonGoBack() {
        QFETCH(bool, mouse);
        RouterScene scene;
        QVERIFY(signedInOnDiscover(scene));
        scene.router().push(QStringLiteral("/settings"));
        scene.settle();
        if (mouse)
            QTest::mouseClick(&scene.window(), Qt::BackButton, {}, QPoint(600, 350));
        else
            QTest::keyClick(&scene.window(), Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/discover"));
    }

    // Back from a legal document opened on About returns to About.
    void legalDocumentsReturnToAbout_data() {
        QTest::addColumn<QString>("row");
        QTest::newRow("user notice") << "about-user-notice";
        QTest::newRow("privacy policy") << "about-privacy-policy";
    }

    void legalDocumentsReturnToAbout() {
        QFETCH(QString, row);
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        // Tall enough for every row of About.
        QVERIFY(scene.show(1200, 1400));
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/discover"));
        scene.router().push(QStringLiteral("/settings"));
        scene.router().push(QStringLiteral("/about"));
        QQuickItem *entry = nullptr;
        QTRY_VERIFY((entry = scene.findVisible(row)));
        test::clickWhenStill(scene, entry);
        QTRY_VERIFY(scene.router().location().startsWith(QStringLiteral("/legal/")));
        QQuickItem *back = nullptr;
        QTRY_VERIFY((back = test::findShown(scene.findVisible(QStringLiteral("legal-document-page")),
                                            QStringLiteral("app-bar-back-button"))));
        test::clickWhenStill(scene, back);
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/about"));
    }

    // Ctrl+W closes the topmost sheet first, then the pushed page; on a
    // primary page it does nothing.
    void ctrlWClosesTheSheetThenThePage() {
        RouterScene scene;
        QVERIFY(signedInOnDiscover(scene));
        scene.router().push(QStringLiteral("/settings"));
        scene.settle();
        QQmlComponent component(qmlEngine(scene.root()));
        component.setData("import QtQuick\nimport QtQuick.Controls\n"
                          "Popup { objectName: \"probe-sheet\"; width: 200; height: 100 }\n",
                          QUrl(QStringLiteral("qrc:/test/ProbeSheet.qml")));
        QObject *sheet = component.create();
        QVERIFY2(sheet, qPrintable(component.errorString()));
        sheet->setParent(scene.root());
        sheet->setProperty("parent", QVariant::fromValue(scene.root()));
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());

        QCOMPARE(OpenPopups::openIn(scene.root()).size(), 1);
        QTest::keyClick(&scene.window(), Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QCOMPARE(scene.router().location(), QStringLiteral("/settings"));

        QTest::keyClick(&scene.window(), Qt::Key_W, Qt::ControlModifier);
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/discover"));
        QTest::keyClick(&scene.window(), Qt::Key_W, Qt::ControlModifier);
        scene.settle(100);
        QCOMPARE(scene.router().location(), QStringLiteral("/discover"));
        QVERIFY(scene.window().isVisible());
    }

    // Ctrl+Q closes the window, as its close button does (the program ends
    // with its main window).
    void ctrlQClosesTheWindow() {
        RouterScene scene;
        QVERIFY(signedInOnDiscover(scene));
        QTest::keyClick(&scene.window(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!scene.window().isVisible());
    }

    void signInAndOutMoveTheRouter() {
        RouterScene scene;
        QVERIFY(scene.show(800, 600));
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/auth/login"));
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QCOMPARE(scene.router().location(), QStringLiteral("/discover"));
        scene.settle();
        QVERIFY(scene.findVisible(QStringLiteral("primary-navigation-shell")));

        scene.router().push(QStringLiteral("/albums"));
        QVERIFY(scene.signOut());
        QCOMPARE(scene.router().location(), QStringLiteral("/auth/login"));
        QCOMPARE(scene.router().depth(), 1);
        scene.settle();
        QVERIFY(!scene.find(QStringLiteral("primary-navigation-shell")));
    }

    void switchesChangingMoveTheRouterOffClosedPages() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        scene.setFoldersBrowseEnabled(true);
        scene.router().go(QStringLiteral("/folders"));
        QCOMPARE(scene.router().location(), QStringLiteral("/folders"));
        scene.setFoldersBrowseEnabled(false);
        QCOMPARE(scene.router().location(), QStringLiteral("/tracks"));
    }

    void pagesGetTheRouteProperties() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(800, 600));
        scene.router().go(QStringLiteral("/tracks/Kind%20of%20Blue/scrape?sort=year"), QStringLiteral("extra-value"));
        scene.settle();
        QQuickItem *page = scene.findVisible(QStringLiteral("scrape-page"));
        QVERIFY(page);
        QCOMPARE(QQmlProperty::read(page, "routeParams").toMap().value("trackId").toString(), QStringLiteral("Kind of Blue"));
        QCOMPARE(QQmlProperty::read(page, "routeQuery").toMap().value("sort").toString(), QStringLiteral("year"));
        QCOMPARE(QQmlProperty::read(page, "routeExtra").toString(), QStringLiteral("extra-value"));
        QCOMPARE(QQmlProperty::read(page, "routeLocation").toString(), QStringLiteral("/tracks/Kind%20of%20Blue/scrape?sort=year"));

        // The legal routes tell their page which document to show.
        scene.router().go(QStringLiteral("/legal/privacy"));
        scene.settle();
        QQuickItem *legal = scene.findVisible(QStringLiteral("legal-document-page"));
        QVERIFY(legal);
        QCOMPARE(QQmlProperty::read(legal, "routeParams").toMap().value("kind").toString(), QStringLiteral("privacyPolicy"));
    }

    // A page whose component is missing stands in with its title and the
    // route's properties, instead of an empty window.
    void aMissingPageStandsInWithItsTitle() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(800, 600));
        scene.settle();
        const int routerType = qmlTypeId("Moravine", 1, 0, "Router");
        QVERIFY(routerType >= 0);
        auto *bridge = qmlEngine(scene.root())->singletonInstance<RouterBridge *>(routerType);
        QVERIFY(bridge);
        QQuickItem *page = bridge->createNamedPage(
            QStringLiteral("NoSuchPage"),
            {{QStringLiteral("routeLocation"), QStringLiteral("/nowhere")},
             {QStringLiteral("routeParams"), QVariantMap{{QStringLiteral("id"), QStringLiteral("7")}}}},
            scene.root());
        QVERIFY(page);
        QCOMPARE(page->objectName(), QStringLiteral("unbound-page-NoSuchPage"));
        QCOMPARE(QQmlProperty::read(page, "title").toString(), QStringLiteral("NoSuchPage"));
        QCOMPARE(QQmlProperty::read(page, "routeLocation").toString(), QStringLiteral("/nowhere"));
        QCOMPARE(QQmlProperty::read(page, "routeParams").toMap().value("id").toString(), QStringLiteral("7"));
        bridge->destroyPage(page);
    }

    void unknownLocationsGoBackAfterOneFrame() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(800, 600));
        scene.router().go(QStringLiteral("/albums"));
        scene.router().push(QStringLiteral("/no/such/page"));
        QVERIFY(!scene.router().current().found);
        // Back to the page below it.
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/albums"));

        // Opened directly: to "/discover".
        scene.router().go(QStringLiteral("/nowhere"));
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/discover"));
        QCOMPARE(scene.router().depth(), 1);
    }

    void managementIsForAdministratorsOnly_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("admin");
        QTest::newRow("admin") << "demo" << "moravine-demo" << true;
        QTest::newRow("listener") << "listener" << "listen-pw" << false;
    }

    void managementIsForAdministratorsOnly() {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, admin);
        RouterScene scene;
        QVERIFY(scene.signIn(username, password));
        QVERIFY(scene.show(800, 600));
        scene.router().go(QStringLiteral("/management"));
        // The guard lets both through; the page decides.
        QCOMPARE(scene.router().location(), QStringLiteral("/management"));
        scene.settle();
        QQuickItem *denied = scene.findVisible(QStringLiteral("management-access-denied"));
        QCOMPARE(denied != nullptr, !admin);
        if (admin) {
            QVERIFY(scene.findVisible(QStringLiteral("unbound-page-ManagementPage")) ||
                    RoutePageRegistry::instance().contains(QStringLiteral("ManagementPage")));
            return;
        }
        QVERIFY(scene.findVisible(QStringLiteral("management-back-to-library")));
        const QImage image = scene.grab();
        QVERIFY(image.save(test::artifactsDir() + QStringLiteral("/router_management_denied.png")));
        // "Back to My Library" goes to the tracks.
        QMetaObject::invokeMethod(scene.findVisible(QStringLiteral("management-back-to-library")), "clicked");
        QCOMPARE(scene.router().location(), QStringLiteral("/tracks"));
    }
};

MORAVINE_TEST_MAIN(RouterViewTest)
#include "tst_router_view.moc"
