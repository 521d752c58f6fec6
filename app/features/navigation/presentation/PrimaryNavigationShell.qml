import QtQuick
import Moravine

// The frame of every route inside the shell.
//
// At 960 logical pixels wide and more, on a primary destination or the
// player route, the shell draws the desktop frame with the floating side
// rail (hidden and shown again on the player route only); otherwise the
// content alone. The content is the navigation scaffold with the kept-alive
// primary pages of the current destination (the last one while another page
// is shown) and, while no primary destination is shown, the shell's
// navigator above it: the player pages as they are, any other page over the
// detail player bar.
Item {
    id: shell
    objectName: "primary-navigation-shell"

    // The shell's stack entries (maps as in Router.stack), bottom first.
    property var entries: []

    readonly property var topEntry: entries.length > 0 ? entries[entries.length - 1] : null
    readonly property string path: topEntry ? topEntry.path : ""
    readonly property string query: topEntry && topEntry.query && topEntry.query.q !== undefined ? String(topEntry.query.q) : ""
    // The primary destination of the path under the current switches, or "".
    readonly property string destination: {
        Navigation.foldersBrowseEnabled
        Navigation.musicDownloadSearchEnabled
        return Navigation.primaryDestinationFor(path)
    }
    readonly property bool isPlayerRoute: Navigation.isPlayerRoute(path)
    readonly property bool showDetailPlayerBar: Navigation.shouldShowDetailPlayerBar(path)
    // The mini player under a pushed page: the music one, the audiobook
    // one on a book's page, or none.
    readonly property string detailPlayerBarView: Navigation.detailPlayerBarView(path)
    readonly property bool desktop: width >= 960 && (destination !== "" || isPlayerRoute)
    // The last primary destination shown (discover before any).
    property string lastDestination: destination !== "" ? destination : "discover"
    // The side rail is hidden (only ever on the player route).
    property bool railHidden: false
    property string _previousDestination: destination

    onDestinationChanged: {
        if (destination !== _previousDestination) releasePrimaryPageFocus()
        if (destination !== "") {
            lastDestination = destination
            if (_previousDestination === "") railHidden = false
        }
        _previousDestination = destination
    }

    // Takes the keyboard focus away from whatever holds it (a search field of
    // the page being left).
    function releasePrimaryPageFocus() {
        Navigation.releasePrimaryPageFocus(shell)
    }

    // The page background: what the floating rail and the mini player bars
    // lie on, and so what their glass frosts.
    Rectangle {
        id: shellBackground
        objectName: "shell-background"
        anchors.fill: parent
        color: Theme.pageBackground
    }

    PlayerDesktopNavigationScaffold {
        id: frame
        anchors.fill: parent
        backdrop: shellBackground
        frameActive: shell.desktop
        destination: shell.isPlayerRoute ? "" : shell.destination
        compact: Navigation.compactMode
        railHidden: shell.isPlayerRoute && shell.railHidden
        canSwitchMode: shell.isPlayerRoute
        canCollapseRail: shell.isPlayerRoute
        canExpandRail: shell.isPlayerRoute
        onSelected: (d) => shell.select(d)
        onOpenRoute: (route) => Router.push(route)
        onSwitchMode: shell.switchModeThenTracks()
        onCollapseRail: shell.railHidden = true
        onExpandRail: shell.railHidden = false

        PlayerDesktopNavigationScope {
            id: scopeItem
            objectName: "player-desktop-navigation-scope"
            anchors.fill: parent
            active: shell.desktop
            railHidden: shell.isPlayerRoute && shell.railHidden

            // Bottom layer: the primary pages.
            PlayerNavigationScaffold {
                id: scaffold
                anchors.fill: parent
                destination: shell.destination !== "" ? shell.destination : shell.lastDestination
                current: shell.destination !== ""
                query: shell.query
                path: shell.path
                embedded: shell.desktop && shell.destination !== ""
                backdrop: shellBackground
                // Covered by a pushed page: not shown, no input, its pages
                // keep their state. It also leaves the window meanwhile: a
                // hidden item keeps its nodes in the scene graph, and the
                // software renderer walks them in every frame of the page on
                // top (the player page's lyrics draw many).
                visible: shell.destination !== ""
                enabled: shell.destination !== ""
                parent: shell.destination !== "" ? scopeItem : null
            }

            // Top layer: the shell's navigator with the pushed pages.
            Rectangle {
                id: pushedLayer
                objectName: "shell-pushed-layer"
                anchors.fill: parent
                visible: shell.destination === ""
                color: shell.isPlayerRoute ? "transparent" : Theme.pageBackground

                RouteStack {
                    id: navigator
                    objectName: "shell-navigator"
                    anchors.top: parent.top
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: playerBar.top
                    // Primary routes show the kept-alive pages instead.
                    entries: shell.entries.filter(e => Navigation.primaryDestinationFor(e.path) === "")
                }

                NamedViewSlot {
                    id: playerBar
                    objectName: "detail-player-bar"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    viewName: shell.detailPlayerBarView !== "" ? shell.detailPlayerBarView : "PlayerBar"
                    viewBackdrop: shellBackground
                    active: !shell.isPlayerRoute && shell.detailPlayerBarView !== ""
                }
            }
        }
    }

    // A destination chosen in the rail. The folder tab chosen while the
    // folder page is showing takes it back to its list of libraries.
    function select(d) {
        if (d === "folders" && shell.destination === "folders") FoldersBack.requestRoot()
        else Router.go(Navigation.routeOf(d))
    }

    // Toggles the player mode and, once done, goes to the tracks while the
    // shell is still there.
    function switchModeThenTracks() {
        Navigation.togglePlayerModeThenGo("/tracks", shell)
    }
}
