// Glass surfaces on a renderer with shaders: an X display (Xvfb, which the
// test script provides) where Qt Quick draws with OpenGL. Skipped when
// there is no display.

#include "core/widgets/liquid_glass_shader.h"
#include "support/await_task.h"
#include "support/glass_scene.h"
#include "support/test_env.h"

#include <QDataStream>
#include <QThreadPool>
#include <QTemporaryDir>

using namespace moravine;
using namespace moravine::test;

namespace {

QQuickItem *cardForm(QmlWindow &w) { return w.find("card")->property("form").value<QQuickItem *>(); }

bool waitForShader(QQuickItem *form, bool active) {
    return QTest::qWaitFor([&] { return form->property("shaderActive").toBool() == active; }, 3000);
}

const QString realProgram = QStringLiteral(":/moravine/assets/shaders/liquid_glass.frag.qsb");

}  // namespace

class LiquidGlassXcbTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("no X display (DISPLAY is not set): the shader path cannot be drawn here");
    }

    void cleanup() { LiquidGlassShader::setProgramPath(realProgram); }

    void shaderRendersTheGlass() {
        QmlWindow w(glassSceneQml());
        QVERIFY(w.ready());
        awaitTask(LiquidGlassShader::preload());
        QVERIFY(LiquidGlassShader::isLoaded());
        QCOMPARE(LiquidGlassShader::describeSupport(), QStringLiteral("isShaderFilterSupported=true loaded=true"));

        const QRect area(60, 60, 360, 200);
        auto *scope = w.scopeOf(w.root.get());
        scope->setEnabled(false);
        const QImage off = w.grab();

        scope->setEnabled(true);
        QVERIFY(waitForShader(cardForm(w), true));
        const QImage on = w.grab();
        QVERIFY(on.save(artifactsDir() + "/liquid_glass_card_shader.png"));
        QVERIFY2(distinctColours(on, area) > 50, "the shader drew a blank card");
        QVERIFY2(meanDifference(off, on, area) > 3, "glass on looks like glass off");
        // With the shader the shader tints: the tint box stays hidden.
        auto *tint = cardForm(w)->findChild<QQuickItem *>(QStringLiteral("liquid-glass-tint"));
        QVERIFY(tint && !tint->isVisible());

        scope->setDark(true);
        QVERIFY(waitForShader(cardForm(w), true));
        const QImage dark = w.grab();
        QVERIFY(dark.save(artifactsDir() + "/liquid_glass_card_shader_dark.png"));
        QVERIFY(meanLightness(on, area) > meanLightness(dark, area));
    }

    // A glass surface with no backdrop to capture (the shell's rail and
    // bars) keeps its tint box over the page instead of refracting an empty
    // texture: it stays about as light as the page it lies on.
    void surfaceWithoutBackdropShowsItsTintOverThePage_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("page");
        QTest::newRow("light") << false << QStringLiteral("#f3f1f8");
        QTest::newRow("dark") << true << QStringLiteral("#16151c");
    }

    void surfaceWithoutBackdropShowsItsTintOverThePage() {
        QFETCH(bool, dark);
        QFETCH(QString, page);
        awaitTask(LiquidGlassShader::preload());
        QVERIFY(LiquidGlassShader::isLoaded());
        QmlWindow w(QByteArray(R"(
import QtQuick
import Moravine
Rectangle {
    width: 480
    height: 320
    color: ")") + page.toLatin1() + QByteArray(R"("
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
        QVERIFY(shown.save(artifactsDir() + QStringLiteral("/liquid_glass_no_backdrop_%1.png")
                                                .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        const double pageLightness = meanLightness(shown, QRect(4, 4, 40, 40));
        const double cardLightness = meanLightness(shown, QRect(90, 90, 300, 140));
        const QString seen = QStringLiteral("page %1, card %2").arg(pageLightness).arg(cardLightness);
        // The tint is white or pale blue at a low alpha: never darker than
        // the page, and only a little lighter.
        QVERIFY2(cardLightness >= pageLightness - 0.005, qPrintable(seen));
        QVERIFY2(cardLightness - pageLightness < 0.05, qPrintable(seen));
        QCOMPARE(cardForm(w)->property("shaderActive").toBool(), false);
        auto *tint = cardForm(w)->findChild<QQuickItem *>(QStringLiteral("liquid-glass-tint"));
        QVERIFY(tint && tint->isVisible());
    }

    void brokenAssetFallsBackAndIsTriedAgain() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("liquid_glass.frag.qsb"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a shader");
        }
        LiquidGlassShader::setProgramPath(path);
        QmlWindow w(glassSceneQml());
        QVERIFY(w.ready());
        awaitTask(LiquidGlassShader::preload());
        QVERIFY(!LiquidGlassShader::isLoaded());
        QVERIFY(LiquidGlassShader::describeSupport().startsWith(
            QStringLiteral("isShaderFilterSupported=true loaded=false error=")));

        // The card shows the soft blur with the tint box.
        w.scopeOf(w.root.get())->setEnabled(true);
        const QImage fallback = w.grab();
        QVERIFY(fallback.save(artifactsDir() + "/liquid_glass_card_xcb_fallback.png"));
        QCOMPARE(cardForm(w)->property("shaderActive").toBool(), false);
        auto *tint = cardForm(w)->findChild<QQuickItem *>(QStringLiteral("liquid-glass-tint"));
        QVERIFY(tint && tint->isVisible());
        QVERIFY(distinctColours(fallback, QRect(60, 60, 360, 200)) > 50);

        // Once the asset is whole, the next preload loads it and the
        // surfaces switch to the shader.
        QFile::remove(path);
        QVERIFY(QFile::copy(realProgram, path));
        awaitTask(LiquidGlassShader::preload());
        QVERIFY(LiquidGlassShader::isLoaded());
        QCOMPARE(LiquidGlassShader::describeSupport(), QStringLiteral("isShaderFilterSupported=true loaded=true"));
        QVERIFY(waitForShader(cardForm(w), true));
    }

    // A preload() asked for after the asset was fixed joins a load that read
    // the broken file before: it must not answer with that earlier failure.
    void preloadAfterTheAssetChangedIsNotAnsweredByAnEarlierRead() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("liquid_glass.frag.qsb"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a shader");
        }
        LiquidGlassShader::setProgramPath(path);
        auto first = LiquidGlassShader::preload();
        // That read is over; its result waits in the event loop.
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::copy(realProgram, path));
        auto second = LiquidGlassShader::preload();
        awaitTask(std::move(second));
        QVERIFY(LiquidGlassShader::isLoaded());
        awaitTask(std::move(first));
        QVERIFY(LiquidGlassShader::isLoaded());
    }

    void programThatCannotBeBuiltFallsBack() {
        // A package that claims a fragment shader but holds nothing usable.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken.frag.qsb"));
        QByteArray raw;
        {
            QDataStream out(&raw, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_5_10);
            out << qint32(7) << qint32(4) << QByteArray(64, 'x');
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(qCompress(raw));
        file.close();
        LiquidGlassShader::setProgramPath(path);
        awaitTask(LiquidGlassShader::preload());
        QVERIFY(LiquidGlassShader::isLoaded());

        QmlWindow w(glassSceneQml());
        QVERIFY(w.ready());
        w.scopeOf(w.root.get())->setEnabled(true);
        w.grab();
        QVERIFY(QTest::qWaitFor([] { return LiquidGlassShader::describeSupport().contains(QStringLiteral(" error=")); },
                                3000));
        QCOMPARE(cardForm(w)->property("shaderActive").toBool(), false);
    }
};

MORAVINE_TEST_MAIN_XCB(LiquidGlassXcbTest)
#include "tst_liquid_glass_xcb.moc"
