import QtQuick
import Moravine

// The side rail: brand header, one item per visible destination, then the
// utility entries (downloads, library management for administrators, server
// settings) and, expanded, the product name.
Item {
    id: rail
    objectName: "player-side-navigation"

    property string destination
    property bool compact: false
    property bool hasSwitchMode: false
    property bool hasCollapseRail: false
    property bool hasExpandRail: false

    signal selected(string destination)
    signal openRoute(string route)
    signal switchMode()
    signal collapseRail()
    signal expandRail()

    readonly property real sideMargin: compact ? 10 : 16
    width: compact ? 78 : 236

    Column {
        id: head
        x: rail.sideMargin
        y: 18
        width: rail.width - 2 * rail.sideMargin
        spacing: 0

        Item {
            objectName: "player-navigation-header"
            width: parent.width
            height: 40
            NavigationBrand {
                anchors.verticalCenter: parent.verticalCenter
                anchors.horizontalCenter: rail.compact ? parent.horizontalCenter : undefined
                width: rail.compact ? implicitWidth : parent.width
                collapsed: rail.compact
                hasBrandAction: rail.hasSwitchMode
                // Collapsed: hide when possible, else show; expanded: hide.
                hasToggle: rail.hasCollapseRail || (rail.compact && rail.hasExpandRail)
                tooltip: rail.hasCollapseRail ? L10n.current.text("navigation.hideRail")
                                              : (rail.compact && rail.hasExpandRail ? L10n.current.text("navigation.showRail") : "")
                onToggled: rail.hasCollapseRail ? rail.collapseRail() : rail.expandRail()
                onBrandActivated: rail.switchMode()
            }
        }
        // The destinations, 34 below the header, each followed by a gap of
        // 6: one column of them (every frame walks each item of the rail).
        Column {
            width: parent.width
            topPadding: 34
            bottomPadding: 6
            spacing: 6
            Repeater {
                model: Navigation.visibleDestinations
                RailItem {
                    required property string modelData
                    objectName: "player-navigation-" + modelData
                    width: head.width
                    destination: modelData
                    selected: rail.destination === modelData
                    label: Navigation.label(modelData, Navigation.playerMode)
                    compact: rail.compact
                    onTapped: rail.selected(modelData)
                }
            }
        }
    }

    Column {
        id: foot
        x: rail.sideMargin
        width: rail.width - 2 * rail.sideMargin
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        spacing: 6

        RailUtilityItem {
            objectName: "player-navigation-downloads"
            width: parent.width
            icon: "download"
            label: L10n.current.text("navigation.downloads")
            compact: rail.compact
            onTapped: rail.openRoute("/downloads")
        }
        RailUtilityItem {
            objectName: "player-navigation-management"
            width: parent.width
            visible: Navigation.isAdmin
            icon: "library"
            label: L10n.current.text("navigation.libraryManagement")
            compact: rail.compact
            onTapped: rail.openRoute("/management")
        }
        RailUtilityItem {
            objectName: "player-navigation-settings"
            width: parent.width
            icon: "settings"
            label: L10n.current.text("navigation.serverSettings")
            compact: rail.compact
            onTapped: rail.openRoute("/settings")
        }
        // 14 units above the product name: the column's spacing on both
        // sides of this spacer and its own 2.
        Item { objectName: "player-navigation-name-gap"; width: 1; height: 2; visible: !rail.compact }
        Text {
            objectName: "player-navigation-product-name"
            textFormat: Text.PlainText
            visible: !rail.compact
            width: parent.width
            text: L10n.current.text("navigation.productName")
            color: Theme.onSurfaceVariant
            opacity: 0.7
            font.pixelSize: 11
            elide: Text.ElideRight
        }
    }
}
