// Glass surfaces: the inherited glass switch, optics and card styles, the
// shader's uniforms, and how cards and capsules look with glass on, off and
// in the blur fallback of a renderer without shaders (the offscreen
// platform's software renderer).

#include "core/widgets/liquid_glass_optics.h"
#include "core/widgets/liquid_glass_shader.h"
#include "core/widgets/player_card_style.h"
#include "core/widgets/rounded_path.h"
#include "support/await_task.h"
#include "support/glass_scene.h"
#include "support/test_env.h"

#include <QQmlProperty>
#include <QVector3D>
#include <QVector4D>

using namespace moravine;
using namespace moravine::test;

namespace {

// Colour comparisons in these tests are exact and QColor keeps more than 8 bits a channel, so the
// expected colours are built from the same kind of fractions as the styles use.
QColor white(qreal a) { return QColor::fromRgbF(1, 1, 1, float(a)); }
QColor black(qreal a) { return QColor::fromRgbF(0, 0, 0, float(a)); }

// The imports are put in front here, so the body must start with the root item and bring no
// imports of its own.
QByteArray sceneWithItems(const char *body) {
    return QByteArray("import QtQuick\nimport Moravine\n") + body;
}

}  // namespace

// Each test builds its own window and shares no state with the others. Scenes set the glass switch
// through the attached LiquidGlassScope, and the tests then change it from C++ and look at the
// item a card currently shows as its form. With the software renderer shaderActive stays false, so
// the pictures taken here show the plain card or the blur fallback, not the shader.
class LiquidGlassTest : public QObject {
    Q_OBJECT
private slots:
    // ---- the glass switch ------------------------------------------------

