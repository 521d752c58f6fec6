import QtQuick
import QtQuick.Shapes
import Moravine

// A glyph of the cast screens: the player's glyphs, plus "airplay" (a
// receiver's screen with the sending triangle below it), on a 24 × 24 grid.
Item {
    id: glyph
    property string name
    property color color: Theme.onSurface
    property real size: 24

    implicitWidth: size
    implicitHeight: size

    readonly property bool own: name === "airplay"

    PlayerIcon {
        visible: !glyph.own
        anchors.centerIn: parent
        name: glyph.own ? "musicNote" : glyph.name
        size: glyph.size
        color: glyph.color
    }
    Shape {
        visible: glyph.own
        anchors.centerIn: parent
        width: 24
        height: 24
        scale: glyph.size / 24
        ShapePath {
            fillColor: "transparent"
            strokeColor: glyph.color
            strokeWidth: 1.9
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: "M7 17 H4.5 A1.5 1.5 0 0 1 3 15.5 V5.5 A1.5 1.5 0 0 1 4.5 4 H19.5 A1.5 1.5 0 0 1 21 5.5 V15.5 A1.5 1.5 0 0 1 19.5 17 H17" }
        }
        ShapePath {
            fillColor: glyph.color
            strokeColor: "transparent"
            PathSvg { path: "M12 13 L17.5 20.5 H6.5 Z" }
        }
    }
}
