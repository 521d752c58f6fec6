import QtQuick
import Moravine

// A set of one-colour glyphs on a 24 × 24 grid, chosen by `name`: `paths`
// maps each name to its SVG path data, stroked, or to { d, fill } where a
// glyph with `fill` set is painted rather than stroked. A name the set lacks
// draws `fallback`'s glyph, or nothing without one (`has` tells which).
// `clipRect` (in the set's coordinates) and `clipRadius` cut the ink to a
// rounded rectangle, as PathGlyph does.
//
//   GlyphSet { name: "close"; paths: ({ "close": "M6 6 L18 18 M18 6 L6 18" }) }
Item {
    id: set
    property string name
    property color color: Theme.onSurface
    property real size: 24
    property real strokeWidth: 1.8
    property var paths: ({})
    property string fallback
    property rect clipRect
    property real clipRadius: 0
    readonly property bool has: paths[name] !== undefined
    readonly property var _entry: has ? paths[name] : paths[fallback]
    readonly property bool _painted: _entry !== undefined && _entry.fill === true

    implicitWidth: size
    implicitHeight: size

    PathGlyph {
        anchors.centerIn: parent
        width: set.size
        height: set.size
        path: set._entry === undefined ? "" : (typeof set._entry === "string" ? set._entry : set._entry.d)
        color: set.color
        filled: set._painted
        stroked: !set._painted
        strokeWidth: set.strokeWidth
        clipRect: set.clipRect.width > 0 && set.clipRect.height > 0
                  ? Qt.rect(set.clipRect.x - x, set.clipRect.y - y, set.clipRect.width, set.clipRect.height)
                  : Qt.rect(0, 0, 0, 0)
        clipRadius: set.clipRadius
    }
}