    void scopeIsInheritedAndFollowsChanges() {
        // Three readers cover the cases: middle sits under a scope that is on, deep sits below a
        // second scope that turns it off again, and outside has no scope above it.
        QmlWindow w(sceneWithItems(R"(
Item {
    width: 100; height: 100
    Item {
        objectName: "scope"
        LiquidGlassScope.enabled: true
        Item {
            objectName: "middle"
            property bool seen: LiquidGlassScope.enabled
            Item {
                objectName: "inner"
                LiquidGlassScope.enabled: false
                Item { objectName: "deep"; property bool seen: LiquidGlassScope.enabled }
            }
        }
    }
    Item { objectName: "outside"; property bool seen: LiquidGlassScope.enabled; property bool inScope: LiquidGlassScope.present }
}
)"));
        QVERIFY(w.ready());
        auto *middle = w.find("middle");
        auto *deep = w.find("deep");
        auto *outside = w.find("outside");
        QCOMPARE(middle->property("seen").toBool(), true);
        QCOMPARE(deep->property("seen").toBool(), false);  // the nearest scope wins
        QCOMPARE(outside->property("seen").toBool(), false);  // no scope above: off
        QCOMPARE(outside->property("inScope").toBool(), false);
        // The static lookup from C++ must agree with what the attached property gives in QML.
        QCOMPARE(LiquidGlassScope::of(middle), true);
        QCOMPARE(LiquidGlassScope::of(outside), false);

        // Turning the scope off reaches the readers below it, and only them.
        auto *scope = w.scopeOf(w.find("scope"));
        // The spy listens on the scope object of deep itself. The explicit false on inner shields
        // it, so switching the outer scope must not even send a signal there.
        QSignalSpy deepSpy(w.scopeOf(deep), &LiquidGlassScope::enabledChanged);
        scope->setEnabled(false);
        QCOMPARE(middle->property("seen").toBool(), false);
        QCOMPARE(deepSpy.count(), 0);

        // An item moved under a scope takes its flag.
        scope->setEnabled(true);
        // Only the visual parent changes, so the lookup has to follow the item tree and notice the
        // new parent without any reload.
        outside->setParentItem(w.find("scope"));
        QCOMPARE(outside->property("seen").toBool(), true);
        QCOMPARE(outside->property("inScope").toBool(), true);
        // ... and an item whose ancestor moves out of the scope loses it.
        w.find("middle")->setParentItem(w.root.get());
        QCOMPARE(middle->property("seen").toBool(), false);
        // The scope on inner moves along with its subtree, so deep keeps its own false wherever
        // middle goes.
        QCOMPARE(deep->property("seen").toBool(), false);
    }

    // ---- values ----------------------------------------------------------

    void opticsByThemeAndDensity_data() {
        // Density alone decides blur, bevel and lens; the theme alone decides tint colour,
        // vibrancy, contrast and brightness. The tint strength depends on both, so it has a
        // different value in each of the four rows.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("dense");
        QTest::addColumn<qreal>("tint");
        QTest::addColumn<QColor>("tintColor");
        QTest::addColumn<qreal>("blurSigma");
        QTest::addColumn<qreal>("bevel");
        QTest::addColumn<qreal>("lens");
        QTest::addColumn<qreal>("vibrancy");
        QTest::addColumn<qreal>("contrast");
        QTest::addColumn<qreal>("brightness");
        // The number is read as alpha, red, green, blue, so this colour is opaque. The uniform
        // test below checks its red and blue bytes again.
        const QColor blueGrey = QColor::fromRgba(0xFF8FA8C8);
        QTest::newRow("regular light") << false << false << 0.16 << QColor(Qt::white) << 11.0 << 14.0 << 16.0 << 1.1 << 1.06 << 0.045;
        QTest::newRow("regular dark") << true << false << 0.055 << blueGrey << 11.0 << 14.0 << 16.0 << 1.18 << 1.02 << 0.012;
        QTest::newRow("dense light") << false << true << 0.26 << QColor(Qt::white) << 14.0 << 18.0 << 20.0 << 1.1 << 1.06 << 0.045;
        QTest::newRow("dense dark") << true << true << 0.1 << blueGrey << 14.0 << 18.0 << 20.0 << 1.18 << 1.02 << 0.012;
    }
    void opticsByThemeAndDensity() {
        QFETCH(bool, dark);
        QFETCH(bool, dense);
        const auto o = LiquidGlassOptics::resolve(dark, dense);
        // QTEST compares with the column of the given name in the current row. Numbers are
        // compared with a small tolerance, colours exactly.
        QTEST(o.tint, "tint");
        QTEST(o.tintColor, "tintColor");
        QTEST(o.blurSigma, "blurSigma");
        QTEST(o.bevel, "bevel");
        QTEST(o.lens, "lens");
        QTEST(o.vibrancy, "vibrancy");
        QTEST(o.contrast, "contrast");
        QTEST(o.brightness, "brightness");
    }

    void cardStyles_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("dense");
        QTest::addColumn<bool>("glass");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<QList<QColor>>("gradient");
        // The rows take light with normal density and dark with high density, each with and
        // without glass. Dark and dense change together here, so these rows cannot show which of
        // them sets the radius; the plain card test further down does, with a light dense card.
        QTest::newRow("plain light") << false << false << false << white(0.62) << black(0.05) << 28.0 << QList<QColor>{};
        QTest::newRow("plain dark dense") << true << true << false << white(0.07) << white(0.1) << 24.0 << QList<QColor>{};
        QTest::newRow("glass light") << false << false << true << white(0.1) << black(0.06) << 28.0
                                     << QList<QColor>{white(0.16), white(0.04), black(0.022)};
        // Glass adds a gradient of three colours that runs from a stronger white through a fainter
        // one to a slight black; plain styles have an empty list.
        QTest::newRow("glass dark dense") << true << true << true << white(0.07) << white(0.22) << 24.0
                                          << QList<QColor>{white(0.075), white(0.015), black(0.1)};
    }
    void cardStyles() {
        QFETCH(bool, dark);
        QFETCH(bool, dense);
        QFETCH(bool, glass);
        const auto s = PlayerCardStyle::resolve(dark, dense, glass);
        QTEST(s.backgroundColor, "background");
        QTEST(s.borderColor, "border");
        QTEST(s.cornerRadius, "radius");
        QTEST(s.gradientColors, "gradient");
    }

