import QtQuick
import Moravine

// The sleep timer's button: a filled timer glyph while a timer runs, else
// the bedtime glyph; pressing it opens the sheet with the given labels.
PlayerIconButton {
    id: button
    objectName: "sleep-timer-button"
    property string afterCurrentLabel: ""
    property string waitingLabel: ""
    // "audiobook" for the audiobook player's timer.
    property string timer: ""

    SleepTimerSheetModel { id: state; timer: button.timer }

    icon: state.running ? "timerFilled" : "bedtime"
    tooltip: state.buttonTooltip
    iconSize: 20
    color: Theme.alpha(Theme.onSurface, 0.7)

    onClicked: {
        const sheet = sheetComponent.createObject(button)
        sheet.closed.connect(sheet.destroy)
        sheet.open()
    }

    Component {
        id: sheetComponent
        SleepTimerSheet {
            timer: button.timer
            afterCurrentLabel: button.afterCurrentLabel
            waitingLabel: button.waitingLabel
        }
    }
}
