#pragma once
// Shared by the glyph tests: a window of glyph sets drawn by PathGlyph beside
// the same SVG data drawn by QtQuick.Shapes, a window of glyphs that can
// leave it and come back in four ways, and the checks of what they draw.

#include "core/widgets/path_glyph.h"
#include "support/glass_scene.h"

#include <QQmlProperty>
#include <QWheelEvent>

#include <functional>
#include <QtTest>

namespace moravine::test {


// Left half: the glyphs as PathGlyph draws them; right half: the same data
// through QtQuick.Shapes, set up as the glyph files used to set it up.
inline QByteArray referenceScene(const QString &probe, const QString &entries, qreal strokeWidth) {
    return QStringLiteral(R"(
import QtQuick
import QtQuick.Shapes
import Moravine

Rectangle {
    id: root
    width: 880; height: 560; color: "white"
    %1
    readonly property var entries: %2
    readonly property real strokeWidth: %3
    function dataOf(entry) { return entry === undefined ? "" : typeof entry === "string" ? entry : entry.d }
    function painted(entry) { return entry !== undefined && typeof entry !== "string" && entry.fill === true }
    Grid {
        x: 4.5; y: 4.25; columns: 10; spacing: 10
        Repeater {
            model: root.entries.length
            Item {
                width: 32; height: 32
                PathGlyph {
                    anchors.centerIn: parent
                    width: 32; height: 32
                    path: root.dataOf(root.entries[index])
                    color: "#203050"
                    filled: root.painted(root.entries[index])
                    stroked: !filled
                    strokeWidth: root.strokeWidth
                }
            }
        }
    }
    Grid {
        x: 444.5; y: 4.25; columns: 10; spacing: 10
        Repeater {
            model: root.entries.length
            Item {
                width: 32; height: 32
                Shape {
                    id: shape
                    readonly property var entry: root.entries[index]
                    readonly property bool painted: root.painted(entry)
                    anchors.centerIn: parent
                    width: 24; height: 24
                    scale: 32 / 24
                    ShapePath {
                        fillColor: shape.painted ? "#203050" : "transparent"
                        strokeColor: shape.painted ? "transparent" : "#203050"
                        strokeWidth: shape.painted ? 0 : root.strokeWidth
                        capStyle: ShapePath.RoundCap
                        joinStyle: ShapePath.RoundJoin
                        PathSvg { path: root.dataOf(shape.entry) }
                    }
                }
            }
        }
    }
}
)")
        .arg(probe, entries)
        .arg(strokeWidth)
        .toUtf8();
}

// Glyphs of every kind that leave the window and come back in four ways.
// `round` moves on between visits: each glyph then has another path or
// state and every glyph the colour of `colour`.
inline constexpr char kVisitScene[] = R"(
import QtQuick
import QtQuick.Controls
import Moravine

Rectangle {
    id: root
    width: 480; height: 420; color: "white"
    property int round: 0
    readonly property var colours: ["#d02020", "#209020", "#2040d0", "#b07000"]
    readonly property color colour: colours[round % colours.length]
    function pick(names) { return names[round % names.length] }

    component Glyphs: Row {
        spacing: 6
        PlayerIcon { objectName: "glyph"; size: 32; color: root.colour; name: root.pick(["play", "pause", "close", "queue", "search"]) }
        LibraryGlyph { objectName: "glyph"; size: 32; color: root.colour; name: root.pick(["music", "close", "folder", "search", "check", "album"]) }
        NavigationIcon { objectName: "glyph"; size: 32; color: root.colour; solid: root.round % 2 === 0; name: root.pick(["tracks", "discover", "settings", "back"]) }
        FavoriteHeart { objectName: "glyph"; size: 32; outlineColor: root.colour; filledColor: root.colour; favorite: root.round % 2 === 1 }
        CastGlyph { objectName: "glyph"; size: 32; color: root.colour; name: root.pick(["airplay", "checkCircle", "play", "errorCircle"]) }
        MiniPlayerRing { objectName: "glyph"; width: 32; height: 32; progressColor: root.colour; progress: (root.round % 9 + 1) / 10 }
        SmallSpinner { objectName: "glyph"; size: 32; stroke: 3; color: root.colour }
    }

    // A button that opens a popup of glyphs.
    Rectangle {
        objectName: "open-popup"
        x: 10; y: 10; width: 80; height: 30; color: "#dddddd"
        TapHandler { onTapped: popup.open() }
    }
    Popup {
        id: popup
        objectName: "popup"
        x: 10; y: 50; padding: 4
        enter: null; exit: null
        background: Rectangle { color: "white" }
        contentItem: Glyphs { objectName: "popup-glyphs" }
    }

    // A button that takes a panel of glyphs out of the window or puts it back.
    Rectangle {
        objectName: "toggle-panel"
        x: 100; y: 10; width: 80; height: 30; color: "#dddddd"
        TapHandler { onTapped: panel.parent = panel.parent ? null : panelHolder }
    }
    Item { id: panelHolder; x: 10; y: 100; width: 300; height: 40 }
    Glyphs { id: panel; objectName: "panel-glyphs"; parent: panelHolder }

    // A button that switches a Loader's glyphs off and on.
    Rectangle {
        objectName: "toggle-loader"
        x: 190; y: 10; width: 80; height: 30; color: "#dddddd"
        TapHandler { onTapped: loader.active = !loader.active }
    }
    Loader { id: loader; x: 10; y: 150; sourceComponent: Glyphs { objectName: "loader-glyphs" } }

    // Rows of glyphs in a list that reuses its rows.
    ListView {
        id: list
        objectName: "list"
        x: 10; y: 200; width: 300; height: 200
        clip: true
        reuseItems: true
        model: 400
        delegate: Item {
            objectName: "list-row"
            required property int index
            width: ListView.view.width; height: 40
            Glyphs { objectName: "row-glyphs"; anchors.verticalCenter: parent.verticalCenter }
        }
    }
}
)";