    void decorations() {
        // The glass argument is left at its default here, and the style itself is the light one.
        const auto style = PlayerCardStyle::resolve(false, false);
        // The first argument picks the shadow's strength, 0.32 against 0.12, and the second says
        // whether there is a shadow at all. Both are independent of the theme the style was
        // resolved for.
        const BoxDecoration withShadow = style.decoration(true, true);
        QCOMPARE(withShadow.borderWidth, 0.8);
        QVERIFY(withShadow.hasShadow);
        QCOMPARE(withShadow.shadowColor, black(0.32));
        QCOMPARE(withShadow.shadowOffsetY, 4.0);
        QCOMPARE(withShadow.shadowBlur, 8.0);
        QCOMPARE(style.decoration(false, true).shadowColor, black(0.12));
        QVERIFY(!style.decoration(false, false).hasShadow);

        // Only the two left corners are rounded, with the 28 of the normal density style; the
        // right ones stay square.
        const BoxDecoration leading = style.leadingCorners();
        QCOMPARE(leading.topLeftRadius, 28.0);
        QCOMPARE(leading.bottomLeftRadius, 28.0);
        QCOMPARE(leading.topRightRadius, 0.0);
        QCOMPARE(leading.bottomRightRadius, 0.0);

        // The fill is fully transparent and there is no border, so nothing but the shadow is
        // painted. That lets it lie under a surface that draws its own body.
        const BoxDecoration shadowOnly = liquidGlassShadowDecoration(false, 22);
        QCOMPARE(shadowOnly.topRightRadius, 22.0);
        QCOMPARE(shadowOnly.color.alpha(), 0);
        QCOMPARE(shadowOnly.borderWidth, 0.0);
        QVERIFY(shadowOnly.hasShadow);

        // The first argument switches the decoration. When it is false the result equals a default
        // BoxDecoration whatever the second one says about the theme, so the card adds no look of
        // its own.
        QCOMPARE(liquidGlassCardDecoration(false, true), BoxDecoration{});
        const BoxDecoration glassCard = liquidGlassCardDecoration(true, true);
        // This decoration has its own radius of 16, not the 28 or 24 of the card styles.
        QCOMPARE(glassCard.topLeftRadius, 16.0);
        QCOMPARE(glassCard.borderColor, white(0.22));
        QCOMPARE(glassCard.shadowColor, black(0.32));
        QCOMPARE(glassCard.gradientColors.size(), 3);
    }

    // Boxes of one look share one shadow image; a box that differs in any
    // way gets its own, drawn for it.
    void shadowsAreSharedOnlyByTheSameLook_data() {
        // Each row changes one value of the base look, which is 120 by 80 with corners of 12, a
        // blur of 8, black at 0.32, a margin of 16 and a ratio of 1. If the cache left that value
        // out of its lookup, the row would get the base image back and fail.
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<qreal>("corner");
        QTest::addColumn<qreal>("blur");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("margin");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("size") << QSizeF(121, 80) << 12.0 << 8.0 << black(0.32) << 16 << 1.0;
        QTest::newRow("corner") << QSizeF(120, 80) << 20.0 << 8.0 << black(0.32) << 16 << 1.0;
        QTest::newRow("blur") << QSizeF(120, 80) << 12.0 << 4.0 << black(0.32) << 16 << 1.0;
        // Alpha 82 is 0.32 of 255 rounded, so this row differs from the base in hue and not in
        // strength.
        QTest::newRow("colour") << QSizeF(120, 80) << 12.0 << 8.0 << QColor(200, 0, 0, 82) << 16 << 1.0;
        QTest::newRow("alpha") << QSizeF(120, 80) << 12.0 << 8.0 << black(0.12) << 16 << 1.0;
        QTest::newRow("margin") << QSizeF(120, 80) << 12.0 << 8.0 << black(0.32) << 20 << 1.0;
        QTest::newRow("ratio") << QSizeF(120, 80) << 12.0 << 8.0 << black(0.32) << 16 << 2.0;
    }

    void shadowsAreSharedOnlyByTheSameLook() {
        QFETCH(QSizeF, size);
        QFETCH(qreal, corner);
        QFETCH(qreal, blur);
        QFETCH(QColor, color);
        QFETCH(int, margin);
        QFETCH(qreal, ratio);
        const CornerRadii base{12, 12, 12, 12};
        const QImage first = softShadowImage(QSizeF(120, 80), base, 8, black(0.32), 16, 1);
        const QImage again = softShadowImage(QSizeF(120, 80), base, 8, black(0.32), 16, 1);
        // Equal cache keys mean the two images share the same pixel data. Comparing pixels would
        // not do, because an image drawn a second time would pass as well.
        QCOMPARE(again.cacheKey(), first.cacheKey());

        const QImage other = softShadowImage(size, CornerRadii{corner, corner, corner, corner}, blur, color, margin, ratio);
        QVERIFY(other.cacheKey() != first.cacheKey());
        QCOMPARE(other.devicePixelRatio(), ratio);
        // The margin is added on both sides before scaling: the ratio row gives (120 + 32) * 2 =
        // 304 by (80 + 32) * 2 = 224 pixels. Rounding up keeps a fractional size from losing its
        // last column or row.
        QCOMPARE(other.size(), QSize(qCeil((size.width() + 2 * margin) * ratio), qCeil((size.height() + 2 * margin) * ratio)));
        QVERIFY(other != first);
        // The shadow's densest pixel, under the box's middle, is the colour given.
        const QColor middle = other.pixelColor(other.width() / 2, other.height() / 2);
        // The middle is 40 units from the nearest edge while the blur is at most 8, so the blur
        // does not thin the shadow there. The small tolerances allow for rounding.
        QVERIFY2(qAbs(middle.alpha() - color.alpha()) <= 1, qPrintable(QString::number(middle.alpha())));
        QVERIFY2(qAbs(middle.red() - color.red()) <= 2, qPrintable(QString::number(middle.red())));
    }

