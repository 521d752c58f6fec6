import QtQuick
import Moravine

// A glyph of the cast screens: the player's glyphs, plus "airplay" (a
// receiver's screen with the sending triangle below it), "checkCircle" and
// "errorCircle" (a ring with a check mark or an exclamation mark), on a
// 24 × 24 grid.
Item {
    id: glyph
    property string name
    property color color: Theme.onSurface
    property real size: 24

    implicitWidth: size
    implicitHeight: size

    readonly property bool own: name === "airplay" || name === "checkCircle" || name === "errorCircle"
    readonly property string _outline: name === "airplay"
        ? "M7 17 H4.5 A1.5 1.5 0 0 1 3 15.5 V5.5 A1.5 1.5 0 0 1 4.5 4 H19.5 A1.5 1.5 0 0 1 21 5.5 V15.5 A1.5 1.5 0 0 1 19.5 17 H17"
        : name === "checkCircle" ? "M12 3 A9 9 0 1 0 12.001 3 Z M7.5 12.5 L10.5 15.5 L16.5 9"
        : name === "errorCircle" ? "M12 3 A9 9 0 1 0 12.001 3 Z M12 7.5 V13 M12 16.2 V16.6"
        : "M0 0"
    readonly property string _filled: name === "airplay" ? "M12 13 L17.5 20.5 H6.5 Z" : "M0 0"

    PlayerIcon {
        visible: !glyph.own
        anchors.centerIn: parent
        name: glyph.own ? "musicNote" : glyph.name
        size: glyph.size
        color: glyph.color
    }
    PathGlyph {
        visible: glyph.own
        anchors.centerIn: parent
        width: glyph.size
        height: glyph.size
        path: glyph._outline
        color: glyph.color
        strokeWidth: 1.9
    }
    PathGlyph {
        visible: glyph.own
        anchors.centerIn: parent
        width: glyph.size
        height: glyph.size
        path: glyph._filled
        color: glyph.color
        stroked: false
        filled: true
    }
}
