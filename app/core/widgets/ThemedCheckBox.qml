import QtQuick
import QtQuick.Controls
import Moravine

// A tick box drawn in the theme's colours, with an optional label. It
// behaves as the stock check box: `checked`, `toggled()`, `clicked()`.
CheckBox {
    id: control
    padding: 4
    spacing: 8
    indicator: Rectangle {
        implicitWidth: 20
        implicitHeight: 20
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: 4
        opacity: control.enabled ? 1 : 0.38
        color: control.checked ? Theme.primary : "transparent"
        border.width: control.checked ? 0 : 2
        border.color: control.visualFocus ? Theme.primary : Theme.onSurfaceVariant
        Text {
            anchors.centerIn: parent
            visible: control.checked
            text: "✓"
            textFormat: Text.PlainText
            color: Theme.onPrimary
            font.pixelSize: 14
            font.bold: true
        }
    }
    contentItem: Text {
        leftPadding: control.indicator.width + (control.text !== "" ? control.spacing : 0)
        text: control.text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        verticalAlignment: Text.AlignVCenter
        color: control.enabled ? Theme.onSurface : Theme.alpha(Theme.onSurface, 0.38)
        font.pixelSize: 14
    }
}
