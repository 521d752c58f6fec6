import QtQuick
import QtQuick.Controls
import Moravine

// A round 40-unit header action with a tooltip; glass when the glass effect
// is on, else a faint disc (primary-tinted while active).
Item {
    id: action
    property string icon
    property string tooltip
    property bool active: false
    property color activeColor: Theme.primary
    signal pressed()
    // Read on the action: the disc and the glass leave it when they do not
    // show, and out of it they would see no glass scope.
    readonly property bool glass: LiquidGlassScope.enabled

    implicitWidth: 40
    implicitHeight: 40

    Loader {
        anchors.fill: parent
        active: action.glass
        visible: active
        // Out of the action unless it shows (a hidden item is walked in
        // every frame too); below the glyph.
        parent: action.glass ? action : null
        z: -1
        sourceComponent: LiquidGlassRound { diameter: 40 }
    }
    Rectangle {
        anchors.fill: parent
        visible: !action.glass
        parent: action.glass ? null : action
        z: -1
        radius: width / 2
        color: action.active ? Theme.alpha(Theme.primary, 0.24) : Theme.alpha(Theme.onSurface, mouse.pressed ? 0.14 : 0.07)
    }
    PlayerIcon {
        anchors.centerIn: parent
        name: action.icon
        size: 22
        color: !action.enabled ? Theme.alpha(Theme.onSurface, 0.26)
               : action.active ? action.activeColor : Theme.alpha(Theme.onSurface, 0.84)
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: action.pressed()
    }
    Accessible.role: Accessible.Button
    Accessible.name: action.tooltip
    ToolTip.visible: mouse.containsMouse && action.tooltip !== ""
    ToolTip.delay: 500
    ToolTip.text: action.tooltip
}
