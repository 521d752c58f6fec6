// The software renderer's backdrop blur in a shown window: the renderer
// repaints only what changed, so what the window holds after each change
// (read back from the platform's backing store) must match a whole fresh
// render, what sits on the glass elsewhere included; a change on top of the
// glass costs one frame, and a change beneath it is blurred afresh.

#include "support/glass_scene.h"
#include "support/test_env.h"

#include <QScreen>
#include <QtTest>

namespace {

constexpr char kScene[] = R"(
import QtQuick
import Moravine

Item {
    width: 320; height: 240
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: "#2050a0" }
            GradientStop { position: 1; color: "#e08030" }
        }
    }
    // Sharp shapes beneath the glass, so that a blur shows.
    Repeater {
        model: 6
        Rectangle {
            x: 30 + index * 45; y: 60 + (index % 2) * 50
            width: 28; height: 28; radius: 14
            color: index % 2 ? "white" : "black"
        }
    }
    Rectangle {
        objectName: "beneath"
        x: 150; y: 150; width: 40; height: 30
        color: "lime"
    }
    SoftwareBackdropBlur {
        x: 20; y: 40; width: 280; height: 170
        blurSigma: 6
        cornerRadius: 18
    }
    // What sits on the glass and stays, away from all that changes: a
    // label, which a repaint elsewhere must leave in place.
    Rectangle {
        x: 240; y: 60; width: 40; height: 24
        color: "yellow"
    }
    // What sits on the glass and moves: a seek bar's thumb.
    Rectangle {
        objectName: "thumb"
        x: 60; y: 180; width: 10; height: 10; radius: 5
        color: "red"
    }
}
)";

QImage asRgb(const QImage &image) { return image.convertToFormat(QImage::Format_RGB32); }

// The largest difference of one colour channel between two images.
int largestDifference(const QImage &a, const QImage &b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            most = std::max({most, std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                             std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
        }
    }
    return most;
}

}  // namespace

class SoftwareBackdropBlurTest : public QObject {
    Q_OBJECT

    std::unique_ptr<moravine::test::QmlWindow> _scene;
    QQuickWindow *_window = nullptr;
    QQuickItem *_root = nullptr;
    int _frames = 0;

    // What the window shows now: the backing store, partial repaints and all.
    QImage shown() { return asRgb(_window->screen()->grabWindow(_window->winId()).toImage()); }
    // The same scene painted whole, from nothing.
    QImage fresh() { return asRgb(_window->grabWindow()); }

    QQuickItem *item(const char *name) { return _root->findChild<QQuickItem *>(QString::fromLatin1(name)); }

    // Waits for the frames a change asks for to be drawn and for the window
    // to fall quiet again; how many frames that took.
    int settle() {
        const int before = _frames;
        QElapsedTimer clock;
        clock.start();
        while (_frames == before && clock.elapsed() < 5000) QTest::qWait(10);
        int seen = _frames;
        for (;;) {
            QTest::qWait(150);
            if (_frames == seen) break;
            seen = _frames;
        }
        return _frames - before;
    }

private slots:
    void initTestCase() {
        _scene = std::make_unique<moravine::test::QmlWindow>(QByteArray(kScene));
        QVERIFY(_scene->root);
        _window = &_scene->window;
        _root = _scene->root.get();
        connect(_window, &QQuickWindow::frameSwapped, this, [this] { ++_frames; });
        QVERIFY(_scene->ready());
        QTRY_VERIFY_WITH_TIMEOUT(_frames > 0, 5000);
        QTest::qWait(300);
        QCOMPARE(_window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    }

    void cleanupTestCase() { _scene.reset(); }

    // A thumb moving over the glass: one frame each, and the window shows
    // exactly what a whole repaint would.
    void aChangeOnTopIsOneFrameAndLooksWhole() {
        QQuickItem *thumb = item("thumb");
        QVERIFY(thumb);
        QImage before = shown();
        for (int step = 1; step <= 4; ++step) {
            thumb->setX(60 + step * 37);
            QCOMPARE(settle(), 1);
            const QImage now = shown();
            QVERIFY2(largestDifference(now, fresh()) <= 1, qPrintable(QStringLiteral("step %1").arg(step)));
            QVERIFY(largestDifference(now, before) > 50);  // the thumb did move
            before = now;
        }
    }

    // A change beneath the glass, in part of it only: the blur is made
    // again from the new backdrop, and the window ends as a whole repaint.
    void aChangeBeneathIsBlurredAfresh() {
        QQuickItem *beneath = item("beneath");
        QVERIFY(beneath);
        const QImage before = shown();
        beneath->setProperty("color", QColor(Qt::magenta));
        settle();
        const QImage after = shown();
        QVERIFY2(largestDifference(after, fresh()) <= 1, "the window does not match a whole repaint");
        // And it matches a window that showed the new backdrop from the start.
        moravine::test::QmlWindow other(QByteArray(kScene).replace("color: \"lime\"", "color: \"magenta\""));
        QVERIFY(other.ready());
        other.find("thumb")->setX(item("thumb")->x());
        QImage reference;
        const auto matches = [&] {
            reference = asRgb(other.window.screen()->grabWindow(other.window.winId()).toImage());
            return largestDifference(reference, after) <= 1;
        };
        for (int i = 0; i < 30 && !matches(); ++i) QTest::qWait(100);
        reference.save(moravine::test::artifactsDir() + QStringLiteral("/software_backdrop_blur_reference.png"));
        save(after);
        QVERIFY(matches());
        reference.save(moravine::test::artifactsDir() + QStringLiteral("/software_backdrop_blur_reference.png"));
        // The change shows through the glass, softened.
        QVERIFY(largestDifference(after, before) > 20);
        save(after);
    }

private:
    static void save(const QImage &image) {
        image.save(moravine::test::artifactsDir() + QStringLiteral("/software_backdrop_blur.png"));
    }
};

MORAVINE_TEST_MAIN(SoftwareBackdropBlurTest)
#include "tst_software_backdrop_blur.moc"
