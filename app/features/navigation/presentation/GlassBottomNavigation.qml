import QtQuick
import Moravine

// The floating navigation capsule of narrow windows with glass navigation:
// 56 pixels high, 56 per destination plus 18 wide, with the mini player
// disc to its left when there is one; scaled down to fit when disc and
// capsule are wider than the window.
Item {
    id: nav
    objectName: "glass-bottom-navigation"

    property var destinations: []
    property string destination
    property real bottomInset: 0
    property Item miniPlayer: null
    signal selected(string destination)

    readonly property real capsuleWidth: destinations.length * 56 + 18
    readonly property real rowWidth: miniPlayer ? capsuleWidth + 56 + 24 : capsuleWidth
    readonly property real fitScale: miniPlayer && rowWidth > width ? width / rowWidth : 1

    Item {
        id: row
        width: nav.rowWidth
        height: 56
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: nav.bottomInset + 12
        scale: nav.fitScale
        transformOrigin: Item.Bottom

        Item {
            id: discSlot
            width: nav.miniPlayer ? 56 + 24 : 0
            height: 56
            Component.onCompleted: if (nav.miniPlayer) nav.miniPlayer.parent = discSlot
        }

        Item {
            objectName: "glass-navigation-clip"
            x: discSlot.width
            width: nav.capsuleWidth
            height: 56
            LiquidGlassCapsule {
                anchors.fill: parent
                visible: LiquidGlassScope.enabled
            }
            Rectangle {
                anchors.fill: parent
                visible: !LiquidGlassScope.enabled
                radius: 28
                color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, Theme.dark ? 0.62 : 0.72)
                border.width: 1
                border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.4)
            }
            Row {
                anchors.centerIn: parent
                Repeater {
                    model: nav.destinations
                    GlassNavigationItem {
                        required property string modelData
                        label: Navigation.label(modelData)
                        destination: modelData
                        selected: nav.destination === modelData
                        glass: LiquidGlassScope.enabled
                        onTapped: nav.selected(modelData)
                    }
                }
            }
        }
    }
}
