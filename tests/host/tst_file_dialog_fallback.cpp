// Choosing a file on a desktop without the XDG portal: the app's chooser
// request goes to Qt's own file dialog, which the user answers like any
// dialog (typing a name, pressing Enter, or cancelling), and the answer comes
// back as the portal's would. The dialog offers only the file types the
// page asked for, and wears the app's theme, dark or light.

#include "file_dialog_fallback.h"

#include "core/desktop/portal_file_chooser.h"
#include "core/providers/provider_container.h"
#include "core/theme/theme.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/preferences/data/player_preferences_repository.h"
#include "main/app_bindings.h"
#include "support/await_task.h"
#include "support/fixed_preferences.h"
#include "support/test_env.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>

using namespace moravine;
using namespace moravine::test;

namespace {

// The visible Qt file dialog, once it is shown.
QFileDialog *shownDialog() {
    // A closed dialog can stay in the top-level list for a while, so visibility is what counts
    // here, not mere existence. With no visible dialog the result is null, which is why callers
    // poll with QTRY_VERIFY before using it.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

// Asks whether the portal's bus name has an owner right now. The isConnected() test must come
// first: without a session bus, interface() returns null and the call through it would crash.
bool portalRuns() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop"));
}

// The names the dialog's file list shows in its folder.
QStringList listedNames(QFileDialog *dialog) {
    // Found by the object name that Qt's own widget dialog gives its list. If the view or its
    // model is absent, the empty list makes the caller's comparison fail instead of crashing.
    auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
    if (!view || !view->model()) return {};
    QStringList names;
    // Rows are counted under the view's root index, which is the folder on show; the model's own
    // top level is not that folder.
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names << view->model()->index(row, 0, root).data().toString();
    // Sorted so that the result does not depend on the view's order. Expected lists must be
    // written in the same order, such as runner.gz before runner.tgz.
    names.sort();
    return names;
}

// The root's theme property hands the Theme object to the C++ side, which reads it back with
// property("theme"). The window binding has a value only once the item has been placed in a
// window.
const char *kThemedScene = R"(
import QtQuick
import Moravine
Item {
    id: root
    width: 200; height: 100
    property var theme: Theme
    ThemePalette { window: root.Window.window; theme: Theme }
}
)";

// Types the name key by key and presses Return, as a user would. Keys go to the dialog's window
// and from there to the focused widget, so the window has to be active and the name field focused
// first.
void answerWith(QFileDialog *dialog, const QString &name) {
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    QWindow *window = dialog->windowHandle();
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    edit->setFocus();
    // Clears a name the dialog may already suggest, as it can when saving; otherwise the typed
    // text could be added to it.
    edit->selectAll();
    QTest::keyClick(window, Qt::Key_Backspace);
    // toLatin1() turns each character into a key, so names passed here must stay within Latin-1.
    for (const QChar c : name) QTest::keyClick(window, c.toLatin1());
    QTRY_COMPARE(edit->text(), name);
    QTest::keyClick(window, Qt::Key_Return);
}

}  // namespace

