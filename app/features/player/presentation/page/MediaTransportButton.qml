import QtQuick
import QtQuick.Controls
import Moravine

// A round transport button: previous, play/pause or next. Without an action
// (`actionEnabled` false) or while busy it is disabled; busy shows a ring in
// place of the glyph. The prominent one is filled with the primary gradient
// unless flat or disabled. A disabled one still takes the press, so a click
// on it does not fall through to what lies under it.
Item {
    id: button
    property real size: 46
    property string tooltip
    property string icon
    property bool actionEnabled: true
    property bool primary: false
    property real iconSize: 27
    property bool busy: false
    property bool flat: false
    signal pressed()

    readonly property bool live: actionEnabled && !busy
    enabled: live
    implicitWidth: size
    implicitHeight: size
    DisabledPressCatcher { item: button }

    // The disc, the glows, the fill and the ring are in the button only while
    // they show (a hidden item keeps its nodes in the scene graph, walked in
    // every frame); they stack by their z whatever order they come back in.
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        visible: !button.flat && !button.primary
        parent: !button.flat && !button.primary ? button : null
        z: -4
        color: Theme.surfaceContainerHighest
    }
    // The prominent button's two glows and its diagonal fill, top left to
    // bottom right (none when flat or disabled).
    readonly property bool filled: primary && !flat && live
    PlayerShadowBox {
        objectName: "transport-primary-glow"
        anchors.fill: parent
        anchors.margins: -1
        visible: button.filled
        parent: button.filled ? button : null
        z: -3
        radius: width / 2
        shadowColor: Theme.alpha(Theme.primary, 0.3)
        shadowBlur: 16
    }
    PlayerShadowBox {
        objectName: "transport-primary-drop-glow"
        anchors.fill: parent
        visible: button.filled
        parent: button.filled ? button : null
        z: -2
        radius: width / 2
        shadowColor: Theme.alpha(Theme.primary, 0.44)
        shadowOffsetY: 9
        shadowBlur: 22
    }
    Rectangle {
        objectName: "transport-primary-fill"
        anchors.fill: parent
        radius: width / 2
        visible: button.filled
        parent: button.filled ? button : null
        z: -1
        // A vertical gradient turned 45 degrees back runs corner to corner.
        rotation: -45
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.primaryContainer }
            GradientStop { position: 1; color: Theme.primary }
        }
    }
    SmallSpinner {
        anchors.centerIn: parent
        visible: button.busy
        parent: button.busy ? button : null
        size: 0.62 * button.iconSize
        color: button.flat ? Theme.onSurface : button.primary ? Theme.onPrimary : Theme.primary
    }
    PlayerIcon {
        anchors.centerIn: parent
        visible: !button.busy
        name: button.icon
        size: button.iconSize
        color: !button.live ? Theme.alpha(Theme.onSurface, 0.26)
               : button.flat && button.primary ? Theme.primary
               : button.flat ? Theme.alpha(Theme.onSurface, 0.84)
               : button.primary ? Theme.onPrimary : Theme.onSurface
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
    ToolTip.visible: mouse.containsMouse && button.tooltip !== ""
    ToolTip.delay: 500
    ToolTip.text: button.tooltip
}
