import QtQuick
import QtQuick.Controls
import Moravine

// A 24-hour time picker: hour and minute fields with OK and Cancel. A picked
// time is reported; a cancelled picker reports nothing.
Popup {
    id: picker
    objectName: "sleep-timer-time-picker"
    signal picked(int hour, int minute)

    parent: Overlay.overlay
    // Above the sheet it is opened from, for the eye and for the mouse.
    z: 1
    modal: true
    focus: true
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 16

    function openAt(hour, minute) {
        const later = new Date(Date.now() + 30 * 60 * 1000)
        hours.value = hour >= 0 ? hour : later.getHours()
        minutes.value = minute >= 0 ? minute : later.getMinutes()
        open()
    }

    background: Rectangle {
        radius: Theme.dialogRadius
        color: Theme.dialogColor
    }
    contentItem: Column {
        spacing: 12
        Row {
            spacing: 8
            ThemedSpinBox {
                id: hours
                objectName: "sleep-timer-picker-hour"
                from: 0
                to: 23
                editable: true
                textFromValue: (v) => (v < 10 ? "0" : "") + v
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: ":"
                color: Theme.onSurface
                font.pixelSize: 20
            }
            ThemedSpinBox {
                id: minutes
                objectName: "sleep-timer-picker-minute"
                from: 0
                to: 59
                editable: true
                textFromValue: (v) => (v < 10 ? "0" : "") + v
            }
        }
        DialogButtonBox {
            standardButtons: DialogButtonBox.Ok | DialogButtonBox.Cancel
            delegate: ThemedPushButton { flat: true }
            background: Item {}
            onAccepted: { picker.picked(hours.value, minutes.value); picker.close() }
            onRejected: picker.close()
        }
    }
}
