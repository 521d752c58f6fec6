// Stock controls inside the app's views follow the theme: a menu, a text
// field and a dialog opened in the dark theme are drawn dark with light text,
// in the light theme light, and a change of theme repaints them.

#include "core/providers/provider_container.h"
#include "core/theme/theme.h"
#include "core/theme/theme_palette.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/preferences/data/player_preferences_repository.h"
#include "main/app_bindings.h"
#include "support/fixed_preferences.h"
#include "support/test_env.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace moravine;
using namespace moravine::test;

namespace {

// The scene's coordinates are repeated as numbers in the test's sample points, so a control moved
// or resized here needs its point moved too. ThemePalette takes its window from
// root.Window.window, which is null until the test parents the root into the window; the binding
// then updates by itself.
const char *kScene = R"(
import QtQuick
import QtQuick.Controls
import Moravine
Item {
    id: root
    width: 480; height: 360
    property alias menu: menu
    property alias dialog: dialog
    property var theme: Theme
    function openAll() { menu.popup(20, 20); dialog.open() }
    ThemePalette { window: root.Window.window; theme: Theme }
    TextField { objectName: "field"; x: 260; y: 20; width: 200; text: "Song" }
    Menu {
        id: menu
        MenuItem { text: "Delete" }
        MenuItem { text: "Cancel" }
    }
    Dialog {
        id: dialog
        x: 40; y: 200; width: 400; height: 140
        title: "Delete?"
        standardButtons: Dialog.Ok | Dialog.Cancel
    }
}
)";

// The point is rounded and used directly as an image pixel, so scene coordinates fit only while
// one scene unit is one pixel of the grab. The result is HSL lightness from 0 (black) to 1
// (white).
double lightnessAt(const QImage &image, QPointF point) {
    return QColor(image.pixel(point.toPoint())).lightnessF();
}

}  // namespace

class ThemePaletteTest : public QObject {
    Q_OBJECT
private slots:
    void popupsFollowTheTheme_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << int(ThemeMode::dark) << true;
        QTest::newRow("light") << int(ThemeMode::light) << false;
    }

    void popupsFollowTheTheme() {
        QFETCH(int, mode);
        QFETCH(bool, dark);
        ProviderScope scope;
        bindFeatureWiring(scope.container());
        // The mode travels as an int because the data column is one, and is turned back into the
        // enum here, before the engine builds the scene that reads the theme.
        holdPreferences(scope.container(), ThemeMode(mode));

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQuickWindow window;
        window.resize(480, 360);
        window.setColor(dark ? Qt::black : Qt::white);
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/test/PaletteScene.qml")));
        // Declared after the engine and the window, so the scene is destroyed before either of
        // them.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *root = qobject_cast<QQuickItem *>(object.get());
        // This sets the visual parent only; the unique_ptr still owns the root.
        root->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *theme = qobject_cast<Theme *>(root->property("theme").value<QObject *>());
        QVERIFY(theme);
        // Loading and the colour animation need the event loop. Checking at once could read a mode
        // not yet loaded or a colour halfway between themes.
        QTRY_VERIFY(theme->preferencesLoaded() && !theme->animating());
        QCOMPARE(theme->dark(), dark);

        QObject *menu = root->property("menu").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(root, "openAll"));
        // Gives the popups' opening transitions time to end, as a half-faded popup would mix with
        // the page behind it.
        QTest::qWait(400);
        const QImage shot = window.grabWindow();
        QVERIFY(shot.save(artifactsDir() + QStringLiteral("/theme_palette_popups_") + QTest::currentDataTag() + ".png"));

        // Inside the menu, right of its texts; inside the field, right of
        // its text; inside the dialog's body.
        const QPointF menuPoint(20 + menu->property("width").toReal() - 12, 20 + 14);
        // The field spans x 260 to 460 from y 20, so (450, 30) lies 10 short of its right edge,
        // far from the short text at its left.
        const QPointF fieldPoint(260 + 190, 20 + 10);
        // The dialog spans x 40 to 440 and y 200 to 340, so (420, 270) is halfway down and 20
        // inside the right edge.
        const QPointF dialogPoint(40 + 380, 200 + 70);
        for (const QPointF &point : {menuPoint, fieldPoint, dialogPoint}) {
            // The limits 0.35 and 0.7 leave a gap, so a middle grey fails in both themes.
            const double lightness = lightnessAt(shot, point);
            if (dark)
                QVERIFY2(lightness < 0.35, qPrintable(QStringLiteral("%1,%2: %3").arg(point.x()).arg(point.y()).arg(lightness)));
            else
                QVERIFY2(lightness > 0.7, qPrintable(QStringLiteral("%1,%2: %3").arg(point.x()).arg(point.y()).arg(lightness)));
        }
        // The window's palette is the theme's own.
        for (const auto &[role, color] : themePaletteRoles(theme->target())) {
            // The palette is read as an object whose property names are the roles. Colours are
            // compared as rgba values because QColor's own equality also looks at how a colour is
            // stored.
            QObject *palette = window.property("palette").value<QObject *>();
            QCOMPARE(palette->property(role).value<QColor>().rgba(), color.rgba());
        }
    }
};

MORAVINE_TEST_MAIN(ThemePaletteTest)
#include "tst_theme_palette.moc"
