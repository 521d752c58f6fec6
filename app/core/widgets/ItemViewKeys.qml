import QtQuick
import Moravine

// The keyboard walk through a ListView or GridView whose rows or cards are
// otherwise only clicked. Put it inside the view and give the view
//     activeFocusOnTab: true
//     readonly property int takesArrowKeys: Qt.Vertical   // a grid: | Qt.Horizontal
//     Keys.onPressed: (event) => walk.handleKey(event)
// The view's own key navigation moves its current item with the arrows;
// this keeps that item in view, starts on the first one in view when Tab
// brings the focus in, and reports Return (`activated`) and the menu key or
// Shift+F10 (`menuRequested`). Ring the current item while `view.activeFocus`.
// A view that sits in a page's own Flickable (a rail of a longer page)
// names it as `enclosingView`: the page then scrolls to keep the current
// item in sight too.
QtObject {
    id: walk
    required property Flickable view
    property Flickable enclosingView: null
    signal activated(int index, Item item)
    signal menuRequested(int index, Item item)

    readonly property bool _horizontal: view.orientation === ListView.Horizontal

    function _inView(item) {
        if (item === null) return false
        if (_horizontal) return item.x + item.width > view.contentX && item.x < view.contentX + view.width
        return item.y + item.height > view.contentY && item.y < view.contentY + view.height
    }
    function _keepInView() {
        if (!view.activeFocus || view.currentIndex < 0) return
        view.positionViewAtIndex(view.currentIndex, ListView.Contain)
        if (enclosingView !== null && view.currentItem !== null)
            ScrollIntoView.vertically(enclosingView, view.currentItem)
    }
    function handleKey(event) {
        const item = view.currentItem
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            if (item) walk.activated(view.currentIndex, item)
            event.accepted = true
        } else if (event.key === Qt.Key_Menu
                   || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            if (item) walk.menuRequested(view.currentIndex, item)
            event.accepted = true
        }
    }

    property Connections _follow: Connections {
        target: walk.view
        function onActiveFocusChanged() {
            const v = walk.view
            if (!v.activeFocus || v.count === 0) return
            if (!walk._inView(v.currentItem)) {
                // The first row or card in view (below a header, if any).
                if (walk._horizontal) {
                    for (let x = v.contentX; x < v.contentX + v.width; x += 8) {
                        const i = v.indexAt(x, v.contentY + v.height / 2)
                        if (i >= 0) { v.currentIndex = i; break }
                    }
                } else {
                    for (let y = v.contentY; y < v.contentY + v.height; y += 8) {
                        const i = v.indexAt(v.contentX + v.width / 2, y)
                        if (i >= 0) { v.currentIndex = i; break }
                    }
                }
            }
            walk._keepInView()
        }
        function onCurrentIndexChanged() { walk._keepInView() }
    }
}
