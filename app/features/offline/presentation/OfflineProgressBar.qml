import QtQuick
import Moravine

// A thin progress bar: `value` from 0 to 1, or a sliding segment while
// `indeterminate`.
Rectangle {
    id: bar
    property real value: 0
    property bool indeterminate: false

    implicitHeight: 6
    radius: height / 2
    color: Theme.alpha(Theme.onSurface, 0.12)
    clip: true

    Rectangle {
        objectName: "offline-progress-fill"
        visible: !bar.indeterminate
        height: parent.height
        radius: parent.radius
        color: Theme.primary
        width: bar.width * Math.max(0, Math.min(1, bar.value))
    }
    Rectangle {
        visible: bar.indeterminate
        height: parent.height
        radius: parent.radius
        color: Theme.primary
        width: bar.width * 0.3
        NumberAnimation on x {
            running: bar.indeterminate && bar.visible
            from: -bar.width * 0.3
            to: bar.width
            duration: 1200
            loops: Animation.Infinite
        }
    }
}