// Pixels within `area` of `image` close to `colour`.
inline int inkOf(const QImage &image, const QRectF &area, const QColor &colour) {
    int count = 0;
    const QRect r = area.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAbs(qRed(p) - colour.red()) + qAbs(qGreen(p) - colour.green()) + qAbs(qBlue(p) - colour.blue()) < 60)
                ++count;
        }
    return count;
}

inline QImage render(QmlWindow &w) {
    w.window.update();
    QTest::qWait(20);
    return w.window.grabWindow().convertToFormat(QImage::Format_ARGB32);
}

inline void click(QmlWindow &w, const char *name) {
    QQuickItem *item = w.find(name);
    QVERIFY(item);
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, item->mapToScene(item->boundingRect().center()).toPoint());
}

// Every glyph of the rows named `rowName` that is on screen shows ink in the
// current colour.
inline void checkGlyphsDrawn(QmlWindow &w, const char *rowName, int round) {
    const QImage image = render(w);
    const QColor colour(QQmlProperty::read(w.root.get(), "colour").value<QColor>());
    const QRectF windowArea(0, 0, w.window.width(), w.window.height());
    int checked = 0;
    // Walked through the item tree: a list's rows and a popup's contents
    // are items of the window that need not be child objects of the root.
    QList<QQuickItem *> rows;
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->objectName() == QLatin1String(rowName)) rows << item;
        for (QQuickItem *child : item->childItems()) collect(child);
    };
    collect(w.window.contentItem());
    for (QQuickItem *row : rows) {
        if (!row->isVisible() || !row->window()) continue;
        const QRectF rowArea = row->mapRectToScene(row->boundingRect());
        // Only rows fully in view (a list's rows may be half scrolled out).
        QQuickItem *list = w.find("list");
        if (list && list->isAncestorOf(row) && !list->mapRectToScene(list->boundingRect()).contains(rowArea)) continue;
        if (!windowArea.contains(rowArea)) continue;
        for (QQuickItem *glyph : row->childItems()) {
            if (glyph->objectName() != QLatin1String("glyph")) continue;
            const QRectF area = glyph->mapRectToScene(glyph->boundingRect());
            QVERIFY2(inkOf(image, area, colour) >= 6,
                     qPrintable(QStringLiteral("round %1: %2 in %3 is not drawn in %4")
                                    .arg(round)
                                    .arg(QString::fromLatin1(glyph->metaObject()->className()),
                                         QString::fromLatin1(rowName), colour.name())));
            ++checked;
        }
    }
    QVERIFY2(checked >= 7, qPrintable(QStringLiteral("round %1: no glyphs of %2 on screen").arg(round).arg(QString::fromLatin1(rowName))));
}

