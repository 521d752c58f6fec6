import QtQuick
import QtQuick.Controls
import Moravine

// A one-line text field in the theme's colours (light, dark and glass), with
// every TextField's API kept (`text`, `placeholderText`, `textEdited()`,
// `accepted()`, the keys). A rounded, outlined box as tall as the buttons
// beside it (a page may give it another height); its border turns the primary
// colour while it has focus and its fill darkens under the pointer. The bare
// stock field is a thin line-high box with dark text on the dark theme.
//
//   ThemedTextField { placeholderText: page.t("name"); onAccepted: page.save(text) }
TextField {
    id: control
    implicitWidth: 200
    implicitHeight: 40
    leftPadding: 12
    rightPadding: 12
    verticalAlignment: TextInput.AlignVCenter
    font.pixelSize: 14
    color: enabled ? Theme.onSurface : Theme.alpha(Theme.onSurface, 0.38)
    placeholderTextColor: Theme.onSurfaceVariant
    selectionColor: Theme.alpha(Theme.primary, 0.35)
    selectedTextColor: Theme.onSurface
    background: Rectangle {
        radius: 8
        color: Theme.alpha(Theme.onSurface, control.hovered && control.enabled ? 0.08 : 0.05)
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? Theme.primary : Theme.outlineVariant
        opacity: control.enabled ? 1 : 0.45
    }
}
