// The shared views of every page: AsyncValueView (loading, refresh, error
// with the localised network message, data), EmptyState with and without an
// action, and AdaptiveAppBarLeading, which pops or goes to its fallback.

#include "core/providers/provider_container.h"
#include "l10n/app_localizations.h"
#include "support/router_scene.h"
#include "support/test_env.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>

using namespace moravine;
using moravine::test::RouterScene;

namespace {

// Holds one QML snippet and all it needs to run. Members are destroyed in reverse order, so the
// item tree goes first, then the engine it was created by, then the provider scope; keep this
// declaration order.
struct Scene {
    ProviderScope scope;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;

    // The two imports are put in front, so a caller passes only the root object. When the snippet
    // fails to compile or its root is not a QQuickItem, `root` stays null and the QML errors are
    // logged; callers check `root` before using the helpers below, which dereference it.
    explicit Scene(const QByteArray &qml) {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Moravine\n" + qml, QUrl(QStringLiteral("qrc:/test/Scene.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) qWarning().noquote() << component.errorString();
    }
    // Searches the descendants only: the root item itself is never returned, even if its
    // objectName matches. Gives null when nothing matches.
    QQuickItem *find(const char *name) const { return root->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    QString text(const char *name) const { return QQmlProperty::read(find(name), "text").toString(); }
    // The data view the AsyncValueView shows now, if any.
    QObject *dataView() const {
        // Reads the `item` of the content holder, so null means that no data view exists, not
        // merely that it is hidden.
        return QQmlProperty::read(find("async-value-content"), "item").value<QObject *>();
    }
};

}  // namespace

