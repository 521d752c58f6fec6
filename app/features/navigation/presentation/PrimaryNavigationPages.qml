import QtQuick
import Moravine

// Keeps every primary page that was shown alive: one page per pair of
// player mode and destination, created the first time that destination is
// shown in that mode and kept until the shell goes. Only the page of the
// current pair is shown and takes input; the others keep their state,
// hidden. Narrow windows move between neighbouring pages with swipes
// (PrimaryPageTransition).
Item {
    id: holder
    objectName: "primary-navigation-pages"

    property string destination
    // The destination is the location's own (not only the last one shown
    // under a pushed page).
    property bool active: true
    property string query
    property var destinations: []
    property bool swipeEnabled: false
    // Painted over the page background throughout (for glass that frosts
    // the pages: a page that leaves some of its box empty would otherwise
    // show through as a dark patch in the glass).
    property bool opaque: false
    signal selected(string destination)

    readonly property string mode: Navigation.playerMode
    // "mode/destination" pairs in the order they were first shown.
    property var visitedPages: []
    property var _items: ({})

    // The page of a pair, or null while it was never shown.
    function pageItem(mode, destination) { return _items[mode + "/" + destination] || null }

    function _routeProperties(d) {
        return {
            routeParams: ({}),
            routeQuery: d === "tracks" && holder.query !== "" ? { q: holder.query } : ({}),
            routeLocation: Navigation.routeOf(d),
            backButtonVisible: false
        }
    }

    function pageFor(d, create) {
        const key = mode + "/" + d
        let page = _items[key] || null
        if (!page && create && d !== "") {
            page = Router.createNamedPage(Navigation.primaryPageFor(d, mode), _routeProperties(d), transition.content)
            if (!page) return null
            page.objectName = page.objectName || ("primary-page-" + key)
            page.width = Qt.binding(() => transition.width)
            page.height = Qt.binding(() => transition.height)
            _items[key] = page
            visitedPages = visitedPages.concat([key])
        }
        return page
    }

    // Every page with its pair, for the transition to place.
    function allPages() {
        const list = []
        for (const key of visitedPages) {
            const slash = key.indexOf("/")
            list.push({ mode: key.substring(0, slash), destination: key.substring(slash + 1), item: _items[key] })
        }
        return list
    }

    onQueryChanged: {
        if (!active) return
        for (const key of visitedPages) {
            const page = _items[key]
            if (key.endsWith("/tracks") && page && page.routeQuery !== undefined)
                page.routeQuery = query !== "" ? { q: query } : ({})
        }
    }
    onModeChanged: transition.refresh()

    Component.onDestruction: {
        for (const key of visitedPages) Router.destroyPage(_items[key])
        _items = {}
    }

    Rectangle {
        anchors.fill: parent
        visible: holder.opaque
        color: Theme.pageBackground
    }

    PrimaryPageTransition {
        id: transition
        anchors.fill: parent
        destination: holder.destination
        destinations: holder.destinations
        swipeEnabled: holder.swipeEnabled
        mode: holder.mode
        pageFor: holder.pageFor
        allPages: holder.allPages
        onSelected: (d) => holder.selected(d)
    }
}
