import QtQuick
import Moravine

// The portrait player's middle: four pages side by side (spectrum, info, the
// overview, lyrics), opening on the overview and back on it whenever the
// track changes. The pages follow a horizontal drag one to one; on release
// the stage moves one page when the drag went far enough (18 % of the width,
// 48..88) or was flung fast enough (420), else it returns. A downward drag
// in the upper 60 % of the screen, or a page's list pulled past its top,
// drives the page's dismiss progress; released far or fast enough it closes
// the player, otherwise it springs back.
Item {
    id: stage
    objectName: "mobile-player-stage"
    property PlayerPageModel model
    // The page's dismiss progress holder (an object with `progress`).
    property QtObject dismiss
    property real screenHeight: Window.window ? Window.window.height : height
    signal closeRequested()
    signal detailsRequested()
    signal openLyricsRequested()

    clip: true
    property int currentPage: 2
    property var dragStartPage: null
    property real dragDx: 0
    property real offset: 2 * width
    readonly property real swipeThreshold: model ? model.swipeDistanceThreshold(width) : 48

    // ---- pages ----
    function settlePage(page) {
        currentPage = page
        if (width <= 0) return
        pageAnimation.stop()
        pageAnimation.to = page * width
        pageAnimation.start()
    }
    NumberAnimation {
        id: pageAnimation
        target: stage
        property: "offset"
        duration: 220
        easing.type: Easing.OutCubic
    }
    onWidthChanged: if (!pageAnimation.running && dragStartPage === null) offset = currentPage * width
    readonly property string trackKey: model ? model.trackId : ""
    onTrackKeyChanged: {
        currentPage = 2
        dragStartPage = null
        dragDx = 0
        pageAnimation.stop()
        offset = 2 * width
    }

    function beginHorizontal() {
        if (width <= 0) return
        pageAnimation.stop()
        dragStartPage = currentPage
        dragDx = 0
    }
    function updateHorizontal(delta) {
        if (dragStartPage === null || width <= 0) return
        dragDx += delta
        offset = Math.max(0, Math.min(3 * width, dragStartPage * width - dragDx))
    }
    function finishHorizontal(velocity) {
        const start = dragStartPage
        dragStartPage = null
        if (start === null) return
        const target = stage.model.swipeTarget(start, dragDx, velocity, width)
        dragDx = 0
        settlePage(target)
    }

    // ---- dismiss ----
    property bool dismissDragActive: false
    property real dismissDragDistance: 0
    property bool scrollDismissActive: false
    property real scrollPull: 0
    property real settleTarget: 0
    function setProgress(value) { if (dismiss) dismiss.progress = value }
    function progress() { return dismiss ? dismiss.progress : 0 }

    function beginVertical(startY) {
        dismissDragActive = true
        dismissDragDistance = 0
        if (startY > 0.6 * screenHeight) {
            dismissDragActive = false
            return
        }
        settleAnimation.stop()
    }
    function updateVertical(delta) {
        if (!dismissDragActive) return
        dismissDragDistance = Math.max(0, dismissDragDistance + delta)
        setProgress(stage.model.dragDismissProgress(dismissDragDistance, screenHeight))
    }
    function finishVertical(velocity) {
        if (!dismissDragActive) return
        dismissDragActive = false
        const distance = dismissDragDistance
        const current = progress()
        dismissDragDistance = 0
        settleDismiss(stage.model.dragDismissCloses(velocity, distance, current, screenHeight) ? 1 : 0)
    }
    function cancelVertical() {
        dismissDragActive = false
        dismissDragDistance = 0
        if (!scrollDismissActive) settleDismiss(0)
    }
    function settleDismiss(target) {
        settleTarget = target
        settleAnimation.stop()
        settleAnimation.from = progress()
        settleAnimation.to = target
        settleAnimation.start()
    }
    NumberAnimation {
        id: settleAnimation
        target: stage.dismiss
        property: "progress"
        duration: 240
        easing.type: Easing.OutCubic
        onFinished: {
            if (stage.settleTarget === 1) stage.closeRequested()
            stage.setProgress(0)
        }
    }
    // A page's list pulled past its top (`pull` units) or let go; the
    // lists report through ListPullReporter, which also registers them: a
    // vertical drag that starts on one of them is the list's (it scrolls,
    // and past its top it pulls), only a sideways one is the stage's.
    readonly property bool takesListPulls: true
    property var _lists: []
    function registerList(list) { if (_lists.indexOf(list) < 0) _lists = _lists.concat([list]) }
    function unregisterList(list) { _lists = _lists.filter(l => l !== list) }
    function listAt(x, y) {
        for (const list of _lists) {
            if (!list || !list.visible || !list.interactive) continue
            const p = list.mapFromItem(stage, x, y)
            if (p.x >= 0 && p.y >= 0 && p.x < list.width && p.y < list.height) return true
        }
        return false
    }
    property bool pressOnList: false
    function beginScrollPull() {
        settleAnimation.stop()
        scrollPull = 0
        scrollDismissActive = true
    }
    // `pull`: how far the list is pulled past its top now.
    function updateScrollPull(pull) {
        if (!scrollDismissActive) return
        scrollPull = Math.max(0, pull)
        setProgress(stage.model.scrollDismissProgress(scrollPull, screenHeight))
    }
    function finishScrollPull() {
        if (!scrollDismissActive) return
        scrollDismissActive = false
        scrollPull = 0
        const current = progress()
        if (current > 0) settleDismiss(current >= 0.5 ? 1 : 0)
    }

    // One drag recogniser for both directions; the first movement decides.
    // The handler turns active within the move that crosses its threshold
    // but updates `translation` only from the next one, so at that moment
    // `translation` still holds the previous drag's end: the first step is
    // read from the press instead (a touch drag may not have moved yet:
    // then the next movement decides).
    property string axis: ""
    function chooseAxis(t) {
        if (t.x === 0 && t.y === 0) return
        stage.lastX = t.x
        stage.lastY = t.y
        if (Math.abs(t.x) >= Math.abs(t.y)) {
            stage.axis = "x"
            stage.beginHorizontal()
            stage.updateHorizontal(t.x)
        } else {
            stage.axis = "y"
            stage.beginVertical(drag.centroid.pressPosition.y)
            stage.updateVertical(t.y)
        }
    }
    // How far the point has moved since the press, on the enabled axes.
    function movedSincePress() {
        const p = drag.centroid.scenePosition, q = drag.centroid.scenePressPosition
        return Qt.vector2d(drag.xAxis.enabled ? p.x - q.x : 0, drag.yAxis.enabled ? p.y - q.y : 0)
    }
    property real lastX: 0
    property real lastY: 0
    DragHandler {
        id: drag
        target: null
        yAxis.enabled: !stage.pressOnList
        // Told of each press (its passive grab): whether it lies on a list.
        onGrabChanged: (transition, point) => {
            if (transition === PointerDevice.GrabPassive)
                stage.pressOnList = stage.listAt(drag.centroid.pressPosition.x, drag.centroid.pressPosition.y)
        }
        onActiveChanged: {
            if (!active) return
            stage.axis = ""
            stage.chooseAxis(stage.movedSincePress())
        }
        onTranslationChanged: {
            if (!active) return
            const t = translation
            if (stage.axis === "") {
                stage.chooseAxis(t)
                return
            }
            if (stage.axis === "x") stage.updateHorizontal(t.x - stage.lastX)
            else if (stage.axis === "y") stage.updateVertical(t.y - stage.lastY)
            stage.lastX = t.x
            stage.lastY = t.y
        }
    }
    // Let go: the swipe or the dismiss runs its course with the fling (none
    // when the finger rested before letting go). Cancelled (the touch
    // cancelled, the grab taken): a swipe ends as one without a fling, a
    // dismiss drag springs back and never closes the player.
    DragEndWatch {
        handler: drag
        onEnded: (velocityX, velocityY) => {
            if (stage.axis === "x") stage.finishHorizontal(velocityX)
            else if (stage.axis === "y") stage.finishVertical(velocityY)
            stage.axis = ""
        }
        onCancelled: {
            if (stage.axis === "x") stage.finishHorizontal(0)
            else if (stage.axis === "y") stage.cancelVertical()
            stage.axis = ""
        }
    }

    Item {
        id: strip
        x: -stage.offset
        width: 4 * stage.width
        height: stage.height

        PlayerSidePanelSlot {
            objectName: "mobile-spectrum-screen"
            x: 0
            width: stage.width
            height: stage.height
            viewName: "PlayerSpectrumPanel"
            trackId: stage.model ? stage.model.trackId : ""
            carded: stage.model ? stage.model.carded : false
        }
        PlayerSidePanelSlot {
            objectName: "mobile-player-info"
            x: stage.width
            width: stage.width
            height: stage.height
            shown: stage.currentPage === 1
            viewName: "PlayerInfoPanel"
            trackId: stage.model ? stage.model.trackId : ""
        }
        PlayerMobileOverview {
            x: 2 * stage.width
            width: stage.width
            height: stage.height
            model: stage.model
            onDetailsRequested: stage.detailsRequested()
            onLyricsPageRequested: stage.settlePage(3)
        }
        Item {
            objectName: "mobile-full-lyrics"
            x: 3 * stage.width
            width: stage.width
            height: stage.height
            PlayerSidePanelSlot {
                objectName: "mobile-full-lyrics-card"
                anchors.fill: parent
                anchors.bottomMargin: 8
                viewName: "LyricsCard"
                trackId: stage.model ? stage.model.trackId : ""
                carded: stage.model ? stage.model.carded : false
                lyricColor: stage.model ? stage.model.lyricColor : Theme.onSurface
                onOpenLyricsRequested: stage.openLyricsRequested()
            }
        }
    }
}