// Each test builds its own scene, so the active locale is the state that outlives a test; init()
// resets it.
class SharedViewsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and every data row, so a row that switched to Chinese does not leak
    // into the tests after it.
    void init() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void asyncValueViewStates() {
        // The component declares its own `value` property and prints it, which makes the value
        // handed over by the view readable as text.
        Scene s("AsyncValueView { width: 400; height: 300\n"
                "  content: Component { Text { objectName: 'data-view'; property var value; text: 'n=' + value } } }");
        QVERIFY(s.root);
        QQuickItem *view = s.root.get();
        // Loading without a result.
        view->setProperty("loading", true);
        QVERIFY(s.find("loading-state")->isVisible());
        QVERIFY(!s.dataView());

        // Data.
        view->setProperty("loading", false);
        view->setProperty("hasValue", true);
        view->setProperty("value", 3);
        QVERIFY(s.dataView());
        QCOMPARE(QQmlProperty::read(s.dataView(), "text").toString(), QStringLiteral("n=3"));

        // A refresh keeps the result; changed inputs show the loading state.
        view->setProperty("loading", true);
        QVERIFY(!s.find("loading-state")->isVisible());
        QVERIFY(s.dataView());
        // Until here `refreshing` had its default, under which loading kept the result on screen.
        // Now `loading` and `hasValue` both stay true and only this flag changes, yet the data
        // view must be gone.
        view->setProperty("refreshing", false);
        QVERIFY(s.find("loading-state")->isVisible());
        QVERIFY(!s.dataView());
    }

    void asyncValueViewErrors_data() {
        QTest::addColumn<QString>("locale");
        // A QVariant, because an error may be a plain string or a map with `message` and
        // `statusCode`.
        QTest::addColumn<QVariant>("error");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // No server at all: the offline state says what still plays.
        QTest::newRow("transport, en") << "en" << QVariant(QStringLiteral("Network request failed")) << "Offline"
                                       << AppLocalizations::english().text(QStringLiteral("failure.offline"));
        QTest::newRow("transport, zh") << "zh" << QVariant(QStringLiteral("Network unreachable")) << "离线"
                                       << AppLocalizations::chinese().text(QStringLiteral("failure.offline"));
        // The status is expected behind the server's own message: "Library not found" with 404
        // reads "Library not found (HTTP 404)".
        QVariantMap withStatus{{"message", QStringLiteral("Library not found")}, {"statusCode", 404}};
        QTest::newRow("server message with status") << "en" << QVariant(withStatus) << "Request failed"
                                                     << "Library not found (HTTP 404)";
        QTest::newRow("not a transport error") << "en" << QVariant(QStringLiteral("Bad cover file")) << "Request failed"
                                               << "Bad cover file";
    }

    void asyncValueViewErrors() {
        QFETCH(QString, locale);
        QFETCH(QVariant, error);
        QFETCH(QString, title);
        QFETCH(QString, message);
        // Set before the scene is built, so the view is created in the row's language; this
        // overrides the English set by init().
        AppLocalizations::setActiveLocaleName(locale);
        // The view starts with a value, so the checks below also show that an error takes
        // precedence over data already there.
        Scene s("AsyncValueView { width: 400; height: 300; hasValue: true; value: 1\n"
                "  content: Component { Text { objectName: 'data-view' } } }");
        QVERIFY(s.root);
        s.root->setProperty("error", error);
        QVERIFY(s.find("async-error-state")->isVisible());
        QVERIFY(!s.dataView());
        QCOMPARE(s.text("async-error-title"), title);
        QCOMPARE(s.text("async-error-message"), message);
    }

    void emptyStateWithAndWithoutAction() {
        Scene plain("EmptyState { width: 400; height: 300; title: 'No tracks'; message: 'Add a library first.' }");
        QVERIFY(plain.root);
        QCOMPARE(plain.text("empty-state-title"), QStringLiteral("No tracks"));
        QCOMPARE(plain.text("empty-state-message"), QStringLiteral("Add a library first."));
        // Without an action the slot's `item` is null: no empty button is created.
        QVERIFY(!QQmlProperty::read(plain.find("empty-state-action"), "item").value<QObject *>());

        Scene withAction("EmptyState { width: 400; height: 300; title: 'No tracks'; message: 'm'\n"
                         "  action: Component { FilledButton { objectName: 'retry'; text: 'Retry' } } }");
        QVERIFY(withAction.root);
        QVERIFY(withAction.find("retry"));
    }

    // Centred in a page without a width of its own (as the playlists and
    // folder pages place it): the texts keep their natural width, one line
    // each, and a narrow page wraps them within its own width.
    void unsizedEmptyStateKeepsItsTextsOnOneLine() {
        // The state is placed by its centre alone, which gives it no width, so its width has to
        // come from its texts and its parent.
        Scene wide("Item { width: 900; height: 600\n"
                   "  EmptyState { objectName: 'state'; anchors.centerIn: parent\n"
                   "    title: 'Playlists'; message: 'No playlists yet.' } }");
        QVERIFY(wide.root);
        for (const char *name : {"empty-state-title", "empty-state-message"}) {
            auto *text = wide.find(name);
            QVERIFY(text);
            QCOMPARE(text->property("lineCount").toInt(), 1);
        }
        QVERIFY(wide.find("state")->width() <= 900);

        Scene narrow("Item { width: 200; height: 600\n"
                     "  EmptyState { objectName: 'state'; anchors.centerIn: parent\n"
                     "    title: 'Playlists'; message: 'Nothing here yet: create a playlist or import one.' } }");
        QVERIFY(narrow.root);
        // The message is wider than 200 in one line, so the state is held to exactly the page's
        // width and the text wraps.
        QCOMPARE(narrow.find("state")->width(), 200.0);
        QVERIFY(narrow.find("empty-state-message")->property("lineCount").toInt() > 1);
        QVERIFY(narrow.find("empty-state-message")->width() <= 200);
    }

    void backButtonPopsOrGoesToTheFallback() {
        RouterScene scene;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(800, 600));
        // Opened directly: nothing to return to, the arrow goes to the fallback.
        scene.router().go(QStringLiteral("/settings/account"));
        // go() leaves a single entry on the stack, so the button has nothing to pop and must use
        // its fallback.
        QCOMPARE(scene.router().depth(), 1);
        scene.settle();
        QQuickItem *back = scene.findVisible(QStringLiteral("adaptive-app-bar-back-button"));
        QVERIFY(back);
        QMetaObject::invokeMethod(back, "activate");
        QCOMPARE(scene.router().location(), QStringLiteral("/settings"));

        // Pushed: the arrow pops.
        scene.router().push(QStringLiteral("/about"));
        scene.settle();
        // Looked up again, since the pushed page has its own button under another object name.
        back = scene.findVisible(QStringLiteral("app-bar-back-button"));
        QVERIFY(back);
        QMetaObject::invokeMethod(back, "activate");
        QCOMPARE(scene.router().location(), QStringLiteral("/settings"));
        // The location alone would not tell a pop from a push: the stack went from 1 to 2 with
        // "/about", and pushing "/settings" on top would make it 3.
        QCOMPARE(scene.router().depth(), 1);
    }
};

// The class with Q_OBJECT lives in this source file, so its generated moc code is included at the
// end, after the full class definition.
MORAVINE_TEST_MAIN(SharedViewsTest)
#include "tst_shared_views.moc"
