import QtQuick
import QtQuick.Controls
import Moravine

// A single-line field in the theme's colours, outlined in the accent while
// it has focus.
TextField {
    id: field
    color: Theme.onSurface
    placeholderTextColor: Theme.onSurfaceVariant
    selectionColor: Theme.alpha(Theme.primary, 0.4)
    selectedTextColor: Theme.onSurface
    font.pixelSize: 14
    leftPadding: 12
    rightPadding: 12
    background: Rectangle {
        implicitHeight: 40
        radius: 10
        color: Theme.alpha(Theme.onSurface, 0.05)
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Theme.primary : Theme.alpha(Theme.outline, 0.7)
    }
}
