import QtQuick
import QtQuick.Controls
import Moravine

// A switch drawn in the theme's colours (track, thumb and outline), with an
// optional label at its left. It behaves as the stock switch: `checked`,
// `toggled()`.
Switch {
    id: control
    padding: 0
    spacing: 12
    implicitHeight: Math.max(28, label.implicitHeight)
    indicator: Rectangle {
        implicitWidth: 48
        implicitHeight: 28
        x: control.width - width - control.rightPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        opacity: control.enabled ? 1 : 0.38
        color: control.checked ? Theme.switchTrackOnColor : Theme.switchTrackOffColor
        border.width: Theme.switchOutlineWidth
        border.color: control.checked ? Theme.switchOutlineOnColor : Theme.switchOutlineOffColor
        Rectangle {
            readonly property real size: control.checked ? 20 : 16
            width: size
            height: size
            radius: size / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.checked ? parent.width - width - 4 : 6
            color: control.checked ? Theme.switchThumbOnColor : Theme.switchThumbOffColor
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
    contentItem: Text {
        id: label
        rightPadding: control.text !== "" ? control.indicator.width + control.spacing : control.indicator.width
        text: control.text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        verticalAlignment: Text.AlignVCenter
        color: control.enabled ? Theme.onSurface : Theme.alpha(Theme.onSurface, 0.38)
        font.pixelSize: 14
    }
}
