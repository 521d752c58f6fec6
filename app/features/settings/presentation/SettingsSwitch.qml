import QtQuick
import QtQuick.Controls
import Moravine

// A switch in the theme's colours. It shows `value` (the stored state) and
// asks for a change through `changeRequested`; it never keeps a state of
// its own, so a failed store leaves it showing the stored value.
Switch {
    id: control
    property bool value: false
    signal changeRequested(bool value)

    checked: value
    padding: 0
    implicitWidth: 48
    implicitHeight: 28
    focusPolicy: Qt.TabFocus
    onToggled: {
        const wanted = checked
        checked = Qt.binding(() => control.value)
        control.changeRequested(wanted)
    }
    indicator: Rectangle {
        implicitWidth: 48
        implicitHeight: 28
        x: control.leftPadding + (control.availableWidth - width) / 2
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
    contentItem: Item {}
}