inline void wheel(QmlWindow &w, QQuickItem *over, int notches) {
    const QPointF at = over->mapToScene(over->boundingRect().center());
    QWheelEvent event(at, w.window.mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w.window, &event);
}

// The ways of visitRounds, as a test's data.
inline void addVisitRows() {
    QTest::addColumn<QString>("how");
    QTest::newRow("popup closed and opened") << "popup";
    QTest::newRow("panel taken out of the window and put back") << "panel";
    QTest::newRow("loader switched off and on") << "loader";
    QTest::newRow("list rows pooled and reused") << "list";
}

// Shows the visit scene and, `rounds` times, lets its glyphs leave the window
// and come back in the way `how` names ("popup", "panel", "loader" or
// "list"), moving `round` on while they are away; each time they are back,
// every one must be drawn in the new colour.
inline void visitRounds(const QString &how, int rounds) {
    QmlWindow w(kVisitScene);
    QVERIFY(w.ready());
    QQuickItem *list = w.find("list");
    QVERIFY(list);
    for (int round = 0; round < rounds; ++round) {
        if (how == QLatin1String("popup")) {
            click(w, "open-popup");
            QTRY_VERIFY(QQmlProperty::read(w.find<QObject>("popup"), "opened").toBool());
            checkGlyphsDrawn(w, "popup-glyphs", round);
            if (QTest::currentTestFailed()) return;
            // A press outside closes it.
            QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(450, 30));
            QTRY_VERIFY(!QQmlProperty::read(w.find<QObject>("popup"), "visible").toBool());
        } else if (how == QLatin1String("panel")) {
            checkGlyphsDrawn(w, "panel-glyphs", round);
            if (QTest::currentTestFailed()) return;
            click(w, "toggle-panel");  // out of the window
            render(w);
        } else if (how == QLatin1String("loader")) {
            checkGlyphsDrawn(w, "loader-glyphs", round);
            if (QTest::currentTestFailed()) return;
            click(w, "toggle-loader");
            render(w);
        } else {
            checkGlyphsDrawn(w, "row-glyphs", round);
            if (QTest::currentTestFailed()) return;
            // Far down and back up: rows go to the pool and come back as others.
            wheel(w, list, round % 2 ? -6 : 6);
            QTRY_VERIFY(!QQmlProperty::read(list, "moving").toBool());
        }
        render(w);
        w.root->setProperty("round", round + 1);
        if (how == QLatin1String("panel") || how == QLatin1String("loader")) {
            click(w, how == QLatin1String("panel") ? "toggle-panel" : "toggle-loader");  // back in
        }
    }
}

// An arc runs clockwise from its start angle (degrees from three
// o'clock) through its sweep, and draws nothing with no sweep.
inline void checkArcAngles() {
    QmlWindow w(R"(
import QtQuick
import Moravine
Rectangle {
width: 120; height: 120; color: "white"
ArcGlyph {
    objectName: "arc"
    x: 10; y: 10; width: 100; height: 100
    color: "black"; strokeWidth: 8
    startAngle: -90; sweepAngle: 90
}
}
)");
    QVERIFY(w.ready());
    auto *arc = w.find<ArcGlyph>("arc");
    QVERIFY(arc);
    const QColor black(Qt::black);
    // A quarter from twelve o'clock to three: the top right only.
    QImage image = render(w);
    QVERIFY(inkOf(image, QRectF(62, 10, 48, 48), black) > 40);
    QVERIFY(inkOf(image, QRectF(10, 62, 48, 48), black) == 0);
    QVERIFY(inkOf(image, QRectF(10, 10, 40, 40), black) == 0);
    // Half, on to six o'clock: the right side.
    arc->setSweepAngle(180);
    image = render(w);
    QVERIFY(inkOf(image, QRectF(62, 62, 48, 48), black) > 40);
    QVERIFY(inkOf(image, QRectF(10, 62, 40, 48), black) == 0);
    // Nothing at all at no sweep.
    arc->setSweepAngle(0);
    image = render(w);
    QCOMPARE(inkOf(image, QRectF(0, 0, 120, 120), black), 0);
}

}  // namespace moravine::test
