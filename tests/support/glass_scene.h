/*
 * Loads a QML scene into a real window, grabs what it draws and reduces the picture to numbers a
 * test can compare. A test builds a QmlWindow, checks ready() before it uses the other methods,
 * then hands images from grab() to the free functions. Those sample every second pixel in both
 * directions, within an area given in image pixels.
 */
#pragma once
// Shared by the glass tests: a window with a colourful backdrop and one
// glass card over it, rendered and grabbed.

#include "core/widgets/liquid_glass_scope.h"

#include <QColor>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

namespace moravine::test {

// The card leaves a margin of 60 on every side of the 480 by 320 root, so one grab shows bare
// backdrop beside glass.
inline const char *glassSceneQml() {
    return R"(
import QtQuick
import Moravine

Item {
    id: root
    width: 480
    height: 320
    LiquidGlassScope.backdrop: wallpaper

    Rectangle {
        id: wallpaper
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "#ff5f6d" }
            GradientStop { position: 0.5; color: "#ffc371" }
            GradientStop { position: 1; color: "#2193b0" }
        }
        Repeater {
            model: 12
            Rectangle {
                x: index * 42
                y: 30 + (index % 4) * 62
                width: 34
                height: 34
                radius: 17
                color: index % 3 === 0 ? "#1b1464" : (index % 3 === 1 ? "#ffffff" : "#009245")
            }
        }
    }

    LiquidGlassCard {
        id: card
        objectName: "card"
        x: 60
        y: 60
        width: 360
        height: 200
        Text {
            text: "Glass card"
            font.pixelSize: 28
            color: "#101018"
        }
    }
}
)";
}

// A shown window holding `qml`'s root item.
struct QmlWindow {
    QQmlEngine engine;
    QQuickWindow window;
    // Declared last to be destroyed first, before the window that shows it and the engine that
    // made it. setParentItem sets only the visual parent, so ownership stays here.
    std::unique_ptr<QQuickItem> root;

    explicit QmlWindow(const QByteArray &qml) {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/Scene.qml")));
        QObject *object = component.create();
        if (!object) qWarning().noquote() << component.errorString();
        // Null when creation failed or the root is not an item. The window then stays hidden and
        // ready() is false.
        root.reset(qobject_cast<QQuickItem *>(object));
        if (!root) return;
        window.setColor(Qt::black);
        window.resize(int(root->width()), int(root->height()));
        root->setParentItem(window.contentItem());
        window.show();
    }

    bool ready() { return root && QTest::qWaitForWindowExposed(&window); }

    template <typename T = QQuickItem>
    T *find(const char *name) const {
        // Searches every level below the root; null when the name or the type does not match.
        return root->findChild<T *>(QString::fromLatin1(name));
    }

    LiquidGlassScope *scopeOf(QObject *object) {
        // The `true` creates the attached object if `object` has none yet.
        return qobject_cast<LiquidGlassScope *>(qmlAttachedPropertiesObject<LiquidGlassScope>(object, true));
    }

    QImage grab() {
        // Let bindings, loaders and layers settle over a few frames.
        for (int i = 0; i < 5; ++i) {
            // Asks for a frame each time, as a still scene may draw none by itself. The waits add
            // up to at least 200 ms.
            window.update();
            QTest::qWait(40);
        }
        return window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    }
};

// Number of distinct colours (a blank or flat image has very few).
inline int distinctColours(const QImage &image, const QRect &area) {
    QSet<QRgb> colours;
    // bottom() and right() are inclusive, so a 10 by 10 area gives 25 samples.
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// Mean absolute difference per channel between two images over `area`.
inline double meanDifference(const QImage &a, const QImage &b, const QRect &area) {
    double sum = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // (10, 20, 30) against (13, 20, 24) adds 9 over 3 channels, a mean of 3. Alpha is left
            // out.
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
            count += 3;
        }
    }
    // An empty area gives 0, the same as two equal images.
    return count ? sum / count : 0;
}

inline double meanLightness(const QImage &image, const QRect &area) {
    double sum = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            // HSL lightness from 0 to 1, midway between the strongest and weakest channel: pure
            // red gives 0.5, white 1.
            sum += QColor(image.pixel(x, y)).lightnessF();
            ++count;
        }
    return count ? sum / count : 0;
}

}  // namespace moravine::test
