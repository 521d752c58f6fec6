import QtQuick
import Moravine

// A small globe: an outline, a meridian and the equator.
Item {
    id: icon
    property color color: Theme.primary
    implicitWidth: 16
    implicitHeight: 16

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.color: icon.color
        border.width: 1.5
    }
    Rectangle {
        anchors.centerIn: parent
        width: parent.width * 0.45
        height: parent.height
        radius: width / 2
        color: "transparent"
        border.color: icon.color
        border.width: 1.2
    }
    Rectangle {
        anchors.centerIn: parent
        width: parent.width
        height: 1.2
        color: icon.color
    }
}
