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

    // The disc is built again whenever its slot comes back (after settings,
    // a move across 960 pixels, glass switched on): each new one moves into
    // the capsule row, so that its place never stays empty.
    function adoptMiniPlayer() {
        if (miniPlayer && miniPlayer.parent !== discSlot) miniPlayer.parent = discSlot
    }
    onMiniPlayerChanged: adoptMiniPlayer()

    // The height the capsule takes at the bottom of the window with its lift:
    // the room pages leave after their content so that their last rows can
    // be scrolled clear of it.
    readonly property real occupiedHeight: 56 + bottomInset + 12
    readonly property real capsuleWidth: destinations.length * 56 + 18
    // The disc's slot: its own width (the landscape capsule with the lyric
    // line is wider than the round disc) and a gap; none without a track.
    readonly property real discSlotWidth: miniPlayer && miniPlayer.implicitWidth > 0 ? miniPlayer.implicitWidth + 14 : 0
    readonly property real rowWidth: capsuleWidth + discSlotWidth
    readonly property real fitScale: discSlotWidth > 0 && rowWidth > width ? width / rowWidth : 1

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
            width: nav.discSlotWidth
            height: 56
            Component.onCompleted: nav.adoptMiniPlayer()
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
            // Without glass: a translucent capsule over a blur of what lies
            // beneath (sigma 18), with a soft shadow 6 units down; painted
            // once and kept while nothing beneath it changes.
            Loader {
                anchors.fill: parent
                active: !LiquidGlassScope.enabled
                sourceComponent: Item {
                    PlayerShadowBox {
                        objectName: "glass-navigation-shadow"
                        anchors.fill: parent
                        radius: 28
                        shadowColor: Qt.rgba(0, 0, 0, Theme.dark ? 0.35 : 0.12)
                        shadowOffsetY: 6
                        shadowBlur: 20
                    }
                    PlayerBlurLayer {
                        objectName: "glass-navigation-blur"
                        anchors.fill: parent
                        blurSigma: 18
                        borderRadius: 28
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 28
                        color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, Theme.dark ? 0.62 : 0.72)
                        border.width: 1
                        border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.4)
                    }
                }
            }
            Row {
                anchors.centerIn: parent
                Repeater {
                    model: nav.destinations
                    GlassNavigationItem {
                        required property string modelData
                        label: Navigation.label(modelData, Navigation.playerMode)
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
