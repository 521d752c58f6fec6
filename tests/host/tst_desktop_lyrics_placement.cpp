// Where the desktop lyric panel first opens: centred, its bottom edge 16 %
// of the visible height above the bottom, and never over the app's own
// window (its transport buttons sit at the bottom of it).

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

        // A 100 px panel: its top edge is its bottom edge less 100.
        const QRectF hd(0, 0, 1920, 1080);
        QTest::newRow("1080 visible: bottom edge at 907") << hd << QList<QRectF>{} << 807.2;
        QTest::newRow("900 visible: bottom edge at 756") << QRectF(0, 0, 1440, 900) << QList<QRectF>{} << 656.0;
        QTest::newRow("top panel, 1053 visible from 27: bottom edge at 911.5")
            << QRectF(0, 27, 1920, 1053) << QList<QRectF>{} << 811.52;
        QTest::newRow("small window up top: nothing in the way")
            << hd << QList<QRectF>{QRectF(560, 40, 800, 600)} << 807.2;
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
