import QtQuick
import QtQuick.Controls
import Moravine

// A round icon button of the video player's bars (white glyphs on the
// picture's dark gradients).
Item {
    id: button
    property string icon
    property string tip
    property real size: 44
    property real iconSize: 24
    property color color: "white"
    signal clicked()

    implicitWidth: size
    implicitHeight: size
    opacity: enabled ? 1 : 0.38

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(1, 1, 1, tap.pressed ? 0.22 : (tap.containsMouse ? 0.12 : 0))
    }
    MvIcon { anchors.centerIn: parent; name: button.icon; size: button.iconSize; color: button.color }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    ToolTip.visible: tip !== "" && tap.containsMouse
    ToolTip.delay: 500
    ToolTip.text: tip
}
