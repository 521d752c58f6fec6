import QtQuick
import Moravine

// Shows the current destination's page among the kept-alive pages and, when
// `swipeEnabled`, lets a horizontal swipe move to the neighbouring
// destination: the current page moves away and shrinks under a darkening
// veil while the neighbour follows it in. A swipe commits past a distance of
// 18 % of the width (48 to 88 pixels), a fling of 420 pixels per second in
// the swipe's direction, or half the way; otherwise it settles back. A
// committed swipe asks the owner to select the neighbour (`selected`); the
// destination change that follows is not animated again. Other changes
// between listed destinations slide over 300 ms.
Item {
    id: transition
    objectName: "primary-page-transition"

    property string destination
    property var destinations: []
    property bool swipeEnabled: true
    property string mode
    // function(destination, create) -> the page item of the current mode.
    property var pageFor: null
    // function() -> [{mode, destination, item}] of every kept page.
    property var allPages: null
    signal selected(string destination)

    readonly property alias content: content

    // Transition state.
    property var visited: []
    property real progress: 0
    property string incoming
    property int direction: 1
    property bool selfCommitted: false
    property real dragDistance: 0
    property bool dragging: false
    // The destination at rest (differs from `destination` while an
    // owner-started change slides).
    property string shown: destination
    property string _previous: destination

    readonly property real distanceThreshold: Math.max(48, Math.min(88, 0.18 * width))

    function refresh() { _layout() }

    function _visit(d) {
        if (d !== "" && visited.indexOf(d) < 0) visited = visited.concat([d])
    }

    function _layout() {
        if (!pageFor) return
        _visit(shown)
        if (incoming !== "") _visit(incoming)
        // Build what is current or incoming.
        const current = pageFor(shown, true)
        const coming = incoming !== "" ? pageFor(incoming, true) : null
        const pages = allPages ? allPages() : []
        for (let i = 0; i < pages.length; ++i) {
            const p = pages[i]
            const item = p.item
            if (!item) continue
            const isCurrent = item === current
            const isIncoming = item === coming
            item.z = visited.indexOf(p.destination)
            item.visible = isCurrent || isIncoming
            item.enabled = isCurrent && progress <= 0.02
            if (isCurrent) {
                item.x = -direction * progress * width
                item.scale = 1 - 0.055 * progress
            } else if (isIncoming) {
                item.x = direction * (1 - progress) * width
                item.scale = 0.965 + 0.035 * progress
            } else {
                item.x = 0
                item.scale = 1
            }
        }
        veil.parent = current ? current : content
        veil.opacity = 0.3 * progress
    }

    onProgressChanged: _layout()
    onWidthChanged: _layout()
    onVisibleChanged: _layout()
    Component.onCompleted: _layout()

    onDestinationChanged: {
        const old = _previous
        _previous = destination
        if (destination === old) return
        settle.stop()
        ownerSlide.stop()
        if (selfCommitted) {
            selfCommitted = false
            _reset(destination)
            return
        }
        const from = destinations.indexOf(old)
        const to = destinations.indexOf(destination)
        if (swipeEnabled && from >= 0 && to >= 0 && transition.visible) {
            // Slide from the page at rest to the new one.
            shown = old
            direction = to > from ? 1 : -1
            incoming = destination
            progress = 0
            ownerSlide.start()
            return
        }
        _reset(destination)
    }

    function _reset(restOn) {
        shown = restOn
        incoming = ""
        dragging = false
        progress = 0
        _layout()
    }

    // ---- swipes ----

    function dragStart() {
        if (!swipeEnabled || incoming !== "") return false
        settle.stop()
        dragging = true
        dragDistance = 0
        return true
    }

    function dragUpdate(delta) {
        if (!dragging || width <= 0) return
        dragDistance += delta || 0
        if (dragDistance === 0) return
        direction = dragDistance > 0 ? -1 : 1
        const index = destinations.indexOf(shown)
        const next = index >= 0 ? index + direction : -1
        const neighbour = next >= 0 && next < destinations.length ? destinations[next] : ""
        const effective = neighbour !== "" ? dragDistance : dragDistance * 0.28
        incoming = neighbour
        progress = Math.max(0, Math.min(1, Math.abs(effective) / width))
        _layout()
    }

    function dragEnd(velocity) {
        if (!dragging) return
        dragging = false
        const v = velocity || 0
        if (incoming === "") {
            _settleTo(0)
            return
        }
        const commit = Math.abs(dragDistance) >= distanceThreshold
            || (Math.abs(v) >= 420 && v !== 0 && (v > 0) === (dragDistance > 0))
            || progress > 0.5
        _settleTo(commit ? 1 : 0)
    }

    function dragCancel() {
        if (!dragging) return
        dragging = false
        _settleTo(0)
    }

    function _settleTo(target) {
        settle.from = progress
        settle.to = target
        settle.start()
    }

    function _commit() {
        if (incoming === "") {
            _reset(shown)
            return
        }
        const next = incoming
        selfCommitted = true
        shown = next
        progress = 0
        incoming = ""
        dragging = false
        _layout()
        selected(next)
    }

    NumberAnimation {
        id: settle
        target: transition
        property: "progress"
        duration: 300
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.05, 0.7, 0.1, 1.0, 1, 1]
        onFinished: {
            if (settle.to >= 1) transition._commit()
            else transition._reset(transition.shown)
        }
    }

    NumberAnimation {
        id: ownerSlide
        target: transition
        property: "progress"
        from: 0
        to: 1
        duration: 300
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.05, 0.7, 0.1, 1.0, 1, 1]
        onFinished: transition._reset(transition.destination)
    }

    Item {
        id: content
        objectName: "navigation-swipe-area"
        anchors.fill: parent
        clip: true
    }

    Rectangle {
        id: veil
        anchors.fill: parent
        color: "black"
        z: 1000
        visible: opacity > 0.001
        opacity: 0
    }

    DragHandler {
        id: swipe
        target: null
        enabled: transition.swipeEnabled
        yAxis.enabled: false
        property real lastX: 0
        onActiveChanged: {
            if (!active) return
            lastX = 0
            transition.dragStart()
        }
        onTranslationChanged: {
            if (!active) return
            transition.dragUpdate(translation.x - lastX)
            lastX = translation.x
        }
    }
    // A cancelled drag (the touch cancelled, the grab taken) settles back
    // and selects nothing.
    DragEndWatch {
        handler: swipe
        onEnded: (velocityX) => transition.dragEnd(velocityX)
        onCancelled: transition.dragCancel()
    }
}
