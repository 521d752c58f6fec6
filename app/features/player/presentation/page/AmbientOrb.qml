import QtQuick

// A soft glow: a faint disc with a brighter core; lets pointers through.
Item {
    id: orb
    property real diameter: 400
    property color color: "white"
    width: diameter
    height: diameter
    Repeater {
        model: 4
        Rectangle {
            required property int index
            anchors.centerIn: parent
            width: orb.diameter * (1 - index * 0.22)
            height: width
            radius: width / 2
            color: orb.color
            opacity: 0.22 + index * 0.08
        }
    }
}
