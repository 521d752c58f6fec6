import QtQuick
import Moravine

// The frame around the primary pages. Desktop form (embedded in the shell's
// desktop frame, or 960 wide and more): the top bar with destination chips,
// the pages and the mini player, with the side rail of its own when not
// embedded. Narrow form: the top bar with the compact brand, the pages with
// swipes between neighbouring destinations, then the mini player and the
// bottom bar, or, with glass navigation, the floating glass capsule.
Item {
    id: scaffold
    objectName: "player-navigation-scaffold"

    // The destination shown and whether it is the location's own (false
    // while a pushed page covers the scaffold).
    property string destination
    property bool current: true
    property string query
    property string path
    property bool embedded: false
    // The system's bottom safe-area inset (none on desktop windows).
    property real bottomSafeInset: 0
    // What lies beneath the mini player bar (the page background), for its
    // glass frame to frost.
    property Item backdrop: null
    // The kept-alive primary pages.
    readonly property alias pages: pages

    readonly property bool desktopFrame: embedded || width >= 960
    readonly property bool glassNarrow: !desktopFrame && Navigation.glassNavigation
    readonly property bool showMiniPlayer: !(path.startsWith("/settings") || path.startsWith("/about") || path.startsWith("/support"))
    readonly property string miniPlayerName: Navigation.playerMode === "audiobook" ? "AudiobookPlayerBar" : "PlayerBar"

    // The folder tab chosen again takes the folder page back to its list
    // of libraries.
    function select(d) {
        if (d !== destination || !current) Router.go(Navigation.routeOf(d))
        else if (d === "folders") FoldersBack.requestRoot()
    }

    PlayerDesktopNavigationScaffold {
        anchors.fill: parent
        frameActive: !scaffold.embedded && scaffold.desktopFrame
        backdrop: scaffold.backdrop
        destination: scaffold.destination
        compact: Navigation.compactMode
        onSelected: (d) => scaffold.select(d)
        onOpenRoute: (route) => Router.push(route)

        Item {
            anchors.fill: parent

            NavigationTopBar {
                id: topBar
                anchors.left: parent.left
                anchors.right: parent.right
                height: implicitHeight
                destinations: Navigation.visibleDestinations
                destination: scaffold.destination
                showDestinationChips: scaffold.desktopFrame
                isAdmin: Navigation.isAdmin
                onSelected: (d) => scaffold.select(d)
            }

            PrimaryNavigationPages {
                id: pages
                anchors.top: topBar.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                // With glass navigation the pages run down to the window's
                // foot, under the floating capsule (and disc); their scrolling
                // views leave this much room after their content, so that the
                // last row can be scrolled clear of the capsule.
                anchors.bottom: scaffold.glassNarrow ? parent.bottom : miniPlayer.top
                PageInsets.bottom: scaffold.glassNarrow ? glassNavigation.occupiedHeight : 0
                // The capsule frosts these pages: opaque wherever it lies.
                opaque: scaffold.glassNarrow
                destination: scaffold.destination
                active: scaffold.current
                query: scaffold.query
                destinations: Navigation.visibleDestinations
                swipeEnabled: !scaffold.desktopFrame
                onSelected: (d) => scaffold.select(d)
            }

            NamedViewSlot {
                id: miniPlayer
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: bottomBar.top
                viewName: scaffold.miniPlayerName
                viewBackdrop: scaffold.backdrop
                active: scaffold.showMiniPlayer && !scaffold.glassNarrow
            }

            BottomNavigationBar {
                id: bottomBar
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                visible: !scaffold.desktopFrame && !scaffold.glassNarrow
                height: visible ? implicitHeight : 0
                destinations: Navigation.visibleDestinations
                destination: scaffold.destination
                hideLabels: Navigation.compactMode
                compactUi: Navigation.compactUi
                onSelected: (d) => scaffold.select(d)
            }

            GlassBottomNavigation {
                id: glassNavigation
                anchors.fill: parent
                visible: scaffold.glassNarrow
                destinations: Navigation.visibleDestinations
                destination: scaffold.destination
                bottomInset: scaffold.bottomSafeInset
                onSelected: (d) => scaffold.select(d)
                miniPlayer: glassDisc.view
                // The capsule and the disc frost the pages scrolling beneath.
                LiquidGlassScope.backdrop: pages
            }

            NamedViewSlot {
                id: glassDisc
                visible: false
                viewName: "GlassMiniPlayerDisc"
                active: scaffold.glassNarrow && scaffold.showMiniPlayer
            }
        }
    }
}
