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
    // Space the pages keep scrollable below their last rows (the floating
    // glass capsule lies over the bottom of the pages).
    property real bottomInset: 0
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
            applyBottomInset()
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

    // Every vertical scroller of a page that reaches the page's bottom edge
    // gets `bottomInset` on top of its own bottom margin, so its content
    // scrolls clear of what lies over the bottom. Scrollers loaded later
    // (a loader that finishes) are found then.
    property var _insetBases: new Map()
    property var _watchedLoaders: new Set()
    onBottomInsetChanged: applyBottomInset()
    onDestinationChanged: applyBottomInset()
    onHeightChanged: applyBottomInset()
    function applyBottomInset() { Qt.callLater(holder._applyInsetToAll) }
    function _applyInsetToAll() {
        for (const key of visitedPages) {
            const page = _items[key]
            if (page) _applyInset(page, page)
        }
    }
    function _isVerticalScroller(item) {
        if (item.contentY === undefined || item.bottomMargin === undefined || item.flicking === undefined) return false
        if (item.orientation !== undefined) return item.orientation === ListView.Vertical
        if (item.flow !== undefined) return item.flow === GridView.FlowLeftToRight
        return item.flickableDirection !== Flickable.HorizontalFlick
    }
    function _applyInset(page, item) {
        const children = item.children
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            if (_isVerticalScroller(child)) {
                const bottom = child.mapToItem(page, 0, child.height).y
                const base = _insetBases.has(child) ? _insetBases.get(child) : child.bottomMargin
                if (bottom >= page.height - 1 || _insetBases.has(child)) {
                    _insetBases.set(child, base)
                    child.bottomMargin = base + (bottom >= page.height - 1 ? bottomInset : 0)
                }
                continue
            }
            if (child.sourceComponent !== undefined && child.loaded !== undefined && !_watchedLoaders.has(child)) {
                _watchedLoaders.add(child)
                child.loaded.connect(holder.applyBottomInset)
            }
            _applyInset(page, child)
        }
    }

    Component.onDestruction: {
        for (const key of visitedPages) Router.destroyPage(_items[key])
        _items = {}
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
