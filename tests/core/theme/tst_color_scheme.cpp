// Schemes generated from the accent seeds are readable, keep the seed's hue
// and differ between light and dark.

#include "core/theme/color_scheme.h"
#include "support/test_env.h"

#include <cmath>

using namespace moravine;

namespace {
// Hues lie on a circle, so the shorter way round counts: 350 and 10 differ by 340 directly, but by
// min(340, 20) = 20 degrees. Both hues must lie within 0 to 360.
double hueDistance(double a, double b) {
    const double d = std::fabs(a - b);
    return std::min(d, 360.0 - d);
}
}  // namespace

class ColorSchemeTest : public QObject {
    Q_OBJECT
private slots:
    void accentSeedsGiveReadableSchemes_data() {
        QTest::addColumn<QColor>("seed");
        QTest::addColumn<bool>("dark");
        const std::pair<const char *, QRgb> seeds[] = {{"violet", 0xFF9A7DFF}, {"amber", 0xFFF59E0B},
                                                       {"azure", 0xFF2E90FA},  {"mint", 0xFF10B981},
                                                       {"sakura", 0xFFF472B6}, {"gold", 0xFFEAB308}};
        // Each seed gives a light and a dark row, so six seeds make twelve runs of the test below.
        for (const auto &[name, rgb] : seeds) {
            QTest::newRow(qPrintable(QStringLiteral("%1 light").arg(name))) << QColor::fromRgba(rgb) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 dark").arg(name))) << QColor::fromRgba(rgb) << true;
        }
    }

    void accentSeedsGiveReadableSchemes() {
        QFETCH(QColor, seed);
        QFETCH(bool, dark);
        const ColorScheme s = ColorScheme::fromSeed(seed, dark);
        QCOMPARE(s.dark, dark);
        QVERIFY2(contrastRatio(s.onSurface, s.surface) >= 7.0, "text on surface");
        QVERIFY2(contrastRatio(s.onPrimary, s.primary) >= 4.5, "text on primary");
        QVERIFY2(contrastRatio(s.onPrimaryContainer, s.primaryContainer) >= 4.5, "text on container");
        QVERIFY2(contrastRatio(s.onError, s.error) >= 3.0, "text on error");
        // The generated primary may differ from the seed in lightness and chroma; only its hue is
        // held, to within 12 degrees.
        QVERIFY2(hueDistance(hueOf(s.primary), hueOf(seed)) < 12.0, "primary keeps the seed's hue");
        const double surfaceLightness = s.surface.lightnessF();
        QVERIFY(dark ? surfaceLightness < 0.3 : surfaceLightness > 0.9);
    }

    // A chroma of 0.2 is requested even at tones 0 and 100, where the result must still be exact
    // black and white, so the chroma has to give way at both ends.
    void tonesSpanBlackToWhiteInsideGamut() {
        QCOMPARE(toneColor(280, 0.2, 0).rgb(), QColor(Qt::black).rgb());
        QCOMPARE(toneColor(280, 0.2, 100).rgb(), QColor(Qt::white).rgb());
        // Lightness rises with tone, whatever the requested chroma.
        double previous = -1;
        for (int t = 0; t <= 100; t += 10) {
            const QColor c = toneColor(140, 0.4, t);
            QVERIFY(c.isValid());
            // The weights are applied to the encoded channels without linearising them, which is
            // enough to compare the order of neighbouring tones.
            const double l = 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
            QVERIFY2(l >= previous, qPrintable(QString::number(t)));
            previous = l;
        }
    }

    void differentSeedsGiveDifferentSchemes() {
        QVERIFY(!(ColorScheme::fromSeed(QColor(0xFF9A7DFF), false) == ColorScheme::fromSeed(QColor(0xFF10B981), false)));
        // Equal input must give equal schemes; otherwise the inequality above would also pass with
        // a comparison that is always false.
        QVERIFY(ColorScheme::fromSeed(QColor(0xFF9A7DFF), true) == ColorScheme::fromSeed(QColor(0xFF9A7DFF), true));
    }
};

MORAVINE_TEST_CORE_MAIN(ColorSchemeTest)
#include "tst_color_scheme.moc"
