import QtQuick
import Moravine

// A small busy spinner. Plain property animation, so that the page may go
// away at any moment while it turns.
Item {
    id: spinner

    property bool running: true
    property color color: Theme.primary

    implicitWidth: 32
    implicitHeight: 32
    visible: running

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: Math.max(2, spinner.width / 10)
        border.color: Qt.rgba(spinner.color.r, spinner.color.g, spinner.color.b, 0.25)
    }
    Item {
        id: arm
        anchors.fill: parent
        Rectangle {
            width: Math.max(4, spinner.width / 5)
            height: width
            radius: width / 2
            x: (spinner.width - width) / 2
            y: 0
            color: spinner.color
        }
        RotationAnimation on rotation {
            running: spinner.running && spinner.visible
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
        }
    }
}
