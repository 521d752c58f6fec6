import QtQuick
import QtQuick.Controls
import Moravine

// One item of the glass capsule: a 56-pixel tap target with a 40-pixel
// circle and a 22-pixel icon; grows when selected, shrinks while pressed.
Item {
    id: item
    objectName: "glass-navigation-" + label
    property string label
    property string destination
    property bool selected: false
    property bool glass: false
    property bool pressed: false
    signal tapped()

    width: 56
    height: 56
    // Two scales that multiply, each on its own curve: the selection one
    // slow, the press one quick both ways.
    property real selectionScale: selected ? 1.06 : 1
    property real pressScale: pressed ? 0.9 : 1
    Behavior on selectionScale { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
    Behavior on pressScale { NumberAnimation { duration: 90; easing.type: Easing.OutQuad } }
    scale: selectionScale * pressScale

    Rectangle {
        anchors.centerIn: parent
        width: 40
        height: 40
        radius: 20
        color: !item.selected ? "transparent"
             : (item.glass ? Qt.rgba(1, 1, 1, 0.30)
                           : Qt.rgba(Theme.primaryContainer.r, Theme.primaryContainer.g, Theme.primaryContainer.b, 0.62))
        border.width: item.selected && item.glass ? 1 : 0
        border.color: Qt.rgba(1, 1, 1, 0.72)
        Behavior on color { ColorAnimation { duration: 220; easing.type: Easing.OutCubic } }
        // The selected glass circle's sheen, white from the top left (34 %)
        // to the bottom right (6 %): a vertical gradient turned 45 degrees back.
        Rectangle {
            objectName: "glass-navigation-sheen"
            anchors.fill: parent
            anchors.margins: 1
            radius: width / 2
            rotation: -45
            opacity: item.selected && item.glass ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.34) }
                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.06) }
            }
        }
    }
    NavigationIcon {
        anchors.centerIn: parent
        name: Navigation.iconName(item.destination, Navigation.playerMode)
        solid: item.selected
        size: 22
        color: item.selected ? (item.glass ? Theme.onSurface : Theme.onPrimaryContainer) : Theme.onSurfaceVariant
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onPressed: item.pressed = true
        onReleased: item.pressed = false
        onCanceled: item.pressed = false
        onClicked: item.tapped()
    }
    Accessible.role: Accessible.Button
    Accessible.name: item.label
    Accessible.checked: item.selected
    ToolTip.visible: mouse.containsMouse
    ToolTip.delay: 600
    ToolTip.text: item.label
}
