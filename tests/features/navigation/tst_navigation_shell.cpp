// The primary navigation shell signed in against the fake server, rendered
// offscreen: the side rail from 960 pixels wide (screenshots at 959 and
// 960), the standard layout on pushed pages, the rail hidden and shown on
// the player route, primary pages kept alive per player mode and
// destination, the detail player bar rule, the administrator's entries,
// destination labels in both languages, uncut rail labels, choosing the shown
// destination again, the logo picture and its tap without audiobooks, compact
// mode's labels, the content's rounded leading corners beside the rail and
// the swipe rules of the narrow page transition.

#include "core/routing/app_router.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/navigation/presentation/navigation_state.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QScopeGuard>
#include <QJSValue>
#include <QSignalSpy>
#include <QQmlProperty>

#include <functional>
#include <memory>

using namespace moravine;
using moravine::test::RouterScene;

namespace {

// Invokes a QML function by name with none, one or two arguments. Untyped QML functions take and
// return QVariant, so both directions use that type. The first invalid argument ends the list:
// with `a` unset, `b` is ignored.
QVariant call(QObject *object, const char *method, QVariant a = {}, QVariant b = {}) {
    QVariant result;
    bool ok = false;
    // invokeMethod matches a function by its exact argument count, so each count needs its own
    // invocation.
    if (!a.isValid())
        ok = QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, result));
    else if (!b.isValid())
        ok = QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
    else
        ok = QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                       Q_ARG(QVariant, b));
    // An unknown name or a wrong argument count only warns here, and the caller gets an invalid
    // QVariant. Where a test drops the result, as with the drag functions, the failure shows in
    // the checks that follow.
    if (!ok) qWarning() << "no method" << method;
    return result;
}

// Asks the page host for the page kept under a mode and a destination. The result is null both
// when the host itself is absent and when no such page has been built, and the tests read null as
// "not built".
QObject *pageOf(RouterScene &scene, const char *mode, const char *destination) {
    QQuickItem *pages = scene.find(QStringLiteral("primary-navigation-pages"));
    if (!pages) return nullptr;
    return call(pages, "pageItem", QString::fromLatin1(mode), QString::fromLatin1(destination)).value<QObject *>();
}

// Whether a popup over the window (a tooltip) shows exactly `text`.
bool shownText(RouterScene &scene, const QString &text) {
    // A std::function, because the search calls itself and a plain lambda has no name for itself
    // inside its own body.
    std::function<bool(QQuickItem *)> look = [&](QQuickItem *item) {
        // A hidden item ends the search of its whole subtree, so text left inside a closed tooltip
        // does not count.
        if (!RouterScene::effectivelyVisible(item)) return false;
        if (item->inherits("QQuickText") && QQmlProperty::read(item, "text").toString() == text) return true;
        for (QQuickItem *child : item->childItems())
            if (look(child)) return true;
        return false;
    };
    // Popups are parented to the window's overlay and not to the page tree. Starting from the
    // overlay keeps the same words on the page or in the rail from passing as a tooltip.
    for (QQuickItem *layer : scene.window().contentItem()->childItems())
        if (layer->inherits("QQuickOverlay") && look(layer)) return true;
    return false;
}

}  // namespace

