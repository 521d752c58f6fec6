import QtQuick
import Moravine

// The player bar's 3-unit strip: position ÷ duration, or a sweeping block
// while the track loads or buffers. Only this strip follows position reports.
Item {
    id: strip
    objectName: "player-bar-progress"
    property color progressColor: Theme.primary
    property color trackColor: Theme.surfaceContainerHigh
    readonly property bool indeterminate: visible && Player.progressLoading
    // A hidden strip (the player page covers the bar) follows nothing.
    readonly property real value: visible ? Player.progress : 0

    implicitHeight: 3
    height: 3
    clip: true

    Rectangle {
        anchors.fill: parent
        color: strip.trackColor
    }
    Rectangle {
        objectName: "player-bar-progress-value"
        visible: !strip.indeterminate
        // Whole pixels: a report that moves it by less changes nothing on screen.
        width: Math.round(strip.width * Math.max(0, Math.min(1, strip.value)))
        height: parent.height
        color: strip.progressColor
    }
    Rectangle {
        id: sweep
        objectName: "player-bar-progress-indeterminate"
        visible: strip.indeterminate
        width: strip.width * 0.3
        height: parent.height
        color: strip.progressColor
        NumberAnimation on x {
            from: -sweep.width
            to: strip.width
            duration: 1200
            loops: Animation.Infinite
            running: sweep.visible
        }
    }
}