// The tests share one temporary folder and the process-wide chooser fallback. A test that swaps
// the fallback has to put it back, and each has to end with its dialog closed, because
// shownDialog() returns the first visible one it meets.
class FileDialogFallbackTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        // The names are picked for the filter test: two match the package types, one matches the
        // log types, and the playlist and the picture match neither, so they must not be listed
        // there.
        for (const char *name : {"road trip.m3u", "runner.tgz", "runner.gz", "notes.txt", "cover.png"}) {
            QFile file(_dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#\n");
        }
        installFileDialogFallback();
    }

    // A page's request, where the session bus has no portal, reaches the
    // installed chooser with the page's own question and file types.
    void withoutThePortalTheFallbackAnswers() {
        if (portalRuns()) QSKIP("this session bus has a desktop portal");
        FileChooserRequest asked;
        // Stands in for the Qt dialog, recording the request and answering at once, so no window
        // opens. It captures a local by reference and must not stay installed after this test
        // returns.
        setFileChooserFallback([&](FileChooserRequest request) -> QCoro::Task<FileChooserAnswer> {
            asked = request;
            co_return FileChooserAnswer{true, {QStringLiteral("file:///tmp/a.m3u")}};
        });
        QVariantMap options{{QStringLiteral("multiple"), false}};
        setPortalCurrentFolder(options, _dir.path());
        setPortalFileFilter(options, QStringLiteral("Playlist"), {QStringLiteral("m3u"), QStringLiteral("m3u8")});
        const PortalChooserReply reply = test::awaitTask(askPortalFileChooser(
            QStringLiteral("OpenFile"), QStringLiteral("Playlist file"), options, QStringLiteral("playlist file chooser")));
        // Put back before the checks, since a failing QCOMPARE returns from the test at once and
        // would leave the recording lambda installed for later tests.
        installFileDialogFallback();
        QCOMPARE(reply.code, 0u);
        QCOMPARE(reply.results.value(QStringLiteral("uris")).toStringList(), QStringList{QStringLiteral("file:///tmp/a.m3u")});
        QCOMPARE(asked.save, false);
        QCOMPARE(asked.title, QStringLiteral("Playlist file"));
        QCOMPARE(asked.folder, _dir.path());
        QCOMPARE(asked.multiple, false);
        QCOMPARE(asked.filters.size(), 1);
        QCOMPARE(asked.filters[0].label, QStringLiteral("Playlist"));
        QCOMPARE(asked.filters[0].patterns, (QStringList{QStringLiteral("*.m3u"), QStringLiteral("*.m3u8")}));
    }

    void theUserPicksAFileInQtsDialog() {
        FileChooserRequest request;
        request.title = QStringLiteral("Playlist file");
        request.folder = _dir.path();
        // The task is kept while the dialog is open and awaited only after the keys are sent;
        // awaiting it first would wait for an answer that nobody gives.
        auto asking = askQtFileDialog(request);
        QTRY_VERIFY(shownDialog());
        QCOMPARE(shownDialog()->windowTitle(), QStringLiteral("Playlist file"));
        answerWith(shownDialog(), QStringLiteral("road trip.m3u"));
        const FileChooserAnswer answer = test::awaitTask(std::move(asking));
        QVERIFY(answer.chosen);
        // toString() leaves the space in "road trip.m3u" as a space, not as %20, and the answer
        // must have the same form.
        QCOMPARE(answer.uris, QStringList{QUrl::fromLocalFile(_dir.filePath(QStringLiteral("road trip.m3u"))).toString()});
        // The dialog may vanish slightly after the answer arrives, so its closing is polled.
        QTRY_VERIFY(!shownDialog());
    }

    void cancellingIsAnAnswerToo() {
        FileChooserRequest request;
        request.save = true;
        request.title = QStringLiteral("Log file");
        request.currentName = QStringLiteral("sidecar.log");
        auto asking = askQtFileDialog(request);
        QTRY_VERIFY(shownDialog());
        QWindow *window = shownDialog()->windowHandle();
        shownDialog()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Escape);
        const FileChooserAnswer answer = test::awaitTask(std::move(asking));
        QVERIFY(!answer.chosen);
        QVERIFY(answer.uris.isEmpty());
    }

    // The plug-in package dialog lists only packages, the log dialog
    // suggests its name among log and text files: the file types the page
    // asked for reach Qt's dialog through the app's own request.
    void theDialogOffersOnlyTheAskedTypes_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("package to open") << QStringLiteral("OpenFile") << QStringLiteral("Plug-in package")
                                         << QStringList{QStringLiteral("gz"), QStringLiteral("tgz")}
                                         << QStringList{QStringLiteral("runner.gz"), QStringLiteral("runner.tgz")};
        // The folder holds no .log file, so of the two types only notes.txt shows up.
        QTest::newRow("log to save") << QStringLiteral("SaveFile") << QStringLiteral("Log file")
                                     << QStringList{QStringLiteral("log"), QStringLiteral("txt")}
                                     << QStringList{QStringLiteral("notes.txt")};
    }
    void theDialogOffersOnlyTheAskedTypes() {
        if (portalRuns()) QSKIP("this session bus has a desktop portal");
        QFETCH(QString, method);
        QFETCH(QString, label);
        QFETCH(QStringList, extensions);
        QFETCH(QStringList, listed);
        QVariantMap options;
        setPortalCurrentFolder(options, _dir.path());
        setPortalFileFilter(options, label, extensions);
        const bool save = method == QLatin1String("SaveFile");
        // Only saving suggests a name.
        if (save) options.insert(QStringLiteral("current_name"), QStringLiteral("runner.log"));
        auto asking = askPortalFileChooser(method, label, options, QStringLiteral("chooser"));
        QTRY_VERIFY(shownDialog());
        QFileDialog *dialog = shownDialog();
        // For the first row this gives "Plug-in package (*.gz *.tgz)". The format reads two
        // extensions, so every data row needs two.
        QCOMPARE(dialog->nameFilters(),
                 QStringList{QStringLiteral("%1 (*.%2 *.%3)").arg(label, extensions[0], extensions[1])});
        // Qt's file model reads the folder in the background, so the list can be empty or partial
        // at first.
        QTRY_COMPARE(listedNames(dialog), listed);
        // Opening needs a file that exists, while runner.log is not in the folder yet, so saving
        // raises no overwrite question.
        answerWith(dialog, save ? QStringLiteral("runner.log") : QStringLiteral("runner.tgz"));
        const PortalChooserReply reply = test::awaitTask(std::move(asking));
        QCOMPARE(reply.code, 0u);
        QCOMPARE(reply.results.value(QStringLiteral("uris")).toStringList(),
                 QStringList{QUrl::fromLocalFile(_dir.filePath(save ? QStringLiteral("runner.log")
                                                                    : QStringLiteral("runner.tgz"))).toString()});
    }

    // The app in the dark theme gets a dark dialog with light text, in the
    // light theme a light one: the dialog takes the palette the root view's
    // theme gave the window.
    void theDialogWearsTheAppsTheme_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("dark");
        // The mode travels as an int and is cast back to ThemeMode in the test.
        QTest::newRow("dark") << int(ThemeMode::dark) << true;
        QTest::newRow("light") << int(ThemeMode::light) << false;
    }
    void theDialogWearsTheAppsTheme() {
        if (portalRuns()) QSKIP("this session bus has a desktop portal");
        QFETCH(int, mode);
        QFETCH(bool, dark);
        // Declared before the engine and the scene, so it is destroyed after them and outlives the
        // QML objects that use its container.
        ProviderScope scope;
        bindFeatureWiring(scope.container());
        holdPreferences(scope.container(), ThemeMode(mode));
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQuickWindow window;
        window.resize(200, 100);
        QQmlComponent component(&engine);
        component.setData(kThemedScene, QUrl(QStringLiteral("qrc:/test/ThemedScene.qml")));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *root = qobject_cast<QQuickItem *>(object.get());
        // This sets only the visual parent, which also gives the scene its window; the unique_ptr
        // still owns the item and deletes it before the window goes.
        root->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *theme = qobject_cast<Theme *>(root->property("theme").value<QObject *>());
        // Until the preferences are loaded and the colour change has finished, the palette may
        // hold passing values, so the dialog is opened only after both.
        QTRY_VERIFY(theme->preferencesLoaded() && !theme->animating());
        QCOMPARE(theme->dark(), dark);

        QVariantMap options;
        setPortalCurrentFolder(options, _dir.path());
        auto asking = askPortalFileChooser(QStringLiteral("OpenFile"), QStringLiteral("Import"), options,
                                           QStringLiteral("chooser"));
        QTRY_VERIFY(shownDialog());
        QFileDialog *dialog = shownDialog();
        QTest::qWait(100);
        const QImage shot = dialog->grab().toImage();
        // The row's tag is part of the name, giving file_dialog_dark.png and
        // file_dialog_light.png, so neither row overwrites the other's picture.
        QVERIFY(shot.save(test::artifactsDir() + QStringLiteral("/file_dialog_") + QTest::currentDataTag() + ".png"));
        // Lightness runs from 0 to 1. Dark means below 0.35 and light above 0.7, so a middle grey
        // such as 0.5 fails in both themes.
        const double window_ = dialog->palette().color(QPalette::Window).lightnessF();
        const double text = dialog->palette().color(QPalette::WindowText).lightnessF();
        const double base = dialog->palette().color(QPalette::Base).lightnessF();
        // The dialog's frame as drawn, a few pixels in from its corner.
        const double drawn = QColor(shot.pixel(4, shot.height() - 4)).lightnessF();
        // A disabled button (Open, before a file is chosen) as dark or light
        // as the rest.
        const double disabledButton = dialog->palette().color(QPalette::Disabled, QPalette::Button).lightnessF();
        QVERIFY2(dark ? disabledButton < 0.35 : disabledButton > 0.7, qPrintable(QString::number(disabledButton)));
        // The drawn pixel is checked beside the palette because a style could paint the frame
        // without following the palette's colours.
        if (dark) {
            QVERIFY2(window_ < 0.35 && base < 0.35 && drawn < 0.35 && text > 0.7,
                     qPrintable(QStringLiteral("%1 %2 %3 %4").arg(window_).arg(base).arg(drawn).arg(text)));
        } else {
            QVERIFY2(window_ > 0.7 && base > 0.7 && drawn > 0.7 && text < 0.35,
                     qPrintable(QStringLiteral("%1 %2 %3 %4").arg(window_).arg(base).arg(drawn).arg(text)));
        }
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        // Should Escape leave the dialog open, reject() cancels it directly, so that the await
        // below gets its answer.
        if (shownDialog()) shownDialog()->reject();
        const PortalChooserReply reply = test::awaitTask(std::move(asking));
        // A cancelled dialog comes back as code 1, where a chosen file gives 0.
        QCOMPARE(reply.code, 1u);
    }
};

int main(int argc, char *argv[]) {
    // Runs before QApplication is built, because Qt reads its environment while constructing it. A
    // QApplication is needed since QFileDialog is a widget.
    moravine::test::prepareIsolatedEnvironment();
    QApplication app(argc, argv);
    FileDialogFallbackTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_file_dialog_fallback.moc"
