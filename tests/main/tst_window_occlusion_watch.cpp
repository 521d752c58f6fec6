// A window covered completely by another draws no frame at all, and draws
// its content again as soon as any part of it shows; a window covered in part
// goes on drawing. On an X display (Xvfb, which the test script provides)
// with real windows stacked over the watched one; skipped without one.

#include "main/window_occlusion_watch.h"

#include "support/test_env.h"

#include <QtTest>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QWindow>

using namespace moravine;
using namespace moravine::test;

namespace {

// A page that would draw every frame: a box spinning for ever.
constexpr char kSpinningPage[] = R"(
import QtQuick
Rectangle {
    width: 400; height: 300
    color: "#203040"
    Rectangle {
        objectName: "spinner"
        anchors.centerIn: parent
        width: 80; height: 80
        color: "#e0a030"
        RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite }
    }
}
)";

}  // namespace

class WindowOcclusionWatchTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("no X display (DISPLAY is not set): window stacking cannot be seen here");
    }

    void coverStopsAndUncoverResumesDrawing_data() {
        QTest::addColumn<QRect>("coverShare");  // the cover over the 400 x 300 window, in its coordinates
        QTest::addColumn<bool>("occluded");
        QTest::newRow("whole window covered") << QRect(0, 0, 400, 300) << true;
        QTest::newRow("larger cover") << QRect(-20, -20, 460, 360) << true;
        QTest::newRow("left half covered") << QRect(0, 0, 200, 300) << false;
        QTest::newRow("all but a strip") << QRect(0, 0, 400, 290) << false;
    }

    void coverStopsAndUncoverResumesDrawing() {
        QFETCH(QRect, coverShare);
        QFETCH(bool, occluded);
        QQuickView view;
        QQmlComponent component(view.engine());
        component.setData(kSpinningPage, QUrl());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        view.setContent(QUrl(), &component, component.create());
        view.setFlags(Qt::Window | Qt::FramelessWindowHint);
        view.setGeometry(100, 100, 400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(WindowOcclusionWatch::install(view));
        QVERIFY(!WindowOcclusionWatch::isOccluded(view));

        int frames = 0;
        // Tied to the view: a swap still queued when the test ends is dropped with it.
        connect(&view, &QQuickWindow::frameSwapped, &view, [&frames] { ++frames; });
        QTRY_VERIFY(frames > 2);  // the spinner keeps the window drawing

        QWindow cover;
        cover.setSurfaceType(QSurface::RasterSurface);
        cover.setFlags(Qt::Window | Qt::FramelessWindowHint);
        cover.setGeometry(coverShare.translated(view.position()));
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        if (occluded) {
            QTRY_VERIFY(WindowOcclusionWatch::isOccluded(view));
            QCOMPARE(view.contentItem()->opacity(), 0.0);
            // Not a single frame while covered, though the spinner spins on
            // (a frame still queued when the notice came may land first).
            QTest::qWait(100);
            frames = 0;
            QTest::qWait(1000);
            QCOMPARE(frames, 0);
        } else {
            // Give the X server's visibility notice time to arrive: none
            // may say the window is gone.
            QTest::qWait(300);
            QVERIFY(!WindowOcclusionWatch::isOccluded(view));
            QCOMPARE(view.contentItem()->opacity(), 1.0);
            frames = 0;
            QTRY_VERIFY(frames > 2);  // the part that shows is drawn on
        }

        cover.hide();
        QTRY_VERIFY(!WindowOcclusionWatch::isOccluded(view));
        QCOMPARE(view.contentItem()->opacity(), 1.0);
        frames = 0;
        QTRY_VERIFY(frames > 2);  // drawing again
    }

    void unmappedAndMappedAgainDrawsAsBefore() {
        QQuickView view;
        QQmlComponent component(view.engine());
        component.setData(kSpinningPage, QUrl());
        view.setContent(QUrl(), &component, component.create());
        view.setFlags(Qt::Window | Qt::FramelessWindowHint);
        view.setGeometry(100, 100, 400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(WindowOcclusionWatch::install(view));
        QWindow cover;
        cover.setFlags(Qt::Window | Qt::FramelessWindowHint);
        cover.setSurfaceType(QSurface::RasterSurface);
        cover.setGeometry(view.geometry());
        cover.show();
        QTRY_VERIFY(WindowOcclusionWatch::isOccluded(view));
        // Hidden while covered (as a minimised window is unmapped), then
        // shown with nothing over it: it draws its content again.
        view.hide();
        cover.hide();
        QTRY_VERIFY(!WindowOcclusionWatch::isOccluded(view));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.contentItem()->opacity(), 1.0);
        int frames = 0;
        connect(&view, &QQuickWindow::frameSwapped, &view, [&frames] { ++frames; });
        QTRY_VERIFY(frames > 2);
    }
};

MORAVINE_TEST_MAIN_XCB(WindowOcclusionWatchTest)
#include "tst_window_occlusion_watch.moc"
