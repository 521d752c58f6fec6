import QtQuick
import Moravine

// The player bar's 3-unit strip: position ÷ duration, or a sweeping block
// while the track loads or buffers. Only this strip follows position reports.
// It lies along the top edge of a box with `cornerRadius` corners and is
// cut to them: each part is the top of a rounded box of the bar's width.
Item {
    id: strip
    objectName: "player-bar-progress"
    property color progressColor: Theme.primary
    property color trackColor: Theme.surface
    property real cornerRadius: 0
    readonly property bool indeterminate: visible && Player.progressLoading
    // A hidden strip (the player page covers the bar) follows nothing.
    readonly property real value: visible ? Player.progress : 0

    implicitHeight: 3
    height: 3
    clip: true

    component Edge: Rectangle {
        width: strip.width
        height: Math.max(strip.height, 2 * strip.cornerRadius)
        radius: strip.cornerRadius
    }

    Edge {
        color: strip.trackColor
    }
    Item {
        objectName: "player-bar-progress-value"
        visible: !strip.indeterminate
        clip: true
        // Whole pixels: a report that moves it by less changes nothing on screen.
        width: Math.round(strip.width * Math.max(0, Math.min(1, strip.value)))
        height: parent.height
        Edge { color: strip.progressColor }
    }
    Item {
        id: sweep
        objectName: "player-bar-progress-indeterminate"
        visible: strip.indeterminate
        clip: true
        width: strip.width * 0.3
        height: parent.height
        Edge {
            x: -sweep.x
            color: strip.progressColor
        }
        NumberAnimation on x {
            from: -sweep.width
            to: strip.width
            duration: 1200
            loops: Animation.Infinite
            running: sweep.visible
        }
    }
}
