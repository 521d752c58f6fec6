import QtQuick
import Moravine

// The compact lyric lines of the player: one to three cues around the active
// one (the line-count preference; with three the previous cue stays above),
// each on a single row, the active one highlighted and scrolling sideways as
// it is sung when it does not fit. A change of the active cue or of the line
// count replaces the block with a short rise-and-fade (280 ms), taken in
// steps of one timer (30 a second on the software renderer, where every
// step is a frame of the window; the sung line's word effect steps with
// it). A tap on a timed line seeks there.
Item {
    id: compact
    objectName: "compact-lyrics"

    property string trackId
    property string content
    property color activeColor: Theme.onSurface
    property real fontSize: preferences.fontSize
    property real activeFontSize: fontSize + 4
    property int activeWeight: Font.Bold
    // The lines around the active one.
    property real inactiveFontSize: Math.max(1, activeFontSize - 3)
    property int inactiveWeight: activeWeight
    property color inactiveColor: Theme.alpha(activeColor, 0.46)
    // Line height of every shown line (a multiple of the font size).
    property real lineHeight: 1.35

    readonly property alias cues: cues
    readonly property alias preferences: preferences
    readonly property int activeIndex: cues.count > 0 ? Math.max(0, cues.activeIndex) : -1
    readonly property int lineCount: Math.max(1, Math.min(3, preferences.lineCount))
    readonly property var shown: _indices(activeIndex, lineCount)
    readonly property string blockKey: activeIndex + ":" + lineCount + ":" + cues.count
    readonly property Item currentBlock: _current

    property Item _current: null

    implicitHeight: _current ? _current.implicitHeight : 0

    TimedLyricsModel { id: cues; trackId: compact.trackId; content: compact.content }
    LyricsDisplayPreferences { id: preferences }
    // Unseen (minimised or covered, or the lines not shown), the cues stand
    // still; seen again, the lines are the current ones at once, without
    // their animations.
    WindowExposure {
        id: exposure
        item: compact
        onShownChanged: {
            if (!shown) compact._finishChange()
            compact._syncHeld()
        }
    }
    onVisibleChanged: _syncHeld()
    property bool _catchingUp: false
    function _syncHeld() {
        const seen = exposure.shown && compact.visible
        if (cues.held === !seen) return
        compact._catchingUp = seen
        cues.held = !seen
        compact._catchingUp = false
    }

    // A live region: screen readers hear the shown lines whenever they change.
    Accessible.role: Accessible.StaticText
    Accessible.name: { cues.content; return compact.shown.map(i => cues.cueAt(i).fullText).join("\n") }

    Component {
        id: blockComponent
        Column {
            id: block
            property var indices: []
            // The active cue when the block was made (a new one replaces it).
            property int activeAt: -1
            // How far below its place the block stands (it rises in).
            property real rise: 0
            function stepWords() {
                for (let i = 0; i < rows.count; ++i) {
                    const row = rows.itemAt(i)
                    if (row && row.isActive) row.stepWords()
                }
            }
            width: compact.width
            y: (compact.height - height) / 2 + rise
            spacing: 4
            Repeater {
                id: rows
                model: block.indices
                Item {
                    id: cueRow
                    required property int modelData
                    // Read again when the lyric text changes under the block.
                    readonly property var cue: { cues.content; return cues.cueAt(modelData) }
                    readonly property bool isActive: modelData === block.activeAt
                    objectName: isActive && block.objectName !== "compact-lyrics-leaving" ? "compact-current-lyric"
                                                                                           : "compact-lyric-" + modelData
                    width: block.width
                    height: lineColumn.implicitHeight
                    // A line whose text or highlight changes is replaced: the
                    // new one rises from 12 % of its height and fades in
                    // (260 ms).
                    readonly property string lineKey: cue.fullText + "|" + isActive
                    property real rise: 0
                    transform: Translate { y: cueRow.rise }
                    onLineKeyChanged: {
                        opacity = 0
                        rise = height * 0.12
                        lineEnter.restart()
                        if (!exposure.shown || compact._catchingUp) lineEnter.complete()
                    }
                    ParallelAnimation {
                        id: lineEnter
                        NumberAnimation { target: cueRow; property: "opacity"; to: 1; duration: 260; easing.type: Easing.OutCubic }
                        NumberAnimation { target: cueRow; property: "rise"; to: 0; duration: 260; easing.type: Easing.OutCubic }
                    }
                    function stepWords() { if (sungLine.item && sungLine.item.stepWords) sungLine.item.stepWords() }
                    Accessible.role: cue.timed ? Accessible.Button : Accessible.StaticText
                    Accessible.selected: isActive
                    readonly property font lineFont: Qt.font({
                        pixelSize: isActive ? compact.activeFontSize : compact.inactiveFontSize,
                        weight: isActive ? compact.activeWeight : compact.inactiveWeight
                    })
                    readonly property color lineColor: isActive ? compact.activeColor : compact.inactiveColor
                    Column {
                        id: lineColumn
                        width: parent.width
                        spacing: 2
                        Loader {
                            id: sungLine
                            width: parent.width
                            sourceComponent: cueRow.isActive ? sungScroller : sungStatic
                        }
                        Loader {
                            width: parent.width
                            active: cueRow.cue.otherLines !== ""
                            visible: active
                            sourceComponent: cueRow.isActive ? translationScroller : translationStatic
                        }
                    }
                    Component {
                        id: sungScroller
                        AutoScrollingLyricsText {
                            line: cueRow.cue.line
                            positionMs: cues.timelinePositionMs
                            lineEndMs: cueRow.cue.lineEndMs
                            playing: cues.playing
                            preferences: compact.preferences
                            lineHeight: compact.lineHeight
                            color: cueRow.lineColor
                            font: cueRow.lineFont
                        }
                    }
                    Component {
                        id: sungStatic
                        Text {
                            objectName: "compact-lyric-text"
                            text: cueRow.cue.firstText === "" ? " " : cueRow.cue.firstText
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            horizontalAlignment: Text.AlignHCenter
                            lineHeightMode: Text.ProportionalHeight
                            lineHeight: compact.lineHeight
                            color: cueRow.lineColor
                            font: cueRow.lineFont
                        }
                    }
                    Component {
                        id: translationScroller
                        AutoScrollingLyricsText {
                            plain: true
                            text: cueRow.cue.otherLines
                            line: cueRow.cue.line
                            positionMs: cues.timelinePositionMs
                            lineEndMs: cueRow.cue.lineEndMs
                            playing: cues.playing
                            preferences: compact.preferences
                            lineHeight: compact.lineHeight
                            color: cueRow.lineColor
                            font: cueRow.lineFont
                        }
                    }
                    Component {
                        id: translationStatic
                        Text {
                            text: cueRow.cue.otherLines
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            horizontalAlignment: Text.AlignHCenter
                            lineHeightMode: Text.ProportionalHeight
                            lineHeight: compact.lineHeight
                            color: cueRow.lineColor
                            font: cueRow.lineFont
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: cueRow.cue.timed ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: if (cueRow.cue.timed) cues.seekToRow(cueRow.modelData)
                    }
                }
            }
        }
    }

    // The cues shown: with three lines the block starts one cue before the
    // active one (never before the first cue), else at the active cue.
    function _indices(active, count) {
        const list = []
        if (active < 0) return list
        const first = count === 3 ? Math.max(0, active - 1) : active
        for (let i = first; i < Math.min(cues.count, first + count); ++i) list.push(i)
        return list
    }

    // The outgoing block fades away while the new one rises into place.
    function _replaceBlock() {
        const old = _current
        // A block still fading out from an earlier change goes at once.
        if (change.leaving && change.leaving !== old) change.leaving.destroy()
        change.leaving = null
        _current = blockComponent.createObject(compact, { indices: compact._indices(compact.activeIndex, compact.lineCount),
                                                                activeAt: compact.activeIndex, opacity: 0 })
        _current.rise = _current.implicitHeight * 0.18
        change.entering = _current
        change.enteringRise = _current.rise
        if (old) {
            old.objectName = "compact-lyrics-leaving"
            change.leaving = old
            change.leavingFrom = old.opacity
        }
        if (!exposure.shown || compact._catchingUp) {
            compact._finishChange()
            return
        }
        change.startedAt = Date.now()
        stepper.restart()
    }

    QtObject {
        id: change
        property Item entering: null
        property real enteringRise: 0
        property Item leaving: null
        property real leavingFrom: 1
        property double startedAt: 0
    }
    TransitionStepper {
        id: stepper
        objectName: "compact-block-stepper"
        view: compact
        onTriggered: compact._stepChange()
    }
    // The new block rises and fades in easing out; the old one fades out
    // easing in, run backwards (it gives way fast at first): both over
    // 280 ms, their opacities adding up to one, so the two blocks are never
    // drawn strongly over each other.
    function _stepChange() {
        const t = Math.min(1, Math.max(0, (Date.now() - change.startedAt) / 280))
        if (t >= 1) { compact._finishChange(); return }
        const rising = 1 - Math.pow(1 - t, 3)
        if (change.entering) {
            change.entering.opacity = rising
            change.entering.rise = change.enteringRise * (1 - rising)
            change.entering.stepWords()
        }
        if (change.leaving) change.leaving.opacity = change.leavingFrom * Math.pow(1 - t, 3)
    }
    function _finishChange() {
        stepper.stop()
        if (change.entering) {
            change.entering.opacity = 1
            change.entering.rise = 0
        }
        // The last step, like every other: the two opacities add up to one.
        if (change.leaving && change.leaving !== compact._current) {
            change.leaving.opacity = 0
            change.leaving.destroy()
        }
        change.entering = null
        change.leaving = null
    }
    onBlockKeyChanged: _replaceBlock()
    Component.onCompleted: {
        _syncHeld()
        _replaceBlock()
    }
}
