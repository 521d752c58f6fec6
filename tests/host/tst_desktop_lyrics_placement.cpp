// Where the desktop lyric panel first opens: at the bottom centre of the
// screen, never over the app's own window (its transport buttons sit at the
// bottom of it).

#include "desktop_lyrics/desktop_lyrics_window_plugin.h"
#include "support/test_env.h"

#include <QtTest>

using namespace moravine;

class DesktopLyricsPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void firstPlaceIsClearOfTheAppWindow_data() {
        QTest::addColumn<QRectF>("screen");
        QTest::addColumn<QList<QRectF>>("windows");
        QTest::addColumn<double>("expectedY");

        const QRectF hd(0, 0, 1920, 1080);
        QTest::newRow("no window: bottom centre") << hd << QList<QRectF>{} << 936.8;
        QTest::newRow("small window up top: bottom centre")
            << hd << QList<QRectF>{QRectF(560, 40, 800, 600)} << 936.8;
        QTest::newRow("window over the bottom, room below it")
            << hd << QList<QRectF>{QRectF(360, 100, 1200, 850)} << 958.0;
        QTest::newRow("window at the bottom: above it") << hd << QList<QRectF>{QRectF(360, 600, 1200, 470)} << 492.0;
        QTest::newRow("maximised: bottom edge, nothing better")
            << hd << QList<QRectF>{QRectF(0, 0, 1920, 1080)} << 980.0;
    }

    void firstPlaceIsClearOfTheAppWindow() {
        QFETCH(QRectF, screen);
        QFETCH(QList<QRectF>, windows);
        QFETCH(double, expectedY);
        const QSizeF size(900, 100);
        const QPointF origin = DesktopLyricsWindowPlugin::defaultOrigin(screen, size, windows);
        QCOMPARE(origin.x(), screen.center().x() - size.width() / 2);
        QVERIFY2(qAbs(origin.y() - expectedY) < 0.5, qPrintable(QString::number(origin.y())));
        const QRectF panel(origin, size);
        QVERIFY(screen.contains(panel));
        if (!QTest::currentDataTag() || QByteArray(QTest::currentDataTag()).startsWith("maximised")) return;
        for (const QRectF &window : windows) QVERIFY(!window.intersects(panel));
    }
};

MORAVINE_TEST_MAIN(DesktopLyricsPlacementTest)
#include "tst_desktop_lyrics_placement.moc"
