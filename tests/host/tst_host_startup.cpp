// The host program opens its main window with the app's root view, keeps its
// own frame (fitted to the screen), renders something visible and quits when
// the last window closes.

#include "host_window.h"
#include "support/test_env.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QQuickItem>
#include <QSignalSpy>
#include <QSet>
#include <QTimer>

using namespace moravine;

class HostStartupTest : public QObject {
    Q_OBJECT
private slots:
    void windowShowsRootView() {
        MainHostWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.status(), QQuickView::Ready);
        QVERIFY(window.rootObject() != nullptr);
        // The frame fits the screen's available area (the offscreen screen
        // is smaller than the usual frame): nothing of the view lies off it.
        const QRect available = window.screen()->availableGeometry();
        const QRect frame = window.frameGeometry();
        QVERIFY2(available.contains(frame),
                 qPrintable(QStringLiteral("window frame %1,%2 %3x%4 on a screen of %5x%6")
                                .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                                .arg(available.width()).arg(available.height())));
        const QSize room = available.marginsRemoved(window.frameMargins()).size();
        QCOMPARE(window.size(), QSize(MainHostWindow::kInitialWidth, MainHostWindow::kInitialHeight).boundedTo(room));

        QImage shot = window.grabWindow();
        QVERIFY(!shot.isNull());
        const QString path = test::artifactsDir() + QStringLiteral("/host_startup.png");
        QVERIFY(shot.save(path));

        // Not blank: the root view draws more than one colour.
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 7) colours.insert(shot.pixel(x, y));
        QVERIFY2(colours.size() > 2, qPrintable(QStringLiteral("only %1 colours").arg(colours.size())));
    }

    void messengerPairConnectsAppAndHost() {
        MainHostWindow window;
        // The registry sits on the host end; its messenger reaches the app end.
        QCOMPARE(window.pluginRegistry().messenger(), &window.hostMessenger());
        bool delivered = false;
        window.appMessenger().setMessageHandler(QStringLiteral("probe"),
            [&](const QByteArray &m, BinaryMessenger::Responder r) {
                delivered = (m == "ping");
                r(QByteArray("pong"));
            });
        QByteArray reply;
        window.hostMessenger().send(QStringLiteral("probe"), "ping",
                                    [&](std::optional<QByteArray> b) { reply = b.value_or("none"); });
        QTRY_COMPARE(reply, QByteArray("pong"));
        QVERIFY(delivered);
    }

    // Runs last: it ends the application's event loop.
    void quitsWhenLastWindowCloses() {
        QVERIFY(QGuiApplication::quitOnLastWindowClosed());
        auto *window = new MainHostWindow;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTimer::singleShot(50, window, [window] { window->close(); });
        // A guard, should the close not end the loop.
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
        delete window;
    }
};

MORAVINE_TEST_MAIN(HostStartupTest)
#include "tst_host_startup.moc"
