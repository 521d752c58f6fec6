import QtQuick
import QtQuick.Controls
import Moravine

// A stock tool button (a glyph or a short word, no frame) drawn in the
// theme's colours (light, dark and glass) instead of the window palette,
// with every ToolButton's API kept (click(), ToolTip, `checkable`). The
// label is plain text in `labelColor`; a hover or a press lays a faint
// round wash of that colour behind it. A page may give its own contentItem
// (an icon, a glyph in another colour) and keeps the themed wash.
//
//   ThemedToolButton { text: "←"; font.pixelSize: 20; onClicked: ... }
ToolButton {
    id: control
    property color labelColor: enabled ? Theme.onSurface : Theme.alpha(Theme.onSurface, 0.38)

    contentItem: PlainLabel {
        text: control.text
        font: control.font
        color: control.labelColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 36
        implicitHeight: 36
        radius: height / 2
        color: control.down || control.checked ? Theme.alpha(control.labelColor, 0.14)
             : control.hovered && control.enabled ? Theme.alpha(control.labelColor, 0.08) : "transparent"
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.primary
    }
}