// Each scene test builds a RouterScene of its own, so pages, sign-in and preferences do not carry
// over between tests. The active locale name is set outside the scene, so tests that change it put
// English back. The usual order is overrides, sign-in, preferences, show, navigation, settle, then
// checks.
class NavigationShellTest : public QObject {
    Q_OBJECT

private slots:
    // Walks across the width limit in both directions, 960 to 959 and back to 960, so it also
    // proves that the rail returns after the narrow layout was shown.
    void railFromNineHundredSixtyPixels() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(960, 640));
        QCOMPARE(scene.router().location(), QStringLiteral("/discover"));
        scene.settle();
        QVERIFY(scene.findVisible(QStringLiteral("player-side-navigation")));
        QVERIFY(scene.findVisible(QStringLiteral("player-desktop-navigation-scaffold")));
        QVERIFY(scene.findVisible(QStringLiteral("player-navigation-discover")));
        QVERIFY(!scene.findVisible(QStringLiteral("bottom-navigation")));
        // The administrator's rail has the library management entry.
        QVERIFY(scene.findVisible(QStringLiteral("player-navigation-management")));
        QVERIFY(scene.grab().save(test::artifactsDir() + QStringLiteral("/shell_960.png")));

        // One pixel narrower, on the same scene and page: only the width can account for the
        // change of layout.
        scene.resize(959, 640);
        QVERIFY(!scene.findVisible(QStringLiteral("player-side-navigation")));
        // Glass navigation is on by default: the floating capsule.
        QVERIFY(scene.findVisible(QStringLiteral("glass-bottom-navigation")));
        QVERIFY(!scene.findVisible(QStringLiteral("bottom-navigation")));
        QVERIFY(scene.grab().save(test::artifactsDir() + QStringLiteral("/shell_959.png")));

        scene.resize(960, 640);
        QVERIFY(scene.findVisible(QStringLiteral("player-side-navigation")));
    }

    // The window is 1280 wide, far above the rail's limit of 960, so a missing rail can only come
    // from the page having been pushed.
    void pushedPagesUseTheStandardLayoutAtAnyWidth() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1280, 720));
        // push keeps /discover underneath, which is what the pop below uncovers. A go would not
        // test the way back.
        scene.router().push(QStringLiteral("/albums"));
        scene.settle();
        QVERIFY(scene.findVisible(QStringLiteral("albums-page")));
        QVERIFY(!scene.findVisible(QStringLiteral("player-side-navigation")));
        QVERIFY(!scene.findVisible(QStringLiteral("glass-bottom-navigation")));
        // Back returns to the primary page under it.
        QVERIFY(scene.router().pop());
        scene.settle();
        QVERIFY(scene.findVisible(QStringLiteral("player-side-navigation")));
        QVERIFY(scene.findVisible(QStringLiteral("discover-page")));
    }

    void playerRouteKeepsAHideableRail() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(960, 640));
        scene.router().push(QStringLiteral("/player"));
        scene.settle();
        QVERIFY(scene.findVisible(QStringLiteral("player-side-navigation")));
        QVERIFY(scene.findVisible(QStringLiteral("player-page")));
        // No destination is selected on the player route.
        QQuickItem *discover = scene.findVisible(QStringLiteral("player-navigation-discover"));
        QVERIFY(discover);
        // The rail item is still there, so the flag is read from it directly; with /player on top,
        // even the destination underneath must not be marked.
        QCOMPARE(QQmlProperty::read(discover, "selected").toBool(), false);

        QQuickItem *frame = scene.findVisible(QStringLiteral("player-desktop-navigation-scaffold"));
        QVERIFY(frame);
        // Collapsing and expanding are functions of the frame, called here by name. Their return
        // values are not looked at: a call that did nothing fails the visibility checks after it.
        QMetaObject::invokeMethod(frame, "collapseRail");
        scene.settle(100);
        QVERIFY(!scene.findVisible(QStringLiteral("player-side-navigation")));
        // With the rail gone the brand overlay takes its place, and the two are checked as
        // opposites all through this test.
        QVERIFY(scene.findVisible(QStringLiteral("player-navigation-brand-overlay")));
        QMetaObject::invokeMethod(frame, "expandRail");
        scene.settle(100);
        QVERIFY(scene.findVisible(QStringLiteral("player-side-navigation")));

        // Hidden on the player, shown again on a primary destination.
        QMetaObject::invokeMethod(frame, "collapseRail");
        // The rail is left collapsed on purpose and expandRail is not called again, so it is the
        // navigation alone that must bring it back.
        scene.router().go(QStringLiteral("/tracks"));
        scene.settle();
        QVERIFY(scene.findVisible(QStringLiteral("player-side-navigation")));
        QVERIFY(!scene.findVisible(QStringLiteral("player-navigation-brand-overlay")));
    }

    // Follows two page objects by pointer through destination changes, a pushed page, a layout
    // change and sign-out. Finding a page by its name would not be enough, since a rebuilt page
    // carries the same name.
    void primaryPagesStayAliveAcrossDestinations() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 700));
        scene.router().go(QStringLiteral("/tracks?q=blue"));
        scene.settle();
        // A QPointer turns null when its object is deleted, so a page that was destroyed is
        // noticed and never read through a dangling pointer.
        QPointer<QObject> tracks = pageOf(scene, "music", "tracks");
        QVERIFY(tracks);
        // The query part of the location reaches the page as a map: "/tracks?q=blue" gives the key
        // "q" with the value "blue".
        QCOMPARE(QQmlProperty::read(tracks, "routeQuery").toMap().value("q").toString(), QStringLiteral("blue"));
        // Discover was never shown under the tracks: it is not built.
        QVERIFY(!pageOf(scene, "music", "report"));

        scene.router().go(QStringLiteral("/report"));
        scene.settle();
        QPointer<QObject> report = pageOf(scene, "music", "report");
        QVERIFY(report);
        QVERIFY(tracks);
        // Kept alive means hidden, not shown: the tracks page still exists but must not be visible
        // under the report.
        QVERIFY(!qobject_cast<QQuickItem *>(tracks.data())->isVisible());
        QVERIFY(scene.findVisible(QStringLiteral("listening-report-page")));

        // A pushed page above, then back: still the same pages.
        scene.router().push(QStringLiteral("/settings"));
        scene.settle();
        QVERIFY(scene.router().pop());
        // The pop lands on /report, so this go is a real change of destination after the pushed
        // page has come and gone.
        scene.router().go(QStringLiteral("/tracks"));
        scene.settle();
        // Equal pointers prove that the page was reused. Had it been built anew, pageOf would
        // return another object.
        QCOMPARE(pageOf(scene, "music", "tracks"), tracks.data());
        QCOMPARE(pageOf(scene, "music", "report"), report.data());
        QVERIFY(qobject_cast<QQuickItem *>(tracks.data())->isVisible());
        QVERIFY(!qobject_cast<QQuickItem *>(report.data())->isVisible());

        // The same holds in the narrow layout.
        scene.resize(700, 700);
        scene.router().go(QStringLiteral("/report"));
        // The wait is longer here so that the narrow layout's page transition can finish before
        // the next navigation begins.
        scene.settle(600);
        scene.router().go(QStringLiteral("/tracks"));
        scene.settle(600);
        QCOMPARE(pageOf(scene, "music", "tracks"), tracks.data());
        QCOMPARE(pageOf(scene, "music", "report"), report.data());
        QVERIFY(RouterScene::effectivelyVisible(qobject_cast<QQuickItem *>(tracks.data())));

        // Signing out leaves the shell and its pages.
        QVERIFY(scene.signOut());
        scene.settle();
        // Both pointers null means the pages were deleted at sign-out, not just hidden, so nothing
        // of one session's pages is left for the next.
        QVERIFY(!tracks);
        QVERIFY(!report);
    }

    // Pages under a page that covers them (the player above a pushed list
    // above the kept-alive tracks page) are hidden, not merely covered, so
    // nothing of them is drawn; each shows again, the same page, once the
    // pages above are popped.
    void coveredPagesAreHiddenUntilUncovered() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1280, 800));
        scene.router().go(QStringLiteral("/tracks"));
        scene.settle();
        // Typed as QQuickItem so that isVisible can be asked directly. The pointer is kept to the
        // end, where it must still match the page the host returns.
        QPointer<QQuickItem> tracks = qobject_cast<QQuickItem *>(pageOf(scene, "music", "tracks"));
        QVERIFY(tracks);
        QVERIFY(tracks->isVisible());
        scene.router().push(QStringLiteral("/albums"));
        QTRY_VERIFY(scene.findVisible(QStringLiteral("albums-page")));
        // Taken only after the wait above has found the page, because a lookup made straight after
        // push could come back null and stay null.
        QPointer<QQuickItem> albums = scene.findVisible(QStringLiteral("albums-page"));
        QVERIFY(!tracks->isVisible());

        scene.router().push(QStringLiteral("/player"));
        QTRY_VERIFY(scene.findVisible(QStringLiteral("player-page")));
        // Once the player has slid in, the list under it is hidden too.
        QTRY_VERIFY(!albums->isVisible());
        QVERIFY(!tracks->isVisible());

        QVERIFY(scene.router().pop());
        // The player must be gone before the list is judged.
        QTRY_VERIFY(!scene.findVisible(QStringLiteral("player-page")));
        QVERIFY(albums);
        QTRY_VERIFY(RouterScene::effectivelyVisible(albums));
        // Popping one page uncovers one level only: the list shows again while the tracks page
        // below it stays hidden.
        QVERIFY(!tracks->isVisible());
        QVERIFY(scene.router().pop());
        scene.settle();
        QCOMPARE(qobject_cast<QQuickItem *>(pageOf(scene, "music", "tracks")), tracks.data());
        QTRY_VERIFY(RouterScene::effectivelyVisible(tracks));
    }

    // Qt Test calls this first and then runs detailPlayerBarRule once for each row. "shown" is the
    // expected state of the bar with that location pushed.
    void detailPlayerBarRule_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("shown");
        // Library pages keep the bar. The settings, about and support pages and the lyrics page
        // under the player do without it.
        QTest::newRow("albums") << "/albums" << true;
        QTest::newRow("track details") << "/tracks/7/details" << true;
        QTest::newRow("settings") << "/settings" << false;
        QTest::newRow("account") << "/settings/account" << false;
        QTest::newRow("about") << "/about" << false;
        QTest::newRow("support") << "/support" << false;
        QTest::newRow("lyrics") << "/player/lyrics/7" << false;
    }

    void detailPlayerBarRule() {
        QFETCH(QString, location);
        QFETCH(bool, shown);
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(800, 600));
        scene.router().push(location);
        scene.settle(100);
        // find and not findVisible: in the rows that expect no bar the item may be hidden, but it
        // must exist for its "active" flag to be read.
        QQuickItem *bar = scene.find(QStringLiteral("detail-player-bar"));
        QVERIFY(bar);
        // The rule is read from "active" and not from what is drawn, so the outcome depends on the
        // location and not on how the bar happens to look.
        QCOMPARE(QQmlProperty::read(bar, "active").toBool(), shown);
    }

    void nonAdministratorsHaveNoManagementEntry() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("listener"), QStringLiteral("listen-pw")));
        QVERIFY(scene.show(1000, 640));
        scene.settle();
        QVERIFY(scene.findVisible(QStringLiteral("player-side-navigation")));
        // An entry every account has. Finding it shows that the rail was filled, so the missing
        // management entry below is not just an empty rail.
        QVERIFY(scene.findVisible(QStringLiteral("player-navigation-settings")));
        QVERIFY(!scene.findVisible(QStringLiteral("player-navigation-management")));
        QVERIFY(!scene.findVisible(QStringLiteral("navigation-top-bar-management")));
    }

    // Both switches start off and are turned on while the shell is showing, so the rail has to add
    // the entries live, with no new sign-in and no new window.
    void switchesDecideTheDestinations() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1000, 640));
        scene.settle();
        QVERIFY(!scene.findVisible(QStringLiteral("player-navigation-folders")));
        QVERIFY(!scene.findVisible(QStringLiteral("player-navigation-plugins")));
        scene.setFoldersBrowseEnabled(true);
        scene.setMusicDownloadSearchEnabled(true);
        scene.settle(100);
        QVERIFY(scene.findVisible(QStringLiteral("player-navigation-folders")));
        QVERIFY(scene.findVisible(QStringLiteral("player-navigation-plugins")));
        scene.router().go(QStringLiteral("/folders"));
        scene.settle();
        QVERIFY(scene.findVisible(QStringLiteral("folders-page")));
        // A destination added by a switch behaves like the fixed ones: opening its route marks its
        // rail entry as selected.
        QCOMPARE(QQmlProperty::read(scene.findVisible(QStringLiteral("player-navigation-folders")), "selected").toBool(), true);
    }

    // The expected labels stand in the order of allDestinations(), so a changed order of
    // destinations fails here just as a changed text does.
    void labelsByModeAndLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("music en") << "en" << "music"
                                  << QStringList{"Tracks", "Discover", "Listening report", "Folders", "Plugins"};
        QTest::newRow("music zh") << "zh" << "music" << QStringList{"曲库", "发现", "听歌报告", "按目录浏览", "插件中心"};
        QTest::newRow("audiobook en") << "en" << "audiobook"
                                      << QStringList{"Bookshelf", "Continue listening", "Listening report", "Browse folders",
                                                     "Plugins"};
        QTest::newRow("audiobook zh") << "zh" << "audiobook" << QStringList{"书架", "继续收听", "听书报告", "按目录浏览", "插件中心"};
    }

    // Needs no window and no sign-in: the labels come from NavigationState and the active locale
    // alone, within a provider scope.
    void labelsByModeAndLanguage() {
        QFETCH(QString, locale);
        QFETCH(QString, mode);
        QFETCH(QStringList, labels);
        ProviderScope scope;
        AppLocalizations::setActiveLocaleName(locale);
        NavigationState state;
        QStringList actual;
        // The mode is passed in as an argument, so the audiobook labels can be checked without
        // switching any preference.
        for (const QString &d : state.allDestinations()) actual << state.label(d, mode);
        // Put back before the comparison, not after it: QCOMPARE returns from the function when it
        // fails, and the tests after it would then run in the wrong language.
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        QCOMPARE(actual, labels);
    }

    // The brand switches the mode; the rail and the top bar's chips both
    // take the labels of the mode shown, and both take the music labels
    // back when it is switched again, without another page opening.
    void brandSwitchesModeAndBothLayoutsFollow() {
        RouterScene scene;
        // Makes audiobook mode available before sign-in. The value is wrapped in a shared_ptr
        // because the container hands out its values by pointer, as the dereferenced reads
        // elsewhere in this class show.
        scene.container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(true));
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        // This only permits audiobook mode and does not enter it: the first labels checked below
        // are still the music ones, until the logo is clicked.
        test::awaitTask(scene.container().read(playerPreferencesProvider)->setAudiobookModeEnabled(true));
        QVERIFY(scene.show(1200, 760));
        scene.router().go(QStringLiteral("/report"));
        scene.settle();
        // Looks the label up afresh on each call. The retrying comparison below calls it
        // repeatedly, and a stored pointer could go stale if the switch rebuilds the entries.
        const auto railLabel = [&] {
            return test::textOf(test::findShown(scene.findVisible(QStringLiteral("player-navigation-tracks")),
                                                QStringLiteral("rail-item-label")));
        };
        const auto chipLabel = [&] {
            return test::textOf(test::findShown(scene.findVisible(QStringLiteral("navigation-chip-tracks")),
                                                QStringLiteral("navigation-chip-label")));
        };
        QCOMPARE(railLabel(), QStringLiteral("Tracks"));
        QCOMPARE(chipLabel(), QStringLiteral("Tracks"));

        test::click(scene, scene.findVisible(QStringLiteral("player-navigation-logo")));
        QTRY_COMPARE(railLabel(), QStringLiteral("Bookshelf"));
        // Checked without waiting: once the rail has taken the new label, the chip must have it as
        // well, so the two never disagree for long.
        QCOMPARE(chipLabel(), QStringLiteral("Bookshelf"));
        // The mode changes under the same route: /report stays open and only the wording around it
        // follows.
        QCOMPARE(scene.router().location(), QStringLiteral("/report"));

        test::click(scene, scene.findVisible(QStringLiteral("player-navigation-logo")));
        QTRY_COMPARE(railLabel(), QStringLiteral("Tracks"));
        QCOMPARE(chipLabel(), QStringLiteral("Tracks"));

        // The narrow layout: the compact brand switches, the floating
        // destinations follow.
        scene.resize(700, 700);
        scene.settle();
        // The capsule's items carry their label in the object name, so a mode switch changes the
        // name to look for, from "glass-navigation-Tracks" to "glass-navigation-Bookshelf".
        QVERIFY(test::shown(scene, QStringLiteral("glass-navigation-Tracks")));
        test::click(scene, test::shown(scene, QStringLiteral("compact-brand-logo")));
        QTRY_VERIFY(test::shown(scene, QStringLiteral("glass-navigation-Bookshelf")));
        QVERIFY(!test::shown(scene, QStringLiteral("glass-navigation-Tracks")));
        test::click(scene, test::shown(scene, QStringLiteral("compact-brand-logo")));
        QTRY_VERIFY(test::shown(scene, QStringLiteral("glass-navigation-Tracks")));
    }

    // A link to a plug-in page with the plug-in centre off: the gate says
    // so; "Not now" leaves everything as it was, "Turn on and open" turns
    // the centre on and opens the page.
    void pluginCentreGateOffersTheSwitch() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1200, 760));
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/discover"));
        // The gate only makes sense with the centre off, so that starting point is asserted and
        // not assumed.
        QVERIFY(!*scene.container().read(musicDownloadSearchEnabledProvider));
        // Built in the scene's own engine, so that the gate works with the same router and
        // providers the checks below read.
        QQmlComponent component(qmlEngine(scene.root()));
        // The outer Component makes create() return a component and not a gate. Each question can
        // then make a new gate from it with its own initial properties.
        component.setData("import QtQuick\nimport Moravine\nComponent { PluginCentreGate {} }\n",
                          QUrl(QStringLiteral("qrc:/test/Gate.qml")));
        // Owns the gate's component and is declared before the first question, so that it outlives
        // both gates.
        QScopedPointer<QObject> holder(component.create());
        QVERIFY2(holder, qPrintable(component.errorString()));
        auto *gateComponent = qobject_cast<QQmlComponent *>(holder.data());
        QVERIFY(gateComponent);
        const auto ask = [&] {
            QObject *gate = gateComponent->createWithInitialProperties(
                {{QStringLiteral("location"), QStringLiteral("/plugins/airplay")}}, qmlContext(scene.root()));
            // Made here as the cast sheet makes it from QML: it removes
            // itself once answered.
            QQmlEngine::setObjectOwnership(gate, QQmlEngine::JavaScriptOwnership);
            // A popup needs a parent item inside a window before it can open, and one created from
            // C++ has none, so the parent is set before "open" is invoked.
            gate->setProperty("parent", QVariant::fromValue(scene.root()));
            QMetaObject::invokeMethod(gate, "open");
            // Returned as a QPointer so that the test can see the gate remove itself once it has
            // been answered.
            return QPointer<QObject>(gate);
        };

        QPointer<QObject> gate = ask();
        QQuickItem *title = nullptr;
        // The assignment sits inside the retried condition: the lookup is repeated until the title
        // shows, and the item found is kept for the next check. The extra parentheses mark the
        // assignment as intended.
        QTRY_VERIFY((title = test::shown(scene, QStringLiteral("plugin-centre-gate-title"))));
        QCOMPARE(test::textOf(title), QStringLiteral("The plug-in centre is off"));
        test::click(scene, test::shown(scene, QStringLiteral("plugin-centre-gate-cancel")));
        QTRY_VERIFY(!gate);
        // Time for an unwanted navigation to happen. Without it the location check could pass
        // simply because it came too early.
        scene.settle(200);
        QCOMPARE(scene.router().location(), QStringLiteral("/discover"));
        QVERIFY(!*scene.container().read(musicDownloadSearchEnabledProvider));

        gate = ask();
        QQuickItem *enable = nullptr;
        QTRY_VERIFY((enable = test::shown(scene, QStringLiteral("plugin-centre-gate-enable"))));
        test::click(scene, enable);
        // The location given to the gate is the one opened, and the switch must be on as well:
        // navigation alone would not pass.
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/plugins/airplay"));
        QVERIFY(*scene.container().read(musicDownloadSearchEnabledProvider));
        QTRY_VERIFY(!gate);
    }

    // The rail's labels keep their full size and their whole text in the
    // expanded rail, in both languages and both modes: a destination's label
    // on one line, a longer utility label ("Download management") over two.
    void railLabelsAreNotCutOff_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("audiobook");
        QTest::newRow("en music") << "en" << false;
        QTest::newRow("zh music") << "zh" << false;
        QTest::newRow("en audiobook") << "en" << true;
    }

    void railLabelsAreNotCutOff() {
        QFETCH(QString, locale);
        QFETCH(bool, audiobook);
        AppLocalizations::setActiveLocaleName(locale);
        // A guard and not a call at the end, because any failing check returns early. It is
        // declared before the scene, so the scene is destroyed first and the locale changes back
        // afterwards.
        auto restore = qScopeGuard([] { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); });
        RouterScene scene;
        scene.container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(audiobook));
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        if (audiobook)
            test::awaitTask(scene.container().read(playerPreferencesProvider)->setAudiobookModeEnabled(true));
        // Both switches are needed to fill the rail with all five destinations, which the count
        // below relies on.
        scene.setFoldersBrowseEnabled(true);
        scene.setMusicDownloadSearchEnabled(true);
        QVERIFY(scene.show(1280, 720));
        scene.router().go(QStringLiteral("/report"));
        scene.settle();
        QQuickItem *rail = scene.findVisible(QStringLiteral("player-side-navigation"));
        QVERIFY(rail);
        QList<QQuickItem *> labels;
        // Walks the whole rail and gathers destination labels and utility labels that are really
        // showing, whatever depth they sit at.
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            const QString name = item->objectName();
            if ((name == u"rail-item-label" || name == u"rail-utility-label") && RouterScene::effectivelyVisible(item))
                labels << item;
            for (QQuickItem *child : item->childItems()) collect(child);
        };
        collect(rail);
        // Five destinations, then downloads, management (administrator) and settings.
        QCOMPARE(labels.size(), 8);
        // Rail and labels are compared in scene coordinates, because each label's own coordinates
        // start at its own corner.
        const QRectF railBox = rail->mapRectToScene(QRectF(0, 0, rail->width(), rail->height()));
        for (QQuickItem *label : labels) {
            const QString text = QQmlProperty::read(label, "text").toString();
            QVERIFY2(!QQmlProperty::read(label, "truncated").toBool(), qPrintable(text + QStringLiteral(" is cut off")));
            // Drawn at the style's size, not shrunk to fit.
            QVariant drawn = QQmlProperty::read(label, "fontInfo");
            // fontInfo can arrive wrapped in a QJSValue. Unwrapping it gives the map from which
            // the pixel size is read; without this step the size would read as 0.
            if (drawn.metaType() == QMetaType::fromType<QJSValue>()) drawn = drawn.value<QJSValue>().toVariant();
            QVERIFY2(drawn.toMap().value(QStringLiteral("pixelSize")).toInt() == 14,
                     qPrintable(text + QStringLiteral(" at ") + drawn.toMap().value(QStringLiteral("pixelSize")).toString()));
            const int lines = QQmlProperty::read(label, "lineCount").toInt();
            // More than one line is accepted for utility labels only, so a destination's label
            // that wraps fails here even if nothing of it is cut off.
            QVERIFY2(lines == 1 || label->objectName() == u"rail-utility-label", qPrintable(text));
            // Uses the width of the text as laid out, not the width of the item: an item can fit
            // the rail while its text runs on past it.
            const QRectF box = label->mapRectToScene(
                QRectF(0, 0, QQmlProperty::read(label, "contentWidth").toReal(), label->height()));
            QVERIFY2(box.right() <= railBox.right(), qPrintable(text + QStringLiteral(" runs past the rail")));
        }
        // One picture for each row, named by locale and mode, such as rail_labels_zh.png and
        // rail_labels_en_audiobook.png, so that the rows do not overwrite each other.
        QVERIFY(scene.grab().save(test::artifactsDir() +
                                  QStringLiteral("/rail_labels_%1%2.png").arg(locale, audiobook ? "_audiobook" : "")));
    }

    // Choosing the destination already shown, in the rail, the floating
    // capsule or the bottom bar, goes nowhere; choosing another goes there.
    void choosingTheShownDestinationStaysPut_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("glassNavigation");
        QTest::addColumn<QString>("discover");
        QTest::addColumn<QString>("report");
        QTest::newRow("rail") << 1100 << true << "player-navigation-discover" << "player-navigation-report";
        QTest::newRow("chips") << 1100 << true << "navigation-chip-discover" << "navigation-chip-report";
        QTest::newRow("glass capsule") << 600 << true << "glass-navigation-Discover" << "glass-navigation-Listening report";
        QTest::newRow("bottom bar") << 600 << false << "bottom-navigation-discover" << "bottom-navigation-report";
    }

    void choosingTheShownDestinationStaysPut() {
        QFETCH(int, width);
        QFETCH(bool, glassNavigation);
        QFETCH(QString, discover);
        QFETCH(QString, report);
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        test::awaitTask(scene.container().read(playerPreferencesProvider)->setGlassNavigationEnabled(glassNavigation));
        QVERIFY(scene.show(width, 800));
        scene.router().go(QStringLiteral("/discover"));
        scene.settle();
        // Created after the first navigation has settled, so that setting up the scene does not
        // count as a move.
        QSignalSpy moves(&scene.router(), &AppRouter::currentChanged);
        const int depth = scene.router().depth();
        test::clickWhenStill(scene, test::shown(scene, discover));
        // A wait for something that must not happen: a late navigation would still be caught by
        // the count below.
        scene.settle(300);
        QCOMPARE(moves.count(), 0);
        QCOMPARE(scene.router().location(), QStringLiteral("/discover"));
        QCOMPARE(scene.router().depth(), depth);

        test::clickWhenStill(scene, test::shown(scene, report));
        QTRY_COMPARE(scene.router().location(), QStringLiteral("/report"));
        // The depth is unchanged after a real move too: choosing a destination replaces the
        // current one and does not stack a page on it.
        QCOMPARE(scene.router().depth(), depth);
    }

    // The logo is the product's picture, in the rail's brand and in the
    // narrow top bar's compact brand.
    void brandsShowTheLogoPicture() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 700));
        scene.settle();
        const QImage picture(QStringLiteral(":/qt/qml/Moravine/assets/branding/logo.png"));
        QVERIFY(!picture.isNull());
        // A point inside the glyph of the picture, as a share of its side.
        const QPointF inGlyph(17.0 / 40, 22.0 / 40);
        const QColor expected = picture.pixelColor(int(picture.width() * inGlyph.x()), int(picture.height() * inGlyph.y()));
        // The point has to be nearly opaque. Otherwise the screen would show a blend with the
        // background, and the comparison would mean little.
        QVERIFY(expected.alpha() > 200);
        // Grabs a new image on each call, so the retrying checks below can see a picture that
        // finishes loading late.
        const auto shownColour = [&](QQuickItem *logo) {
            const QImage shot = scene.grab();
            const QPointF at = logo->mapToScene(QPointF(logo->width() * inGlyph.x(), logo->height() * inGlyph.y()));
            // A grab is measured in device pixels and the scene in logical ones: at a ratio of 2
            // the scene point (10, 20) is pixel (20, 40).
            return shot.pixelColor((at * shot.devicePixelRatio()).toPoint());
        };
        // Scaling the picture to the logo's size shifts its colours a little, so each channel may
        // differ by up to 24.
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) <= 24 && qAbs(a.green() - b.green()) <= 24 && qAbs(a.blue() - b.blue()) <= 24;
        };
        QQuickItem *logo = scene.findVisible(QStringLiteral("player-navigation-logo"));
        QVERIFY(logo);
        QTRY_VERIFY2(near(shownColour(logo), expected), qPrintable(shownColour(logo).name()));
        // The picture must stand alone: a glyph item showing inside the logo fails the test even
        // where the sampled colour matches.
        QVERIFY(!test::findShown(logo, QStringLiteral("brand-logo-glyph")));

        scene.resize(700, 800);
        scene.settle();
        QQuickItem *compact = test::shown(scene, QStringLiteral("compact-brand-logo"));
        QVERIFY(compact);
        QTRY_VERIFY2(near(shownColour(compact), expected), qPrintable(shownColour(compact).name()));
        QVERIFY(!test::findShown(compact, QStringLiteral("brand-logo-glyph")));
    }

    // Without audiobooks and without a rail toggle the logo does nothing,
    // and its tooltip is the product name.
    void logoWithoutAudiobooksDoesNothing() {
        RouterScene scene;
        scene.container().overrideWithValue(audiobookModeAvailableProvider, std::make_shared<bool>(false));
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        // The collapsed rail: no product name beside the logo.
        test::awaitTask(scene.container().read(playerPreferencesProvider)->setCompactModeEnabled(true));
        QVERIFY(scene.show(1100, 700));
        scene.router().go(QStringLiteral("/report"));
        scene.settle();
        QVERIFY(!test::shown(scene, QStringLiteral("player-navigation-product-name")));
        QQuickItem *logo = scene.findVisible(QStringLiteral("player-navigation-logo"));
        QVERIFY(logo);
        // Read before the tap, so that afterwards the mode is compared with what it was and not
        // with an assumed default.
        const bool audiobookMode = *scene.container().read(audiobookModeEnabledProvider);
        QSignalSpy moves(&scene.router(), &AppRouter::currentChanged);
        test::click(scene, logo);
        scene.settle(300);
        QCOMPARE(moves.count(), 0);
        QCOMPARE(scene.router().location(), QStringLiteral("/report"));
        QCOMPARE(*scene.container().read(audiobookModeEnabledProvider), audiobookMode);

        // Resting the pointer on it shows the product name in a tooltip.
        QTest::mouseMove(&scene.window(), test::centerOf(logo));
        QTRY_VERIFY_WITH_TIMEOUT(shownText(scene, QStringLiteral("Moravine")), 3000);
    }

    // With compact mode on, the rail shows icons only, each naming its
    // destination in a tooltip, and the bottom bar shows no labels.
    void compactModeHidesTheLabels() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        test::awaitTask(scene.container().read(playerPreferencesProvider)->setCompactModeEnabled(true));
        // Without this the narrow layout would show the floating capsule, and the bottom bar
        // checked below would not exist.
        test::awaitTask(scene.container().read(playerPreferencesProvider)->setGlassNavigationEnabled(false));
        QVERIFY(scene.show(1100, 700));
        scene.router().go(QStringLiteral("/discover"));
        scene.settle();
        QQuickItem *rail = scene.findVisible(QStringLiteral("player-side-navigation"));
        QVERIFY(rail);
        QCOMPARE(rail->width(), 78.0);
        QVERIFY(!test::findShown(rail, QStringLiteral("rail-item-label")));
        QVERIFY(!test::findShown(rail, QStringLiteral("rail-utility-label")));
        QTest::mouseMove(&scene.window(), test::centerOf(scene.findVisible(QStringLiteral("player-navigation-report"))));
        QTRY_VERIFY_WITH_TIMEOUT(shownText(scene, QStringLiteral("Listening report")), 3000);
        // Moving straight on to a second entry checks that the tooltip text belongs to the entry
        // under the pointer.
        QTest::mouseMove(&scene.window(), test::centerOf(scene.findVisible(QStringLiteral("player-navigation-downloads"))));
        QTRY_VERIFY_WITH_TIMEOUT(shownText(scene, QStringLiteral("Download management")), 3000);

        scene.resize(600, 800);
        scene.settle();
        QQuickItem *bar = scene.findVisible(QStringLiteral("bottom-navigation"));
        QVERIFY(bar);
        // The entry itself must still be showing, so that missing labels cannot be explained by an
        // empty bar.
        QVERIFY(test::findShown(bar, QStringLiteral("bottom-navigation-discover")));
        QVERIFY(!test::findShown(bar, QStringLiteral("bottom-navigation-label")));

        test::awaitTask(scene.container().read(playerPreferencesProvider)->setCompactModeEnabled(false));
        scene.settle();
        // Asks the bar item found earlier, so the labels have to come back in the existing bar
        // while it is showing.
        QVERIFY(test::findShown(bar, QStringLiteral("bottom-navigation-label")));
    }

    // Beside the rail the content's two left corners are rounded: the page
    // background shows at the very corners, the content along the edge
    // between them.
    void contentBesideTheRailHasRoundedLeadingCorners() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 700));
        scene.router().push(QStringLiteral("/player"));
        // Long enough for the player to finish sliding in. A grab taken earlier could catch the
        // edge in motion.
        scene.settle(800);
        QVERIFY(scene.findVisible(QStringLiteral("player-side-navigation")));
        QQuickItem *clip = scene.findVisible(QStringLiteral("player-navigation-content-clip"));
        QVERIFY(clip);
        // All points are sampled from one grab, so they describe the same frame.
        const QImage shot = scene.grab();
        QVERIFY(shot.save(test::artifactsDir() + QStringLiteral("/content_leading_corners.png")));
        const auto at = [&](double x, double y) {
            return shot.pixelColor((clip->mapToScene(QPointF(x, y)) * shot.devicePixelRatio()).toPoint());
        };
        // What lies under the frame: the page background.
        QQmlComponent probe(qmlEngine(scene.root()));
        // A small QML object reads the background from the theme, so the test follows the theme in
        // use and holds no colour of its own.
        probe.setData("import QtQuick\nimport Moravine\nQtObject { property color ground: Theme.pageBackground }\n",
                      QUrl(QStringLiteral("qrc:/test/Ground.qml")));
        std::unique_ptr<QObject> ground_(probe.create(qmlContext(scene.root())));
        QVERIFY2(ground_, qPrintable(probe.errorString()));
        const QColor ground = ground_->property("ground").value<QColor>();
        // Much tighter than the comparison of the logo picture: the background is a flat colour
        // that no scaling disturbs, so 3 for each channel is enough.
        const auto same = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
        };
        // A point d pixels in from both edges lies outside a rounded corner when the radius is
        // above about 3.4 d. At 1.5 that needs a radius over about 5, and at 12 the point is
        // inside for any radius up to about 40, so the checks do not depend on the exact curve.
        const double h = clip->height();
        // This check comes first because it shows that the content reaches the edge and differs
        // from the background, without which the corner checks would prove nothing.
        QVERIFY2(!same(at(1.5, h / 2), ground), qPrintable(at(1.5, h / 2).name() + " " + ground.name()));
        QVERIFY2(same(at(1.5, 1.5), ground), qPrintable(at(1.5, 1.5).name()));
        QVERIFY2(same(at(1.5, h - 1.5), ground), qPrintable(at(1.5, h - 1.5).name()));
        // Inside the curve the content shows again.
        QVERIFY2(!same(at(12, 12), ground), qPrintable(at(12, 12).name()));
        QVERIFY2(!same(at(12, h - 12), ground), qPrintable(at(12, h - 12).name()));
        // The right-hand corners stay square.
        QVERIFY(!same(at(clip->width() - 1.5, 1.5), ground));
    }

    // Drives the transition's drag functions directly and not with pointer events, so distance and
    // speed are exact. Negative values go left, toward the next destination. The width of 400
    // makes the progress easy to work out.
    void swipesBetweenNeighbours() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(400, 700));
        scene.router().go(QStringLiteral("/discover"));
        scene.settle();
        QQuickItem *transition = scene.findVisible(QStringLiteral("primary-page-transition"));
        QVERIFY(transition);
        QCOMPARE(QQmlProperty::read(transition, "distanceThreshold").toDouble(), 72.0);

        // 60 pixels to the left, released slowly: settles back.
        call(transition, "dragStart");
        call(transition, "dragUpdate", -60.0);
        QCOMPARE(QQmlProperty::read(transition, "incoming").toString(), QStringLiteral("report"));
        // 60 of 400 pixels is 0.15. The distance stays below the threshold of 72, so with no speed
        // at the end the swipe is not enough.
        QCOMPARE(QQmlProperty::read(transition, "progress").toDouble(), 0.15);
        call(transition, "dragEnd", 0.0);
        scene.settle(500);
        QCOMPARE(scene.router().location(), QStringLiteral("/discover"));
        // The incoming name is cleared once the page has settled back, which leaves the transition
        // ready for the next swipe.
        QCOMPARE(QQmlProperty::read(transition, "incoming").toString(), QString());
        // The page only swiped toward stays built.
        QVERIFY(pageOf(scene, "music", "report"));

        // Flung back towards the start: settles back too.
        call(transition, "dragStart");
        call(transition, "dragUpdate", -60.0);
        // The speed points right while the drag went left, so the fling works against the swipe: a
        // high speed alone does not commit it.
        call(transition, "dragEnd", 500.0);
        scene.settle(500);
        QCOMPARE(scene.router().location(), QStringLiteral("/discover"));

        // The same swipe ending at -500 px/s commits: the owner navigates.
        call(transition, "dragStart");
        call(transition, "dragUpdate", -60.0);
        // The distance is again 60, still under 72, so it is the speed in the direction of the
        // swipe that decides here.
        call(transition, "dragEnd", -500.0);
        scene.settle(500);
        QCOMPARE(scene.router().location(), QStringLiteral("/report"));
        QCOMPARE(QQmlProperty::read(transition, "shown").toString(), QStringLiteral("report"));
        // The flag must be down again once the router has arrived at the new page, or it would
        // still be set when the next navigation comes.
        QCOMPARE(QQmlProperty::read(transition, "selfCommitted").toBool(), false);

        // Swiping right on the first destination: resisted, nothing comes in.
        scene.router().go(QStringLiteral("/tracks"));
        scene.settle(500);
        call(transition, "dragStart");
        call(transition, "dragUpdate", 100.0);
        QCOMPARE(QQmlProperty::read(transition, "incoming").toString(), QString());
        // Unresisted, 100 of 400 pixels would be 0.25. The expected 0.07 is 28 pixels, so the page
        // follows only 28 percent of the finger's way.
        QCOMPARE(QQmlProperty::read(transition, "progress").toDouble(), 0.07);
        // Both distance (100 against 72) and speed (900, in the swipe's own direction) would be
        // enough with a neighbour there, so only its absence keeps the page in place.
        call(transition, "dragEnd", 900.0);
        scene.settle(500);
        QCOMPARE(scene.router().location(), QStringLiteral("/tracks"));
    }
};

// Supplies the program's entry point for this test class. The .moc include has to follow because a
// Q_OBJECT class is defined in this .cpp and not in a header.
MORAVINE_TEST_MAIN(NavigationShellTest)
#include "tst_navigation_shell.moc"
