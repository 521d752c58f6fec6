import QtQuick
import QtQuick.Controls
import Moravine

// A radio button drawn in the theme's colours, with its label. The ring of
// an unchosen option stays clearly visible on light, dark and glass
// surfaces; the chosen one has a primary ring and dot. It behaves as the
// stock radio button: `checked`, `clicked()`, exclusive within its parent.
RadioButton {
    id: control
    padding: 6
    spacing: 10
    indicator: Rectangle {
        objectName: "radio-ring"
        implicitWidth: 20
        implicitHeight: 20
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: width / 2
        opacity: control.enabled ? 1 : 0.38
        color: control.checked ? Theme.radioSelectedFillColor : Theme.radioFillColor
        border.width: 2
        border.color: control.checked || control.visualFocus ? Theme.primary
                                                             : Theme.alpha(Theme.onSurface, 0.6)
        Rectangle {
            anchors.centerIn: parent
            width: 10
            height: 10
            radius: 5
            visible: control.checked
            color: Theme.primary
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
