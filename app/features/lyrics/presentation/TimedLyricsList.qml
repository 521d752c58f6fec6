import QtQuick
import Moravine

// The timed lyrics of one track as a scrolling list: the cue active at the
// player's position (with the track's lyric offset) is highlighted (its
// first line takes the new look at once, the lines under it change colour
// and size over 180 ms) and brought to the centre (240 ms
// ease-out; at once when the list opens or the cues change, unless
// animateFirstCentering), found by a bounded search when its row is not
// built. A scroll by the user stays until another cue becomes active. A tap
// on a timed row seeks the player to that cue. Only the active row follows
// the position; its first line shows word progress. Lyrics without any
// time have no active row (unless `untimedFirstCueActive`). The list is
// padded 0.35 of the window's height above and below, so the first and
// last rows can reach the centre. New content with the same cues keeps the
// rows and the scroll.
ListView {
    id: list
    objectName: "timed-lyrics-list"

    property string trackId
    property string content
    // Style: the active row in `activeColor` at `fontSize` × `activeScale`,
    // bold; the others in `inactiveColor` at `fontSize`.
    property color activeColor: Theme.primary
    property color inactiveColor: Theme.onSurfaceVariant
    property real fontSize: preferences.fontSize
    property real activeFontSize: fontSize * 1.12
    property int activeWeight: Font.Bold
    property real lineHeight: 1.4
    // The active row's line height (the others take `lineHeight`).
    property real activeLineHeight: lineHeight
    property int textAlign: Text.AlignHCenter
    // The row last brought to the centre (-1: none).
    property int centeredIndex: -1
    // Whether the first centring (when the list opens or its cues change)
    // scrolls like the later ones instead of standing there at once.
    property bool animateFirstCentering: false
    property bool untimedFirstCueActive: false
    // Whether the first line eases to its new look with the lines under it
    // instead of taking it at once.
    property bool firstLineEases: false
    // Whether a sung line too long for two rows is drawn smaller (and, when
    // that is not enough, wraps onto up to four) instead of being cut with
    // an ellipsis.
    property bool fitActiveLine: false
    // Rows the lines under a cue's first may take before they are cut with
    // an ellipsis; 0 shows them whole.
    property int otherLinesMaximumLineCount: 0
    // Space above the first row and below the last.
    readonly property real edgePadding: (Window.window ? Window.window.height : height) * 0.35

    readonly property alias cues: cues
    readonly property alias preferences: preferences

    clip: true
    // No current item: the list would keep the first row built wherever
    // the view stands, and its highlight (an empty item that follows the
    // current row and eases to its size at 400 px/s) would ask for frames
    // that draw nothing for seconds after every opening and at every change
    // of the row's size. The active row is the cues'.
    currentIndex: -1
    highlightFollowsCurrentItem: false
    // Only the rows in view are built: every built row is walked in every
    // frame, and a row scrolled into view is built as it arrives.
    cacheBuffer: 0
    boundsBehavior: Flickable.StopAtBounds
    leftMargin: 24
    rightMargin: 24
    model: cues

    header: Item { width: 1; height: list.edgePadding }
    footer: Item { width: 1; height: list.edgePadding }

    TimedLyricsModel {
        id: cues
        trackId: list.trackId
        content: list.content
        untimedFirstActive: list.untimedFirstCueActive
        onActiveIndexChanged: {
            // The rows take their new look (and height) first, so that the
            // centring below measures them as they will be drawn. New cues
            // are new rows: the active one is drawn active from the start
            // and stands centred at once, like a list that just opened.
            // Caught up after standing still unseen: the rows take the look
            // and the place they would have by now, at once.
            const replaced = list._cuesReplaced
            list._cuesReplaced = false
            list._rowActiveIndex = activeIndex
            if (replaced || list._catchingUp) {
                list._risingIndex = activeIndex
                list._fallingIndex = -1
                list._emphasisStep = 1
                list.centerActive(list.animateFirstCentering && !list._catchingUp)
            } else {
                list._emphasise(list._risingIndex, activeIndex)
                list.centerActive(true)
            }
        }
        onCuesReplaced: {
            list.centeredIndex = -1
            list._risingIndex = -1
            list._fallingIndex = -1
            list._cuesReplaced = true
            Qt.callLater(list.centerActive, list.animateFirstCentering)
        }
    }
    LyricsDisplayPreferences { id: preferences }
    // Unseen (the window minimised or covered, or the list not shown), the
    // cues stand still: no row changes its look, no word follows the
    // position, the list neither scrolls nor builds rows; nothing of it
    // would be drawn. Seen again, it takes the player's state at once, in
    // the frame that shows it, without animating.
    WindowExposure {
        id: exposure
        item: list
        onShownChanged: {
            if (!shown) { scroll.complete(); list._emphasisStep = 1 }
            list._syncHeld()
        }
    }
    onVisibleChanged: _syncHeld()
    property bool _catchingUp: false
    function _syncHeld() {
        const seen = exposure.shown && list.visible
        if (cues.held === !seen) return
        if (!seen) { scroll.complete(); list._emphasisStep = 1 }
        list._catchingUp = seen
        cues.held = !seen
        list._catchingUp = false
        if (seen) list.centerActive(false)
    }
    // The pointer over the list, in the rows' coordinates. A row's tint
    // follows from it and from the scroll, both of which change between
    // frames: a row of its own tracking the pointer would learn that it
    // moved under a resting pointer only in the window's next frame, and
    // that frame's change would cost one more frame that draws nothing new.
    HoverHandler {
        id: pointer
        cursorShape: list._pointedRow && list._pointedRow.timed ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    readonly property point _pointerInList: pointer.hovered
                                            ? list.mapFromItem(null, pointer.point.scenePosition.x, pointer.point.scenePosition.y)
                                            : Qt.point(-1, -1)
    readonly property real _pointerContentX: _pointerInList.x + contentX
    readonly property real _pointerContentY: _pointerInList.y + contentY
    readonly property Item _pointedRow: pointer.hovered && _pointerInList.y >= 0 && _pointerInList.y < height
                                        ? itemAt(_pointerContentX, _pointerContentY) : null
    // The row at a point of the window, with the point in its surface's
    // coordinates (between the surface's margins), or null.
    function _rowAt(scenePosition) {
        const inList = list.mapFromItem(null, scenePosition.x, scenePosition.y)
        if (inList.y < 0 || inList.y >= list.height) return null
        const row = list.itemAt(inList.x + list.contentX, inList.y + list.contentY)
        if (!row || row.index === undefined) return null
        const at = list.mapToItem(row, inList.x, inList.y)
        if (at.y < 8 || at.y >= row.height - 8) return null
        return { row: row, x: at.x, y: at.y - 8 }
    }
    // One handler for the taps on every row: a press starts the row's
    // ripple, a tap on a timed row seeks the player to its cue. A drag of
    // the list takes the press over and lets the ripple fade.
    TapHandler {
        id: rowTaps
        property Item pressedRow: null
        onPressedChanged: {
            if (pressed) {
                const hit = list._rowAt(point.scenePosition)
                pressedRow = hit ? hit.row : null
                if (hit) hit.row.pressAt(hit.x, hit.y)
            } else if (pressedRow) {
                pressedRow.letGo()
                pressedRow = null
            }
        }
        onCanceled: if (pressedRow) { pressedRow.letGo(); pressedRow = null }
        onTapped: (eventPoint) => {
            const hit = list._rowAt(eventPoint.scenePosition)
            if (hit && hit.row.timed) cues.seekToRow(hit.row.index)
        }
    }
    // Pulled down at its top inside the portrait player, the list closes it.
    property ListPullReporter pullReporter: ListPullReporter { flickable: list }

    // A change of the active row moves in steps of one timer: the scroll
    // to the new row (240 ms) and the two rows' change of colour and size
    // (180 ms), both easing out.
    function _eased(startedAt, duration) {
        const t = Math.min(1, Math.max(0, (Date.now() - startedAt) / duration))
        return 1 - Math.pow(1 - t, 3)
    }

    TransitionStepper {
        id: stepper
        view: list
        onTriggered: {
            if (scroll.running) scroll.step()
            if (list._emphasisStep < 1) list._emphasisStep = list._eased(list._emphasisStartedAt, 180)
            if (!scroll.running && list._emphasisStep >= 1) stop()
            // The active row's word effect steps in the same frame.
            const active = list.itemAtIndex(cues.activeIndex)
            if (active) active.stepWords()
        }
    }

    QtObject {
        id: scroll
        property bool running: false
        property real from: 0
        property real to: 0
        property double startedAt: 0
        function start() {
            startedAt = Date.now()
            running = true
            stepper.start()
        }
        function stop() { running = false }
        function step() {
            const eased = list._eased(startedAt, 240)
            list.contentY = from + (to - from) * eased
            if (eased >= 1) finish()
        }
        // Jumps to the end at once.
        function complete() {
            if (!running) return
            list.contentY = to
            finish()
        }
        // Rows built during the scroll can move the target: settle exactly
        // on the row's centre.
        function finish() {
            running = false
            list._settleOnCentered()
        }
    }

    // The row drawn active: the model's active row, taken over before the
    // list centres it.
    property int _rowActiveIndex: cues.activeIndex
    // The row that took the active look last (the active row, unless the
    // cues changed since) and the one that gave it up, and how far the
    // change has come (1: done).
    // Set from a change of the cues until the active index of the new
    // ones is announced.
    property bool _cuesReplaced: false
    property int _risingIndex: -1
    property int _fallingIndex: -1
    property real _emphasisStep: 1
    property double _emphasisStartedAt: 0
    function _emphasise(from, to) {
        list._fallingIndex = from
        list._risingIndex = to
        // A row built already active (the list opening on it, or the row
        // far from the built part) takes the look at once.
        if (!exposure.shown || to < 0 || !list.itemAtIndex(to)) { list._emphasisStep = 1; return }
        list._emphasisStartedAt = Date.now()
        list._emphasisStep = 0
        stepper.start()
    }
    readonly property bool _alphaOnly: activeColor.a > 0 && Math.abs(activeColor.r - inactiveColor.r) < 0.002
                                       && Math.abs(activeColor.g - inactiveColor.g) < 0.002
                                       && Math.abs(activeColor.b - inactiveColor.b) < 0.002
    readonly property real _inactiveFade: activeColor.a > 0 ? Math.min(1, inactiveColor.a / activeColor.a) : 1
    function _mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t)
    }

    // A listener who takes hold of the list during the scroll wins: the
    // scroll stops where it is and does not snap back afterwards.
    onDraggingChanged: if (dragging) scroll.stop()

    function _settleOnCentered() {
        if (list.dragging) return
        if (list.centeredIndex < 0 || list.centeredIndex !== cues.activeIndex) return
        const item = list.itemAtIndex(list.centeredIndex)
        if (!item) return
        list.contentY = Math.max(list._minY(), Math.min(list._minY() + list._maxExtent(),
                                                        item.y + item.height / 2 - list.height / 2))
    }

    // Centring the active row. The list builds rows lazily, so a row far
    // from the laid-out part does not exist yet and has no place to scroll
    // to: the search bisects the scroll range with instant jumps (at most
    // 16) until the row is built, then one animated scroll (240 ms) puts its
    // centre at the viewport's centre. A row that cannot be reached stays
    // uncentred until the next active row.
    readonly property int centeringSearchLimit: 16
    // Jumps made by the last search that reached its row (for tests).
    property int lastCenteringJumps: 0
    property int _searchIndex: -1
    property int _searchSteps: 0
    property real _searchLow: 0
    property real _searchHigh: 0
    property bool _searchHighKnown: false

    function _minY() { return list.originY - list.topMargin }
    function _maxExtent() {
        return Math.max(0, list.originY + list.contentHeight + list.bottomMargin - list.height - list._minY())
    }
    function _offset() { return list.contentY - list._minY() }
    function _jumpTo(offset) {
        scroll.stop()
        list.contentY = list._minY() + offset
        list.forceLayout()
    }
    // The smallest and largest index of the rows built now, or null. A row
    // the list has let go of (still there until it is deleted) does not
    // count.
    function _mountedRange() {
        let low = -1, high = -1
        const children = list.contentItem.children
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            if (child.index === undefined || child.index < 0 || child.visible === false) continue
            if (list.itemAtIndex(child.index) !== child) continue
            if (low < 0 || child.index < low) low = child.index
            if (child.index > high) high = child.index
        }
        return low < 0 ? null : [low, high]
    }
    function _advanceSearch(target) {
        if (list._searchSteps >= list.centeringSearchLimit) return false
        const range = list._mountedRange()
        if (!range) return false
        const extent = list._maxExtent()
        if (!list._searchHighKnown) list._searchHigh = extent
        list._searchLow = Math.max(0, Math.min(list._searchLow, extent))
        list._searchHigh = Math.max(list._searchLow, Math.min(list._searchHigh, extent))
        const offset = list._offset()
        const below = target > range[1]
        const above = target < range[0]
        if (below) list._searchLow = Math.max(list._searchLow, offset)
        else if (above) { list._searchHigh = Math.min(list._searchHigh, offset); list._searchHighKnown = true }
        else return false
        const mid = (list._searchLow + list._searchHigh) / 2
        if (Math.abs(mid - offset) >= 1) {
            list._jumpTo(mid)
        } else if (below && offset < extent) {
            list._jumpTo(extent)
        } else if (above && offset > 0) {
            list._jumpTo(0)
        } else {
            return false
        }
        list._searchSteps += 1
        return true
    }
    // Brings row `index` to the centre, searching for it when it is not
    // built. Returns whether it got there.
    function centerOn(index, animate) {
        if (index < 0 || index >= list.count) return false
        if (list._searchIndex !== index) {
            list._searchIndex = index
            list._searchSteps = 0
            list._searchLow = 0
            list._searchHigh = 0
            list._searchHighKnown = false
        }
        list.forceLayout()
        while (!list.itemAtIndex(index)) {
            if (!list._advanceSearch(index)) { list._searchIndex = -1; return false }
        }
        list.lastCenteringJumps = list._searchSteps
        list._searchIndex = -1
        list.centeredIndex = index
        const item = list.itemAtIndex(index)
        const to = Math.max(list._minY(), Math.min(list._minY() + list._maxExtent(),
                                                   item.y + item.height / 2 - list.height / 2))
        scroll.stop()
        if (!animate || !exposure.shown || Math.abs(to - list.contentY) < 0.5) {
            list.contentY = to
            return true
        }
        scroll.from = list.contentY
        scroll.to = to
        scroll.start()
        return true
    }

    // Brings the active row to the centre once per change of the active row.
    function centerActive(animate) {
        const index = cues.activeIndex
        if (index < 0 || index >= list.count || index === list.centeredIndex) return
        list.centerOn(index, animate)
    }

    Component.onCompleted: {
        list._syncHeld()
        Qt.callLater(list.centerActive, list.animateFirstCentering)
    }

    delegate: Item {
        id: row
        required property int index
        required property var line
        required property string firstText
        required property string otherLines
        required property bool timed
        required property double timeMs
        required property double lineEndMs
        readonly property bool isActive: index === list._rowActiveIndex
        // 1 with the active look, 0 without, in between while it changes.
        readonly property real emphasis: isActive ? (index === list._risingIndex ? list._emphasisStep : 1)
                                                  : (index === list._fallingIndex ? 1 - list._emphasisStep : 0)
        // The text is laid out at once at the size it ends with; a scale
        // carries it there from the size it had, so a step of the change
        // neither lays the rows out again nor draws their text again.
        readonly property real pixelSize: isActive ? activeSize : list.fontSize
        readonly property real shownPixelSize: list.fontSize + (activeSize - list.fontSize) * emphasis
        // With `fitActiveLine`, a sung line too long for its two rows at the
        // active size is drawn smaller (down to the others' size) so that
        // all of it shows.
        readonly property real activeSize: list.fitActiveLine && isActive && fitCheck.truncated
                                           ? Math.min(list.activeFontSize, Math.max(list.fontSize, fitter.fontInfo.pixelSize))
                                           : list.activeFontSize
        // The sung line laid out at the active size in its two rows (cut
        // when it does not fit), and fitted into them. Neither draws: they
        // are out of the window, held by properties rather than by the row
        // (a hidden item is walked in every frame all the same).
        readonly property Text _fitCheck: Text {
            id: fitCheck
            visible: false
            width: Math.max(1, row.width - 24)
            text: list.fitActiveLine && row.isActive ? row.firstText : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            lineHeightMode: Text.ProportionalHeight
            lineHeight: list.activeLineHeight
            font.pixelSize: list.activeFontSize
            font.weight: list.activeWeight
        }
        FontMetrics { id: fitFont; font: fitCheck.font }
        readonly property Text _fitter: Text {
            id: fitter
            visible: false
            width: fitCheck.width
            height: 2 * fitFont.height * list.activeLineHeight + 2
            text: fitCheck.truncated ? fitCheck.text : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeightMode: Text.ProportionalHeight
            lineHeight: list.activeLineHeight
            font: fitCheck.font
            fontSizeMode: Text.Fit
            minimumPixelSize: Math.max(1, Math.floor(list.fontSize))
        }
        // Two colours that differ in alpha only: the text is drawn in the
        // active colour and faded by opacity, which again does not draw it
        // anew. Other colours are mixed, step by step.
        readonly property color tone: list._alphaOnly ? list.activeColor
                                    : emphasis >= 1 ? list.activeColor
                                    : emphasis <= 0 ? list.inactiveColor
                                                    : list._mix(list.inactiveColor, list.activeColor, emphasis)
        readonly property real fade: list._alphaOnly ? list._inactiveFade + (1 - list._inactiveFade) * emphasis : 1

        objectName: "lyric-row-" + index
        width: list.width - list.leftMargin - list.rightMargin
        // The first line 18 from the top, the translation 2 under it.
        height: words.height + (row.otherLines !== "" ? 2 + translation.height : 0) + 20 + 16

        function stepWords() { words.stepWith() }

        Accessible.role: timed ? Accessible.Button : Accessible.StaticText
        Accessible.name: firstText
        Accessible.selected: isActive

        // Under the pointer (between the surface's margins).
        readonly property bool pointed: list._pointedRow === row && list._pointerContentY >= y + 8
                                        && list._pointerContentY < y + height - 8
        // A timed row's surface: a faint tint under the pointer, and on a
        // press a ripple spreading from the press point, fading once let go.
        // In the window only while it has one of them to draw: a frame of
        // the page then walks no empty surface per row, shown or hidden.
        Rectangle {
            id: surface
            objectName: "lyric-surface-" + row.index
            readonly property bool drawing: color.a > 0 || wave.opacity > 0
            visible: drawing
            parent: drawing ? row : null
            y: 8
            width: row.width
            height: row.height - 16
            radius: 12
            clip: true
            color: Theme.alpha(Theme.onSurface, row.pointed && row.timed ? 0.05 : 0)
            Rectangle {
                id: wave
                objectName: "lyric-ripple-" + row.index
                property real originX: 0
                property real originY: 0
                property real size: 0
                visible: opacity > 0
                opacity: 0
                x: originX - size / 2
                y: originY - size / 2
                width: size
                height: size
                radius: size / 2
                color: Theme.alpha(Theme.onSurface, 0.12)
            }
        }
        NumberAnimation {
            id: spread
            target: wave
            property: "size"
            from: 0
            to: 2 * Math.sqrt(surface.width * surface.width + surface.height * surface.height)
            duration: 280
            easing.type: Easing.OutCubic
        }
        NumberAnimation { id: fade; target: wave; property: "opacity"; to: 0; duration: 220; easing.type: Easing.OutCubic }

        // The first line takes its new look at once (unless
        // `firstLineEases`); the lines under it move to theirs with the
        // row's change. Both sit in the row itself, without an item of
        // their own around them: a frame walks every row's items.
        WordByWordLyricsText {
            id: words
            objectName: "lyric-words-" + row.index
            x: 12
            y: 18
            width: parent.width - 24
            line: row.line
            // Only the active row reads the position.
            positionMs: row.isActive ? cues.timelinePositionMs : 0
            lineEndMs: row.lineEndMs
            active: row.isActive
            playing: cues.playing
            preferences: list.preferences
            horizontalAlignment: list.textAlign
            // A sung line that does not fit two rows even drawn smaller
            // wraps on (with `fitActiveLine`) rather than being cut.
            maximumLineCount: list.fitActiveLine && row.isActive ? 4 : 2
            lineHeight: row.isActive ? list.activeLineHeight : list.lineHeight
            color: list.firstLineEases ? row.tone : row.isActive ? list.activeColor : list.inactiveColor
            opacity: list.firstLineEases ? row.fade : 1
            scale: list.firstLineEases && row.pixelSize > 0 ? row.shownPixelSize / row.pixelSize : 1
            transformOrigin: translation.transformOrigin
            font.pixelSize: row.pixelSize
            font.weight: row.isActive ? list.activeWeight : Font.Normal
        }
        Text {
            id: translation
            objectName: "lyric-translation-" + row.index
            opacity: row.fade
            scale: row.pixelSize > 0 ? row.shownPixelSize / row.pixelSize : 1
            transformOrigin: list.textAlign === Text.AlignLeft ? Item.TopLeft
                           : list.textAlign === Text.AlignRight ? Item.TopRight : Item.Top
            // In the window only with lines to show.
            parent: row.otherLines !== "" ? row : null
            x: 12
            y: words.y + words.height + 2
            width: row.width - 24
            text: row.otherLines
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: list.otherLinesMaximumLineCount > 0 ? list.otherLinesMaximumLineCount : 2147483647
            elide: list.otherLinesMaximumLineCount > 0 ? Text.ElideRight : Text.ElideNone
            horizontalAlignment: list.textAlign
            lineHeightMode: Text.ProportionalHeight
            lineHeight: row.isActive ? list.activeLineHeight : list.lineHeight
            color: row.tone
            font.pixelSize: row.pixelSize
            font.weight: row.isActive ? list.activeWeight : Font.Normal
        }

        // A press on the row's surface (the list's one tap handler calls it,
        // at a point in the surface's coordinates).
        function pressAt(x, y) {
            if (!row.timed) return
            fade.stop()
            wave.originX = x
            wave.originY = y
            wave.opacity = 1
            spread.restart()
        }
        function letGo() { if (wave.opacity > 0) fade.restart() }
    }
}
