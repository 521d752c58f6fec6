import QtQuick
import QtQuick.Controls
import Moravine

// The sleep timer sheet: the setup form while the timer is idle (by
// duration or by end time, and what to do when it ends), the remaining time
// and a cancel button while it runs. It switches between the two by itself.
// Every opening starts from the defaults; the timer outlives the sheet.
// `afterCurrentLabel` and `waitingLabel` replace the song wording.
PlayerBottomSheet {
    id: sheet
    objectName: "sleep-timer-sheet"
    property string afterCurrentLabel: ""
    property string waitingLabel: ""
    // "audiobook" for the audiobook player's timer.
    property string timer: ""
    readonly property alias form: form
    property string message: ""

    maxWidth: 560
    // The time picker stands over the window, partly outside the sheet: while
    // it is open the sheet neither blocks the presses meant for it nor closes
    // on them (the picker itself is modal).
    modal: !picker.visible
    closePolicy: picker.visible ? Popup.CloseOnEscape : Popup.CloseOnEscape | Popup.CloseOnPressOutside

    SleepTimerSheetModel {
        id: form
        timer: sheet.timer
        afterCurrentLabel: sheet.afterCurrentLabel
        waitingLabel: sheet.waitingLabel
    }

    function showMessage(text) {
        sheet.message = text
        messageTimer.restart()
    }

    function start() {
        const error = form.start()
        if (error === "") sheet.close()
        else sheet.showMessage(error)
        return error
    }

    Timer {
        id: messageTimer
        interval: 4000
        onTriggered: sheet.message = ""
    }

    Column {
        id: page
        x: 20
        width: sheet.width - 40
        topPadding: 8
        bottomPadding: 20
        spacing: 12

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32
            height: 4
            radius: 2
            color: Theme.alpha(Theme.onSurfaceVariant, 0.4)
        }
        Text {
            textFormat: Text.PlainText
            text: L10n.current.text("playerBar.sleepTimerTitle")
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.Bold
        }

        // ---- running ----
        Column {
            objectName: "sleep-timer-active"
            visible: form.running
            width: parent.width
            spacing: 14
            Row {
                spacing: 14
                PlayerIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "timer"
                    size: 24
                    color: Theme.primary
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        textFormat: Text.PlainText
                        objectName: "sleep-timer-remaining"
                        text: form.activeLine
                        color: Theme.onSurface
                        font.pixelSize: 16
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: form.activeModeLine
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 13
                    }
                }
            }
            SheetButton {
                objectName: "sleep-timer-cancel"
                width: parent.width
                outlined: true
                text: L10n.current.text("playerBar.sleepCancel")
                onClicked: form.cancel()
            }
        }

        // ---- setup ----
        Column {
            objectName: "sleep-timer-setup"
            visible: !form.running
            width: parent.width
            spacing: 12

            Flow {
                width: parent.width
                spacing: 8
                SheetChip {
                    objectName: "sleep-timer-duration-mode"
                    text: L10n.current.text("playerBar.sleepDurationMode")
                    selected: form.inputMode === "duration"
                    onClicked: form.inputMode = "duration"
                }
                SheetChip {
                    objectName: "sleep-timer-end-time-mode"
                    text: L10n.current.text("playerBar.sleepEndTimeMode")
                    selected: form.inputMode === "endTime"
                    onClicked: form.inputMode = "endTime"
                }
            }

            Flow {
                visible: form.inputMode === "duration"
                width: parent.width
                spacing: 8
                Repeater {
                    model: [15, 20, 30, 45]
                    SheetChip {
                        required property int modelData
                        objectName: "sleep-timer-preset-" + modelData
                        text: L10n.current.text("playerBar.sleepPresetMinutes", { minutes: modelData })
                        selected: form.presetMinutes === modelData
                        onClicked: form.choosePreset(modelData)
                    }
                }
                SheetChip {
                    objectName: "sleep-timer-preset-custom"
                    text: L10n.current.text("playerBar.sleepCustom")
                    selected: form.presetMinutes === 0
                    onClicked: form.chooseCustom()
                }
            }

            Column {
                visible: form.inputMode === "duration" && form.presetMinutes === 0
                width: parent.width
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    text: L10n.current.text("playerBar.sleepDurationLabel")
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
                TextField {
                    id: minutesField
                    objectName: "sleep-timer-duration-input"
                    width: parent.width
                    text: form.durationText
                    color: Theme.onSurface
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                    implicitHeight: 44
                    leftPadding: 12
                    topPadding: 10
                    bottomPadding: 10
                    verticalAlignment: TextInput.AlignVCenter
                    font.pixelSize: 15
                    rightPadding: suffix.width + 24
                    onTextEdited: form.durationText = text
                    background: Rectangle {
                        radius: 8
                        color: "transparent"
                        border.width: minutesField.activeFocus ? 2 : 1
                        border.color: minutesField.activeFocus ? Theme.primary : Theme.outline
                    }
                    Text {
                        textFormat: Text.PlainText
                        id: suffix
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.current.text("playerBar.sleepMinutesSuffix")
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 13
                    }
                }
            }

            Column {
                visible: form.inputMode === "endTime"
                width: parent.width
                spacing: 6
                SheetButton {
                    objectName: "sleep-timer-end-time-picker"
                    outlined: true
                    icon: "clock"
                    text: form.endTimeLabel
                    onClicked: picker.openAt(form.hasEndTime ? form.endHour : -1, form.hasEndTime ? form.endMinute : -1)
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "sleep-timer-end-time-hint"
                    visible: form.hasEndTime
                    text: form.endTimeHint
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
            }

            Text {
                textFormat: Text.PlainText
                text: L10n.current.text("playerBar.sleepWhenEnds")
                color: Theme.onSurface
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            ThemedRadioButton {
                objectName: "sleep-timer-stop-immediately"
                width: parent.width
                text: L10n.current.text("playerBar.sleepPauseImmediately")
                checked: form.stopMode === "immediately"
                onClicked: form.stopMode = "immediately"
            }
            ThemedRadioButton {
                objectName: "sleep-timer-stop-after-current"
                width: parent.width
                text: form.afterCurrentLabel
                checked: form.stopMode === "afterCurrentTrack"
                onClicked: form.stopMode = "afterCurrentTrack"
            }
            SheetButton {
                objectName: "sleep-timer-start"
                width: parent.width
                text: L10n.current.text("playerBar.sleepStart")
                onClicked: sheet.start()
            }
        }
    }

    SleepTimePicker {
        id: picker
        onPicked: (hour, minute) => form.setEndTime(hour, minute)
    }

    // The short message bar at the foot of the window.
    Rectangle {
        objectName: "sleep-timer-message"
        readonly property string message: sheet.message
        parent: sheet.Overlay.overlay
        visible: sheet.message !== ""
        z: 1000
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        y: parent ? parent.height - height - 16 : 0
        width: Math.min(parent ? parent.width - 32 : 0, messageText.implicitWidth + 32)
        height: 44
        radius: 8
        color: Theme.toastColor
        Text {
            textFormat: Text.PlainText
            id: messageText
            anchors.centerIn: parent
            text: sheet.message
            color: Theme.onToastColor
            font.pixelSize: 14
        }
    }
}
