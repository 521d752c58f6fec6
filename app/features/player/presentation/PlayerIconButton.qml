import QtQuick
import QtQuick.Controls
import Moravine

// A compact round icon button with a tooltip; dimmed and inert while
// disabled. A dimmed button still takes the press, so a click on it does not
// fall through to what lies under it (a bar that opens the player, a row).
Item {
    id: button
    property string icon
    property string tooltip
    property real iconSize: 22
    property color color: Theme.onSurface
    signal clicked()

    implicitWidth: iconSize + 18
    implicitHeight: iconSize + 18

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        // Shown, and in the button, only while it tints: every frame walks
        // each item in the scene, hidden ones too. Below the glyph whatever
        // order it comes back in.
        visible: color.a > 0
        parent: color.a > 0 ? button : null
        z: -1
        color: Theme.alpha(Theme.onSurface, mouse.pressed ? 0.12 : mouse.containsMouse ? 0.06 : 0)
    }
    PlayerIcon {
        anchors.centerIn: parent
        name: button.icon
        size: button.iconSize
        color: button.enabled ? button.color : Theme.alpha(Theme.onSurface, 0.26)
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    DisabledPressCatcher { item: button }
    Accessible.role: Accessible.Button
    Accessible.name: button.tooltip
    ToolTip.visible: mouse.containsMouse && button.tooltip !== ""
    ToolTip.delay: 500
    ToolTip.text: button.tooltip
}
