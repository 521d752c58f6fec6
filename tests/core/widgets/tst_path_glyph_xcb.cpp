// The glyphs under a GPU scene graph (X11 with OpenGL), where they are drawn
// through textures: glyphs that leave the window and come back while their
// paths and colours change are drawn afresh, in the new colour, and an arc
// follows its angles.

#include "core/providers/provider_container.h"
#include "support/glyph_scenes.h"
#include "support/test_env.h"

#include <QSGRendererInterface>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

class PathGlyphXcbTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("no X display (DISPLAY is not set): the GPU scene graph cannot be drawn here");
        ProviderScope scope;
        QmlWindow w("import QtQuick\nItem { width: 40; height: 40 }");
        QVERIFY(w.ready());
        QVERIFY2(w.window.rendererInterface()->graphicsApi() != QSGRendererInterface::Software,
                 "the window draws with the software scene graph");
    }

    void glyphsComeBackDrawnAfresh_data() { addVisitRows(); }
    void glyphsComeBackDrawnAfresh() {
        QFETCH(QString, how);
        ProviderScope scope;
        visitRounds(how, 12);
    }

    void arcFollowsItsAngles() {
        ProviderScope scope;
        checkArcAngles();
    }
};

MORAVINE_TEST_MAIN_XCB(PathGlyphXcbTest)
#include "tst_path_glyph_xcb.moc"
