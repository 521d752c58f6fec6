import QtQuick
import QtQuick.Controls
import Moravine

// The bar's circular play button: a 42-unit disc with a fixed lavender
// gradient (the same in light and dark themes) holding a play or pause sign.
Item {
    id: button
    objectName: "mini-play-button"
    property bool isPlaying: false
    property string tooltip
    signal pressed()

    implicitWidth: 42
    implicitHeight: 42

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: "#CFC2FF" }
            GradientStop { position: 1; color: "#8063F4" }
        }
        rotation: -45
    }
    PlayerIcon {
        anchors.centerIn: parent
        name: button.isPlaying ? "pause" : "play"
        size: 22
        color: "#17132A"
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.pressed()
    }
    Accessible.role: Accessible.Button
    Accessible.name: button.tooltip
    ToolTip.visible: mouse.containsMouse
    ToolTip.delay: 500
    ToolTip.text: button.tooltip
}
