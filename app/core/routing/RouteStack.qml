import QtQuick
import Moravine

// A navigator: one page per entry of a router stack (maps as in
// Router.stack), kept alive while its entry stays on the stack. Only the top
// page is shown and takes input. A page that opens above the current one
// slides in from the side; a page that goes away slides out.
//
// A page covered by another leaves the window meanwhile (no parent item; it
// keeps its state and its size): a hidden item keeps its nodes in the scene
// graph, and the renderer walks them in every frame of the page on top.
Item {
    id: navigator

    // The entries to show, bottom first.
    property var entries: []
    // Whether pushes and pops are animated.
    property bool animated: true
    // The page item of the top entry.
    readonly property Item currentPage: _currentPage

    property Item _currentPage: null
    property var _pages: ({})
    property var _keys: []

    clip: true

    onEntriesChanged: _sync()
    Component.onCompleted: _sync()
    Component.onDestruction: {
        for (const key of _keys) Router.destroyPage(_pages[key])
        _pages = {}
        _keys = []
    }

    function _place(page) {
        page.width = Qt.binding(() => navigator.width)
        page.height = Qt.binding(() => navigator.height)
    }

    // Shows a page in the navigator, or hides it and takes it out of the
    // window.
    function _setShown(page, shown) {
        if (shown) {
            if (page.parent !== navigator) page.parent = navigator
            page.visible = true
        } else {
            page.visible = false
            if (page.parent !== null) page.parent = null
        }
    }

    function _show(topKey) {
        for (const key of _keys) {
            const page = _pages[key]
            const top = key === topKey
            _setShown(page, top)
            page.enabled = top
            if (top) page.x = 0
        }
    }

    function _sync() {
        slideIn.complete()
        slideOut.complete()
        const wanted = {}
        for (const entry of entries) wanted[String(entry.key)] = true
        const oldKeys = _keys
        const oldTop = oldKeys.length > 0 ? oldKeys[oldKeys.length - 1] : ""
        const leaving = []
        for (const key of oldKeys) {
            if (!wanted[key]) {
                leaving.push({ key: key, page: _pages[key] })
                delete _pages[key]
            }
        }
        const keys = []
        for (let i = 0; i < entries.length; ++i) {
            const entry = entries[i]
            const key = String(entry.key)
            let page = _pages[key]
            if (!page) {
                page = Router.createPage(entry, navigator)
                if (!page) continue
                _place(page)
                _pages[key] = page
            }
            page.z = i
            keys.push(key)
        }
        _keys = keys
        const top = keys.length > 0 ? keys[keys.length - 1] : ""
        _currentPage = top ? _pages[top] : null
        const pushed = top !== "" && oldTop !== "" && top !== oldTop && oldKeys.indexOf(top) < 0
        const poppedPage = leaving.find(l => l.key === oldTop)
        if (animated && pushed && _pages[oldTop]) {
            // The page below stays visible until the new one has arrived.
            const below = _pages[oldTop]
            _show(top)
            _setShown(below, true)
            const page = _pages[top]
            page.x = navigator.width
            slideIn.target = page
            slideIn.below = below
            slideIn.start()
        } else {
            _show(top)
        }
        for (const l of leaving) {
            if (animated && poppedPage && l === poppedPage && navigator.visible) {
                l.page.z = keys.length + 1
                l.page.enabled = false
                slideOut.target = l.page
                slideOut.start()
            } else {
                Router.destroyPage(l.page)
            }
        }
    }

    NumberAnimation {
        id: slideIn
        property Item below: null
        property: "x"
        to: 0
        duration: 300
        easing.type: Easing.OutCubic
        onFinished: {
            if (below && below !== navigator._currentPage && navigator._keys.some(k => navigator._pages[k] === below))
                navigator._setShown(below, false)
            below = null
        }
    }

    NumberAnimation {
        id: slideOut
        property: "x"
        from: 0
        to: navigator.width
        duration: 260
        easing.type: Easing.OutCubic
        onFinished: {
            if (target) Router.destroyPage(target)
            target = null
        }
    }
}