    void shaderRadius_data() {
        QTest::addColumn<QList<qreal>>("corners");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("equal corners") << QList<qreal>{20, 20, 20, 20} << QSizeF(200, 100) << 20.0;
        // Half of the shorter side, 100, is 50, so a radius of 80 is cut to 50.
        QTest::newRow("bounded to half the shorter side") << QList<qreal>{80, 80, 80, 80} << QSizeF(200, 100) << 50.0;
        QTest::newRow("negative becomes 0") << QList<qreal>{-4, -4, -4, -4} << QSizeF(200, 100) << 0.0;
        // With a width of 0 the same bound would press every radius to 0, so an empty size must
        // skip the bound and leave the 80 as it is.
        QTest::newRow("no size keeps the radius") << QList<qreal>{80, 80, 80, 80} << QSizeF(0, 100) << 80.0;
        // There is a single radius uniform, so four different corners cannot be expressed, and 0
        // is the agreed answer for them.
        QTest::newRow("unequal corners give 0") << QList<qreal>{28, 0, 0, 28} << QSizeF(200, 100) << 0.0;
    }
    void shaderRadius() {
        QFETCH(QList<qreal>, corners);
        QFETCH(QSizeF, size);
        QTEST(liquidGlassUniformRadius(corners[0], corners[1], corners[2], corners[3], size), "expected");
    }

    // ---- uniforms --------------------------------------------------------

