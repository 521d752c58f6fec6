import QtQuick
import QtQuick.Controls
import Moravine

// A stock spin box drawn in the theme's colours (light, dark and glass),
// with every SpinBox's API kept (`value`, `from`, `to`, `editable`,
// `textFromValue`, the arrow keys and the wheel): a field with the value in
// the middle and a − and a + button at its ends. The value is plain text.
//
//   ThemedSpinBox { from: 0; to: 23; value: 7; onValueModified: page.setHour(value) }
SpinBox {
    id: control
    implicitWidth: 128
    implicitHeight: 40
    leftPadding: 40
    rightPadding: 40
    font.pixelSize: 16

    contentItem: TextInput {
        text: control.displayText
        font: control.font
        color: control.enabled ? Theme.onSurface : Theme.alpha(Theme.onSurface, 0.38)
        selectionColor: Theme.alpha(Theme.primary, 0.3)
        selectedTextColor: Theme.onSurface
        horizontalAlignment: Qt.AlignHCenter
        verticalAlignment: Qt.AlignVCenter
        readOnly: !control.editable
        validator: control.validator
        inputMethodHints: Qt.ImhDigitsOnly
        selectByMouse: true
    }
    down.indicator: Rectangle {
        x: control.mirrored ? control.width - width - 4 : 4
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        radius: 16
        color: control.down.pressed ? Theme.alpha(Theme.onSurface, 0.14)
             : control.down.hovered && control.enabled ? Theme.alpha(Theme.onSurface, 0.08) : "transparent"
        PlainLabel {
            anchors.centerIn: parent
            text: "−"
            font.pixelSize: 18
            color: control.enabled && control.value > control.from ? Theme.onSurface : Theme.alpha(Theme.onSurface, 0.38)
        }
    }
    up.indicator: Rectangle {
        x: control.mirrored ? 4 : control.width - width - 4
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        radius: 16
        color: control.up.pressed ? Theme.alpha(Theme.onSurface, 0.14)
             : control.up.hovered && control.enabled ? Theme.alpha(Theme.onSurface, 0.08) : "transparent"
        PlainLabel {
            anchors.centerIn: parent
            text: "+"
            font.pixelSize: 18
            color: control.enabled && control.value < control.to ? Theme.onSurface : Theme.alpha(Theme.onSurface, 0.38)
        }
    }
    background: Rectangle {
        radius: 8
        color: Theme.alpha(Theme.onSurface, 0.05)
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? Theme.primary : Theme.outlineVariant
        opacity: control.enabled ? 1 : 0.45
    }
}
