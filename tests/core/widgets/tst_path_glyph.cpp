// The glyphs drawn from outlines (PathGlyph, ArcGlyph and the glyph sets of
// the screens built on them) in a shown window: each set draws as Qt Quick's
// own shape module draws the same SVG data when fresh, and glyphs that leave
// the window and come back (a popup closed and opened, a panel taken away
// and put back, a Loader switched, list rows pooled and reused) while their
// paths and colours change are drawn afresh each time, in the new colour.

#include "core/providers/provider_container.h"
#include "support/glyph_scenes.h"
#include "support/test_env.h"

#include <QtTest>

using namespace moravine;
using namespace moravine::test;

class PathGlyphTest : public QObject {
    Q_OBJECT

private slots:
    void drawsAsTheShapeModuleDoes_data() {
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("entries");
        QTest::addColumn<qreal>("strokeWidth");
        const QString fromSet = QStringLiteral("Object.keys(probe.paths).map(k => probe.paths[k])");
        QTest::newRow("player") << "PlayerIcon { id: probe; visible: false }" << fromSet << 1.9;
        QTest::newRow("lyrics") << "LyricsIcon { id: probe; visible: false }" << fromSet << 1.9;
        QTest::newRow("music videos") << "MvIcon { id: probe; visible: false }" << fromSet << 1.9;
        QTest::newRow("audiobooks") << "AudiobookScreenIcon { id: probe; visible: false }" << fromSet << 1.9;
        QTest::newRow("library") << "LibraryGlyph { id: probe; visible: false }" << fromSet << 1.8;
        QTest::newRow("reports") << "ReportGlyph { id: probe; visible: false }" << fromSet << 1.8;
        QTest::newRow("navigation") << "NavigationIcon { id: probe; visible: false }"
                                    << "Object.keys(probe._paths).map(k => probe._paths[k])" << 1.7;
        // Every command, relative forms, implicit repeats, separators, an
        // exponent, a rotated arc.
        QTest::newRow("svg commands")
            << ""
            << R"([
                "m4 4 l6 2 4 -2 h4 v6 H4 Z",
                "M4 20 C4 10 20 10 20 20 S12 28 4 12",
                "M3 12 Q7 2 12 12 T21 12",
                "M3,18 q4.5,-12 9,0 t9,0",
                "M2 12 c0-5 4-9 9-9 s9 4 9 9",
                "M12 3 A9 4 30 1 1 11.9 3 Z",
                "M4 12 a8 8 0 1 0 16 0 a8 8 0 1 0-16 0z",
                "M4 6 h1.6e1 M4 12 H20 M4 18 h16",
                "M6 18 A10 10 0 0 1 18 6",
                "M4 4 V20 H20 L4 4 M8 8 L4 4",
                { d: "M4 4 H20 V20 H4 Z M8 8 H16 V16 H8 Z", fill: true },
                { d: "M12 2 L22 12 L12 22 L2 12 Z M12 6 L18 12 L12 18 L6 12 Z", fill: true }
            ])"
            << 1.9;
    }

    void drawsAsTheShapeModuleDoes() {
        QFETCH(QString, probe);
        QFETCH(QString, entries);
        QFETCH(qreal, strokeWidth);
        ProviderScope scope;
        QmlWindow w(referenceScene(probe, entries, strokeWidth));
        QVERIFY(w.ready());
        const int count = QQmlProperty::read(w.root.get(), "entries").toList().size();
        QVERIFY(count > 0);
        const QImage image = w.grab();
        image.save(test::artifactsDir() + QStringLiteral("/path_glyph_%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')));
        for (int i = 0; i < count; ++i) {
            const QRect left(4 + (i % 10) * 42, 4 + (i / 10) * 42, 34, 34);
            const QRect right = left.translated(440, 0);
            int worst = 0, ink = 0;
            for (int y = 0; y < left.height(); ++y)
                for (int x = 0; x < left.width(); ++x) {
                    const QRgb a = image.pixel(left.topLeft() + QPoint(x, y));
                    const QRgb b = image.pixel(right.topLeft() + QPoint(x, y));
                    worst = qMax(worst, qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b)))));
                    if (qRed(a) < 200) ++ink;
                }
            QVERIFY2(ink > 10, qPrintable(QStringLiteral("glyph %1 draws nothing").arg(i)));
            QVERIFY2(worst <= 16, qPrintable(QStringLiteral("glyph %1 differs by %2").arg(i).arg(worst)));
        }
    }

    void glyphsComeBackDrawnAfresh_data() { addVisitRows(); }

    void glyphsComeBackDrawnAfresh() {
        QFETCH(QString, how);
        ProviderScope scope;
        visitRounds(how, 40);
    }

    // A glyph of a set is one item drawn `size` wide, centred in its box:
    // it draws pixel for pixel as a glyph of that size centred in the box
    // by anchors, for boxes and sizes odd and even, and for a box narrower
    // than the glyph.
    void glyphSetDrawsAsACentredGlyph_data() {
        QTest::addColumn<QString>("set");
        QTest::addColumn<double>("box");
        QTest::addColumn<double>("size");
        QTest::newRow("player in its button") << "PlayerIcon { name: \"queue\"" << 38.0 << 20.0;
        QTest::newRow("odd box") << "PlayerIcon { name: \"close\"" << 21.0 << 20.0;
        QTest::newRow("odd size") << "PlayerIcon { name: \"removeCircle\"" << 40.0 << 19.0;
        QTest::newRow("fractional box") << "LyricsIcon { name: \"tune\"" << 35.5 << 22.0;
        QTest::newRow("narrow box") << "LibraryGlyph { name: \"heart\"" << 12.0 << 20.0;
        QTest::newRow("heart") << "FavoriteHeart { favorite: true" << 38.0 << 22.0;
        QTest::newRow("heart outline") << "FavoriteHeart { favorite: false" << 29.0 << 20.0;
    }
    void glyphSetDrawsAsACentredGlyph() {
        QFETCH(QString, set);
        QFETCH(double, box);
        QFETCH(double, size);
        ProviderScope scope;
        // Left: the set in a box of its own; right: a glyph of the set's
        // size, path and look centred in the same box by anchors.
        const QString qml = QStringLiteral(R"(import QtQuick
import Moravine
Rectangle {
    width: 120; height: 60; color: "white"
    %1; id: set; x: 10.25; y: 8; width: %2; height: %2; size: %3; color: "black" }
    Item {
        x: 70.25; y: 8; width: %2; height: %2
        PathGlyph {
            anchors.centerIn: parent; width: %3; height: %3
            path: set.path; color: set.color; filled: set.filled; stroked: set.stroked
            strokeWidth: set.strokeWidth
        }
    }
})")
                                .arg(set)
                                .arg(box)
                                .arg(size);
        QmlWindow w(qml.toUtf8());
        QVERIFY(w.ready());
        const QImage image = render(w);
        int differing = 0, ink = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                const QRgb a = image.pixel(x, y), b = image.pixel(x + 60, y);
                if (a != b) ++differing;
                if (qRed(a) < 128) ++ink;
            }
        QVERIFY2(ink > 10, "the set draws nothing");
        QCOMPARE(differing, 0);
    }

    void arcFollowsItsAngles() {
        ProviderScope scope;
        checkArcAngles();
    }
};

MORAVINE_TEST_MAIN(PathGlyphTest)
#include "tst_path_glyph.moc"
