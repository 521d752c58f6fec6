// Choosing a file on a desktop without the XDG portal: the app's chooser
// request goes to Qt's own file dialog, which the user answers like any
// dialog (typing a name, pressing Enter, or cancelling), and the answer comes
// back as the portal's would.

#include "file_dialog_fallback.h"

#include "core/desktop/portal_file_chooser.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QtWidgets/QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

using namespace moravine;

namespace {

// The visible Qt file dialog, once it is shown.
QFileDialog *shownDialog() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

}  // namespace

class FileDialogFallbackTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        QFile file(_dir.filePath(QStringLiteral("road trip.m3u")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#EXTM3U\n");
    }

    // The request of a page, where the session bus has no portal, is
    // answered by the installed fallback with the page's own question.
    void withoutThePortalTheFallbackAnswers() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")))
            QSKIP("this session bus has a desktop portal");
        QString askedMethod;
        QVariantMap askedOptions;
        setFileChooserFallback([&](QString method, QString, QVariantMap options) -> QCoro::Task<PortalChooserReply> {
            askedMethod = method;
            askedOptions = options;
            co_return PortalChooserReply{0, {{QStringLiteral("uris"), QStringList{QStringLiteral("file:///tmp/a.m3u")}}}};
        });
        const PortalChooserReply reply = test::awaitTask(askPortalFileChooser(
            QStringLiteral("OpenFile"), QStringLiteral("Playlist file"), {{QStringLiteral("multiple"), false}},
            QStringLiteral("playlist file chooser")));
        setFileChooserFallback({});
        QCOMPARE(reply.code, 0u);
        QCOMPARE(reply.results.value(QStringLiteral("uris")).toStringList(), QStringList{QStringLiteral("file:///tmp/a.m3u")});
        QCOMPARE(askedMethod, QStringLiteral("OpenFile"));
        QCOMPARE(askedOptions.value(QStringLiteral("multiple")), QVariant(false));
    }

    void theUserPicksAFileInQtsDialog() {
        QVariantMap options;
        setPortalCurrentFolder(options, _dir.path());
        auto asking = askQtFileDialog(QStringLiteral("OpenFile"), QStringLiteral("Playlist file"), options);
        QTRY_VERIFY(shownDialog());
        QFileDialog *dialog = shownDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Playlist file"));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QWindow *window = dialog->windowHandle();
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        name->setFocus();
        for (const char c : QByteArrayLiteral("road trip.m3u")) QTest::keyClick(window, c);
        QTRY_COMPARE(name->text(), QStringLiteral("road trip.m3u"));
        QTest::keyClick(window, Qt::Key_Return);
        const PortalChooserReply reply = test::awaitTask(std::move(asking));
        QCOMPARE(reply.code, 0u);
        QCOMPARE(reply.results.value(QStringLiteral("uris")).toStringList(),
                 QStringList{QUrl::fromLocalFile(_dir.filePath(QStringLiteral("road trip.m3u"))).toString()});
        QTRY_VERIFY(!shownDialog());
    }

    void cancellingIsAnAnswerToo() {
        auto asking = askQtFileDialog(QStringLiteral("SaveFile"), QStringLiteral("Log file"),
                                      {{QStringLiteral("current_name"), QStringLiteral("sidecar.log")}});
        QTRY_VERIFY(shownDialog());
        QWindow *window = shownDialog()->windowHandle();
        shownDialog()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Escape);
        const PortalChooserReply reply = test::awaitTask(std::move(asking));
        QCOMPARE(reply.code, 1u);
        QVERIFY(reply.results.value(QStringLiteral("uris")).toStringList().isEmpty());
    }
};

int main(int argc, char *argv[]) {
    moravine::test::prepareIsolatedEnvironment();
    QApplication app(argc, argv);
    FileDialogFallbackTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_file_dialog_fallback.moc"
