import QtQuick
import QtQuick.Controls
import Moravine

// A round transport button: filled and larger for play/pause, tonal else.
Rectangle {
    id: button
    property string icon
    property string tooltip
    property bool filled: false
    signal clicked()

    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    implicitWidth: filled ? 60 : 46
    implicitHeight: implicitWidth
    radius: width / 2
    opacity: enabled ? 1 : 0.38
    color: filled ? (mouse.pressed ? Qt.darker(Theme.primary, 1.15) : Theme.primary)
                  : (mouse.pressed ? Qt.darker(Theme.secondaryContainer, 1.1) : Theme.secondaryContainer)
    PlayerIcon {
        anchors.centerIn: parent
        name: button.icon
        size: button.filled ? 28 : 22
        color: button.filled ? Theme.onPrimary : Theme.onSecondaryContainer
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    ToolTip.visible: mouse.containsMouse && tooltip !== ""
    ToolTip.text: tooltip
}
