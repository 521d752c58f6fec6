import QtQuick
import Moravine

// A set of one-colour glyphs on a 24 × 24 grid, chosen by `name`: `paths`
// maps each name to its SVG path data, stroked, or to { d, fill } where a
// glyph with `fill` set is painted rather than stroked. A name the set lacks
// draws `fallback`'s glyph, or nothing without one (`has` tells which).
// `clipRect` (in the set's coordinates) and `clipRadius` cut the ink to a
// rounded rectangle, as PathGlyph does. The glyph is drawn `size` wide,
// centred in the item; the set is that one item (pages show many glyphs,
// and every frame walks each item).
//
//   GlyphSet { name: "close"; paths: ({ "close": "M6 6 L18 18 M18 6 L6 18" }) }
PathGlyph {
    id: set
    property string name
    property real size: 24
    property var paths: ({})
    property string fallback
    readonly property bool has: paths[name] !== undefined
    readonly property var _entry: has ? paths[name] : paths[fallback]
    readonly property bool _painted: _entry !== undefined && _entry.fill === true

    implicitWidth: size
    implicitHeight: size
    glyphSize: size
    color: Theme.onSurface
    strokeWidth: 1.8
    path: _entry === undefined ? "" : (typeof _entry === "string" ? _entry : _entry.d)
    filled: _painted
    stroked: !_painted
}
