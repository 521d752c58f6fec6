import QtQuick
import QtQuick.Controls
import Moravine

// The desktop frame: the floating side rail beside the content, or, while
// the rail is hidden, the content alone with a floating brand button that
// shows the rail again. With `frameActive` off the content simply fills the
// frame.
Item {
    id: frame
    objectName: frameActive ? "player-desktop-navigation-scaffold" : "player-navigation-plain-frame"

    property bool frameActive: true
    // The selected destination ("" on pages that are not primary).
    property string destination
    property bool compact: false
    property bool railHidden: false
    // Which optional actions the rail offers.
    property bool canSwitchMode: false
    property bool canCollapseRail: false
    property bool canExpandRail: false
    // What lies beneath the floating rail (the page background), for its
    // glass to frost; none leaves the glass its tint alone.
    property Item backdrop: null
    default property alias content: contentClip.data

    signal selected(string destination)
    signal openRoute(string route)
    signal switchMode()
    signal collapseRail()
    signal expandRail()

    readonly property bool railShown: frameActive && !railHidden
    // The compact card style's corners, for the rail's card and the
    // content's leading corners.
    readonly property real cardRadius: LiquidGlass.cardStyle(LiquidGlassScope.dark, true).cornerRadius

    LiquidGlassCard {
        id: railCard
        objectName: "player-navigation-floating"
        visible: frame.railShown
        // Hidden, the rail also leaves the window (a hidden item keeps its
        // nodes in the scene graph, and the renderer walks them in every
        // frame); below the content whatever order it comes back in.
        parent: frame.railShown ? frame : null
        z: -1
        x: 10
        y: 10
        width: rail.width
        height: frame.height - 20
        dense: true
        borderRadius: frame.cardRadius
        padding: 0
        // The rail and its selected item frost what lies beneath the rail.
        LiquidGlassScope.backdrop: frame.backdrop

        PlayerSideNavigation {
            id: rail
            height: railCard.height
            destination: frame.destination
            compact: frame.compact
            hasSwitchMode: frame.canSwitchMode
            hasCollapseRail: frame.canCollapseRail
            hasExpandRail: frame.canExpandRail
            onSelected: (d) => frame.selected(d)
            onOpenRoute: (route) => frame.openRoute(route)
            onSwitchMode: frame.switchMode()
            onCollapseRail: frame.collapseRail()
            onExpandRail: frame.expandRail()
        }
    }

    // Beside the rail the content is clipped to its box with the two left
    // corners rounded: the corners outside the curve are covered in the
    // colour of what lies under the frame (the page background).
    Item {
        objectName: "player-navigation-content-clip"
        x: frame.railShown ? railCard.x + railCard.width + 4 : 0
        width: frame.width - x
        height: frame.height
        clip: frame.railShown

        Item {
            id: contentClip
            anchors.fill: parent
        }
        LeadingCornerCap {
            objectName: "player-navigation-content-corner-top"
            visible: frame.railShown
            radius: frame.cardRadius
            color: Theme.pageBackground
        }
        LeadingCornerCap {
            objectName: "player-navigation-content-corner-bottom"
            visible: frame.railShown
            y: parent.height - height
            atBottom: true
            radius: frame.cardRadius
            color: Theme.pageBackground
        }
    }

    NavigationBrand {
        objectName: "player-navigation-brand-overlay"
        visible: frame.frameActive && frame.railHidden
        // Hidden, out of the window too (as the rail); it is the frame's
        // last child, so it comes back on top.
        parent: visible ? frame : null
        x: 10
        y: 18
        collapsed: true
        hasToggle: true
        tooltip: L10n.current.text("navigation.showRail")
        onToggled: frame.expandRail()
    }
}