    void uniformsFollowOpticsSizeAndRatio() {
        // u_radius and u_dispersion start at 99 and 5 because their expected value is 0. Left at
        // their default of 0 they would pass even if the call never wrote them. The second item
        // lacks most of the uniforms on purpose.
        QmlWindow w(sceneWithItems(R"(
Item {
    width: 10; height: 10
    Item {
        objectName: "shader"
        property vector4d u_rect; property real u_radius: 99; property real u_bevel; property real u_lens
        property real u_lens_power; property real u_dispersion: 5; property real u_blur; property real u_vibrancy
        property real u_contrast; property real u_brightness; property real u_tint; property vector3d u_tint_color
        property vector2d u_light
    }
    Item { objectName: "lacking"; property vector4d u_rect; property real u_radius }
}
)"));
        QVERIFY(w.root);
        QObject *shader = w.find<QObject>("shader");
        const auto optics = LiquidGlassOptics::resolve(true, true);
        QVERIFY(configureLiquidGlassShader(shader, optics, QSizeF(300, 120), 2));
        // The rectangle is in device pixels: 300 by 120 at a ratio of 2 becomes 600 by 240.
        QCOMPARE(shader->property("u_rect").value<QVector4D>(), QVector4D(0, 0, 600, 240));
        // The call is given no corners and writes 0 over the 99, so a caller that wants rounded
        // corners has to set the radius after configuring, or it is lost.
        QCOMPARE(shader->property("u_radius").toReal(), 0.0);
        // Bevel and lens are lengths and grow with the ratio: 18 * 2 = 36 and 20 * 2 = 40.
        QCOMPARE(shader->property("u_bevel").toReal(), 36.0);
        QCOMPARE(shader->property("u_lens").toReal(), 40.0);
        QCOMPARE(shader->property("u_lens_power").toReal(), 2.2);
        QCOMPARE(shader->property("u_dispersion").toReal(), 0.0);
        // The blur does not scale the way the bevel does: a sigma of 14 at a ratio of 2 arrives as
        // 1.4, not as 28.
        QCOMPARE(shader->property("u_blur").toReal(), 1.4);
        QCOMPARE(shader->property("u_vibrancy").toReal(), 1.18);
        QCOMPARE(shader->property("u_contrast").toReal(), 1.02);
        QCOMPARE(shader->property("u_brightness").toReal(), 0.012);
        QCOMPARE(shader->property("u_tint").toReal(), 0.1);
        const auto tint = shader->property("u_tint_color").value<QVector3D>();
        // Colour bytes are handed over as fractions, for example 0x8F = 143, and 143 / 255 is
        // about 0.561. The tolerance is there because QVector3D holds floats.
        QVERIFY(qAbs(tint.x() - 0x8F / 255.0) < 1e-4 && qAbs(tint.z() - 0xC8 / 255.0) < 1e-4);
        // A vector of length 1 towards the upper left, as y grows downwards. The bevel band test
        // below expects its light on the same sides.
        QCOMPARE(shader->property("u_light").value<QVector2D>(), QVector2D(-0.70710678f, -0.70710678f));

        // A ratio that is not positive counts as 1.
        QVERIFY(configureLiquidGlassShader(shader, optics, QSizeF(300, 120), 0));
        QCOMPARE(shader->property("u_rect").value<QVector4D>(), QVector4D(0, 0, 300, 120));

        // A program without every uniform cannot be configured.
        QVERIFY(!configureLiquidGlassShader(w.find<QObject>("lacking"), optics, QSizeF(300, 120), 1));
    }

    // ---- the shader on a renderer without shaders ------------------------

    void softwareRendererLoadsNothing() {
        QQuickWindow window;  // the offscreen platform renders in software
        QVERIFY(!LiquidGlassShader::rendererSupportsShaderFilters());
        // Waiting for the task makes the checks below see a finished attempt. Without it isLoaded
        // could be false just because loading had not ended yet.
        awaitTask(LiquidGlassShader::preload());
        QVERIFY(!LiquidGlassShader::isLoaded());
        QVERIFY(!LiquidGlassShader::isSupported());
        // Without support create() hands back something empty and does not fail, so callers have
        // to test for isEmpty before using it.
        QVERIFY(LiquidGlassShader::create().isEmpty());
        QCOMPARE(LiquidGlassShader::describeSupport(), QStringLiteral("isShaderFilterSupported=false loaded=false"));
    }

    // ---- surfaces --------------------------------------------------------

    void cardScreenshots() {
        QmlWindow w(glassSceneQml());
        QVERIFY(w.ready());
        auto *card = w.find("card");
        QVERIFY(card);
        auto *scope = w.scopeOf(w.root.get());
        const QRect area(60, 60, 360, 200);

        // No scope value set: the plain card.
        const QImage noScope = w.grab();
        // A scope whose value was never set must choose the same form as one that is switched off
        // explicitly, which is why both states are grabbed and compared.
        QCOMPARE(card->property("form").value<QQuickItem *>()->objectName(), QStringLiteral("liquid-glass-card-fallback"));

        scope->setEnabled(false);
        const QImage off = w.grab();
        QCOMPARE(card->property("form").value<QQuickItem *>()->objectName(), QStringLiteral("liquid-glass-card-fallback"));
        QVERIFY(off.save(artifactsDir() + "/liquid_glass_card_off.png"));

        scope->setEnabled(true);
        const QImage on = w.grab();
        // The form is read from the card again because switching glass on replaces the item; a
        // pointer kept from before would refer to the plain form.
        auto *form = card->property("form").value<QQuickItem *>();
        QCOMPARE(form->objectName(), QStringLiteral("liquid-glass-card"));
        // No shaders here: the soft blur and the tint box stand in.
        QCOMPARE(form->property("shaderActive").toBool(), false);
        auto *tint = form->findChild<QQuickItem *>(QStringLiteral("liquid-glass-tint"));
        QVERIFY(tint && tint->isVisible());
        // In the fallback the light tint of 0.16 is used at 0.7 of its strength, so the expected
        // alpha is 0.112. The tolerance covers the rounding of a stored colour channel.
        QVERIFY(qAbs(tint->property("color").value<QColor>().alphaF() - 0.16 * 0.7) < 1e-3);
        QVERIFY(on.save(artifactsDir() + "/liquid_glass_card_fallback.png"));

        scope->setDark(true);
        const QImage onDark = w.grab();
        QVERIFY(onDark.save(artifactsDir() + "/liquid_glass_card_fallback_dark.png"));

        // Not blank: the backdrop, blurred or not, and the text show.
        QVERIFY2(distinctColours(off, area) > 50, "glass off is blank");
        QVERIFY2(distinctColours(on, area) > 50, "glass fallback is blank");
        // Never set and switched off must look the same, not only carry the same object name.
        QVERIFY(meanDifference(noScope, off, area) < 0.5);
        // The fallback blurs the wallpaper: its circles lose their sharp
        // edges, so the fallback differs clearly from the plain card.
        QVERIFY2(meanDifference(off, on, area) > 3, "glass on looks like glass off");
        // The light tint brightens, the dark one less so.
        QVERIFY(meanLightness(on, area) > meanLightness(onDark, area));

        // Turning glass off again brings the plain card back at once.
        scope->setDark(false);
        // Both switches have to return to the values they had when the first picture was taken.
        // With dark left on, the plain card would be compared with one of the other theme.
        scope->setEnabled(false);
        QVERIFY(meanDifference(off, w.grab(), area) < 0.5);
    }

    // Without the shader the glass still shows its edge: a lit band as wide
    // as the bevel just inside the rim, brightest towards the upper left,
    // over a flat page that gives the blur nothing to show.
    void edgeWithoutShaderShowsTheBevelBand_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void edgeWithoutShaderShowsTheBevelBand() {
        QFETCH(bool, dark);
        // The page is one flat middle grey, so any difference in lightness inside the card comes
        // from the glass itself, and there is room above the grey for a brighter band. The shadow
        // is turned off so that it cannot darken the strips next to the rim. The card covers x 60
        // to 420 and y 60 to 260, which the sample rectangles below rely on.
        QmlWindow w(QByteArray(R"(
import QtQuick
import Moravine
Rectangle {
    width: 480
    height: 320
    color: Qt.rgba(0.35, 0.35, 0.4, 1)
    LiquidGlassCard {
        objectName: "card"
        x: 60
        y: 60
        width: 360
        height: 200
        withShadow: false
    }
}
)"));
        QVERIFY(w.ready());
        auto *scope = w.scopeOf(w.root.get());
        scope->setDark(dark);
        scope->setEnabled(true);
        const QImage shown = w.grab();
        QVERIFY(shown.save(artifactsDir() + QStringLiteral("/liquid_glass_bevel_band_%1.png")
                                                .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        QCOMPARE(w.find("card")->property("form").value<QQuickItem *>()->property("shaderActive").toBool(), false);
        // This rectangle is centred on (240, 160), the middle of the card, far from every edge, so
        // it gives the lightness of the glass without the band.
        const double centre = meanLightness(shown, QRect(200, 140, 80, 40));
        // Inside the rim line, on the left edge and on the top edge.
        const double leftBand = meanLightness(shown, QRect(63, 120, 4, 80));
        // The strip starts 3 pixels inside the top edge, past the rim line, and is 4 high, so it
        // stays within a bevel of 14. It also keeps 80 pixels away from both side edges, where the
        // rounded corners would disturb the mean. The left strip is laid out in the same way.
        const double topBand = meanLightness(shown, QRect(140, 63, 200, 4));
        // All three values go into the message, so a failing run shows how far apart they were.
        const QString seen = QStringLiteral("centre %1, left %2, top %3").arg(centre).arg(leftBand).arg(topBand);
        // The margin of 0.02 is about 5 steps of 255, enough that rounding alone cannot pass for a
        // band.
        QVERIFY2(leftBand > centre + 0.02, qPrintable(seen));
        QVERIFY2(topBand > centre + 0.02, qPrintable(seen));
        // The band fades out well before the middle.
        QVERIFY2(meanLightness(shown, QRect(90, 120, 4, 80)) < leftBand, qPrintable(seen));
    }

    void plainCardUsesStyleRadiusAndKeepsPadding() {
        // There is no scope in this scene, so the card takes its plain form. That form must ignore
        // the borderRadius of 8, which matters only for glass, but still apply the padding.
        QmlWindow w(sceneWithItems(R"(
Item {
    width: 300; height: 200
    LiquidGlassCard {
        objectName: "card"
        borderRadius: 8
        dense: true
        padding: 20
        Rectangle { objectName: "child"; width: 100; height: 40 }
    }
}
)"));
        QVERIFY(w.ready());
        auto *card = w.find("card");
        // The card sizes itself from its child plus the padding on both sides: 100 + 2 * 20 = 140
        // wide and 40 + 2 * 20 = 80 high.
        QCOMPARE(card->width(), 140.0);
        QCOMPARE(card->height(), 80.0);
        QCOMPARE(w.find("child")->mapToItem(card, QPointF(0, 0)), QPointF(20, 20));
        auto *form = card->property("form").value<QQuickItem *>();
        QObject *box = nullptr;
        // The box is found by its class name, with the namespace, among the direct children of the
        // form. Renaming the class or nesting the box deeper makes the search come back empty, and
        // the check below then fails.
        for (QQuickItem *child : form->childItems())
            if (child->inherits("moravine::BoxDecorationItem")) box = child;
        QVERIFY(box);
        // The theme is light and the card dense, so the 24 comes from the density and not from the
        // dark theme.
        QCOMPARE(box->property("decoration").value<BoxDecoration>().topLeftRadius, 24.0);
    }

    // The two capsules differ in whether a height is given, which decides both the height and the
    // corner radius. The second half switches glass off in the same scene, so the layout has to
    // follow the change while the items live.
    void capsuleForms() {
        QmlWindow w(sceneWithItems(R"(
Item {
    width: 400; height: 200
    LiquidGlassScope.enabled: true
    Column {
        LiquidGlassCapsule { objectName: "free"; padding: 10; Rectangle { width: 120; height: 30 } }
        LiquidGlassCapsule { objectName: "fixed"; capsuleHeight: 48; padding: 10; Rectangle { width: 120; height: 20 } }
    }
}
)"));
        QVERIFY(w.ready());
        auto *free = w.find("free");
        auto *fixed = w.find("fixed");
        // Without a fixed height the radius is the standard 28, although the capsule is only 30 +
        // 2 * 10 = 50 high and half of that would be 25.
        QCOMPARE(free->property("cornerRadius").toReal(), 28.0);
        QCOMPARE(free->height(), 50.0);
        // With a fixed height the radius is half of it, 48 / 2 = 24, which gives fully round ends.
        QCOMPARE(fixed->property("cornerRadius").toReal(), 24.0);
        // The given height wins over the content, which would need only 20 + 2 * 10 = 40.
        QCOMPARE(fixed->height(), 48.0);
        QCOMPARE(fixed->width(), 140.0);
        QCOMPARE(fixed->property("form").value<QQuickItem *>()->objectName(), QStringLiteral("liquid-glass-capsule"));

        // Glass off: no padding and no fixed height.
        w.scopeOf(w.root.get())->setEnabled(false);
        // The plain form takes exactly the size of its child, 120 by 20, so a layout around a
        // capsule shifts when glass is switched.
        QCOMPARE(fixed->height(), 20.0);
        QCOMPARE(fixed->width(), 120.0);
        QCOMPARE(fixed->property("form").value<QQuickItem *>()->objectName(),
                 QStringLiteral("liquid-glass-capsule-plain"));
    }

    void backdropThatContainsTheSurfaceIsNotCaptured() {
        // The backdrop named here is the page that holds the round itself. Capturing it would draw
        // the round into its own background again and again, so the surface must do without the
        // capture and still paint its rim.
        QmlWindow w(sceneWithItems(R"(
Rectangle {
    id: page
    width: 200; height: 120
    color: "steelblue"
    LiquidGlassScope.enabled: true
    LiquidGlassScope.backdrop: page
    LiquidGlassRound { objectName: "round"; x: 20; y: 20; diameter: 60 }
}
)"));
        QVERIFY(w.ready());
        const QImage image = w.grab();
        // With no name given, findChild returns the first item found below the round. This only
        // proves that the round has built its content; the colour count below shows that something
        // of it is visible.
        auto *filter = w.find("round")->findChild<QQuickItem *>();
        QVERIFY(filter);
        QVERIFY(!image.isNull());
        // The round still shows its rim over the page.
        QVERIFY(distinctColours(image, QRect(20, 20, 60, 60)) > 2);
    }
};

// The class is declared in this source file and not in a header, so the .moc file with its
// generated meta-object code has to be included after it, below.
MORAVINE_TEST_MAIN(LiquidGlassTest)
#include "tst_liquid_glass.moc"
