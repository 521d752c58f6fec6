import QtQuick
import QtQuick.Controls
import Moravine

// One destination of the side rail: its icon (filled when selected) and,
// unless compact, its label; compact shows the label as a tooltip.
//
// The item is its own pointer area, and the icon and the label are placed
// in it directly: every frame walks each item of the rail.
MouseArea {
    id: item
    property string destination
    property bool selected: false
    property string label
    property bool compact: false
    signal tapped()

    readonly property bool glass: LiquidGlassScope.enabled
    readonly property color foreground: selected ? (glass ? Theme.onSurface : Theme.onPrimaryContainer)
                                                 : Theme.onSurfaceVariant
    implicitHeight: 46
    hoverEnabled: true
    cursorShape: Qt.PointingHandCursor
    onClicked: item.tapped()

    // The surfaces are in the item only while they show (a hidden item keeps
    // its nodes in the scene graph, walked in every frame); below the icon
    // and the label whatever order they come back in.
    Rectangle {
        anchors.fill: parent
        radius: 17
        visible: item.selected && !item.glass
        parent: item.selected && !item.glass ? item : null
        z: -2
        color: Qt.rgba(Theme.primaryContainer.r, Theme.primaryContainer.g, Theme.primaryContainer.b, 0.62)
    }
    LiquidGlassCard {
        anchors.fill: parent
        visible: item.selected && item.glass
        parent: item.selected && item.glass ? item : null
        z: -2
        borderRadius: 17
        dense: true
        padding: 0
        withShadow: false
    }
    Rectangle {
        anchors.fill: parent
        radius: 17
        // Shown only while it tints: every frame walks each shown item.
        visible: color.a > 0
        parent: color.a > 0 ? item : null
        z: -1
        color: Theme.alpha(Theme.onSurface, item.containsMouse && !item.selected ? 0.06 : 0)
    }
    // The icon, then 13 to its right the label, both centred down the item.
    NavigationIcon {
        id: icon
        x: item.compact ? (item.width - icon.width) / 2 : 14
        anchors.verticalCenter: parent.verticalCenter
        name: Navigation.iconName(item.destination, Navigation.playerMode)
        solid: item.selected
        color: item.foreground
    }
    Text {
        textFormat: Text.PlainText
        objectName: "rail-item-label"
        visible: !item.compact
        x: icon.x + icon.width + 13
        anchors.verticalCenter: parent.verticalCenter
        width: item.width - 14 - icon.width - 13 - 4
        text: item.label
        color: item.foreground
        font.pixelSize: 14
        font.weight: item.selected ? Font.ExtraBold : Font.DemiBold
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Accessible.role: Accessible.Button
    Accessible.name: item.label
    ToolTip.visible: item.compact && item.containsMouse
    ToolTip.delay: 500
    ToolTip.text: item.label
}
