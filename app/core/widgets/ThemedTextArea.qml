import QtQuick
import QtQuick.Controls
import Moravine

// A text box of several lines in the theme's colours (light, dark and
// glass), the many-line companion of ThemedTextField: the same rounded,
// outlined box, its border the primary colour while it has focus. The text
// is plain text, always; the stock area has no box and dark text on the dark
// theme.
//
//   ThemedTextArea { placeholderText: page.t("pasteHere"); wrapMode: TextEdit.Wrap }
TextArea {
    id: control
    implicitWidth: 200
    leftPadding: 12
    rightPadding: 12
    topPadding: 10
    bottomPadding: 10
    font.pixelSize: 14
    textFormat: TextEdit.PlainText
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
