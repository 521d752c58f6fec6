import QtQuick
import Moravine

// The lyrics of one track inside the player page: a single "—" while they
// load, when they failed or when they hold no cue at all, else the parsed lyrics, as a scrolling list
// centred on the active cue (fullList) or as one to three single-row lines
// around the active cue (compact, see CompactLyrics). The body is rebuilt when the pair (track id,
// content) changes; a new offset reaches the same body. Word progress on
// the active line follows the display preferences.
Item {
    id: root
    objectName: "now-playing-lyrics"
    property string trackId
    property int textAlign: Text.AlignHCenter
    property color activeColor: Theme.onSurface
    property color inactiveColor: Theme.alpha(activeColor, 0.46)
    // Pixel sizes and weight of the lines (0: from the in-app font size).
    property real activePixelSize: 0
    property real inactivePixelSize: 0
    property int activeWeight: Font.Bold
    // The weight of the lines around the active one (-1: as the active one).
    property int inactiveWeight: -1
    property real activeLineHeight: 1.35
    property real inactiveLineHeight: 1.35
    property bool fullList: true

    readonly property alias lyrics: lyrics
    readonly property Item body: bodyLoader.item

    NowPlayingLyricsModel { id: lyrics; trackId: root.trackId }
    LyricsDisplayPreferences { id: preferences }

    // Loaded lyrics whose text yields no cue (only tags or blank lines).
    readonly property bool noCues: lyrics.status === "data" && root.body !== null && root.body.cues !== undefined
                                   && !root.body.cues.hasCues

    Text {
        objectName: "now-playing-lyrics-placeholder"
        visible: lyrics.status !== "data" || root.noCues
        anchors.fill: parent
        text: "—"
        textFormat: Text.PlainText
        horizontalAlignment: root.textAlign
        verticalAlignment: Text.AlignVCenter
        color: root.activeColor
        // Loading or failed: F + 6; no cue: the active line's F + 4.
        font.pixelSize: root.activePixelSize > 0 ? root.activePixelSize
                                                 : preferences.fontSize + (lyrics.status !== "data" ? 6 : 4)
        font.weight: root.activePixelSize > 0 ? root.activeWeight : Font.Bold
        lineHeightMode: Text.ProportionalHeight
        lineHeight: root.activeLineHeight
    }

    Loader {
        id: bodyLoader
        anchors.fill: parent
        active: lyrics.status === "data"
        readonly property string key: lyrics.bodyKey
        readonly property Component form: root.fullList ? bodyComponent : compactComponent
        onKeyChanged: { sourceComponent = undefined; sourceComponent = form }
        onFormChanged: sourceComponent = form
        sourceComponent: form
    }

    Component {
        id: compactComponent
        CompactLyrics {
            objectName: "now-playing-lyrics-body"
            trackId: root.trackId
            content: lyrics.content
            activeColor: root.activeColor
            fontSize: root.inactivePixelSize > 0 ? root.inactivePixelSize : preferences.fontSize
            activeFontSize: root.activePixelSize > 0 ? root.activePixelSize : preferences.fontSize + 4
            activeWeight: root.activeWeight
            inactiveWeight: root.inactiveWeight >= 0 ? root.inactiveWeight : root.activeWeight
            lineHeight: root.activeLineHeight
            Component.onCompleted: {
                // Given sizes and colours replace the compact form's own.
                if (root.inactivePixelSize > 0) inactiveFontSize = Qt.binding(() => root.inactivePixelSize)
                inactiveColor = Qt.binding(() => root.inactiveColor)
            }
        }
    }

    Component {
        id: bodyComponent
        TimedLyricsList {
            id: fullList
            objectName: "now-playing-lyrics-body"
            // The active cue's rows (sung line and translation), one or two.
            readonly property int activeRows: {
                const cue = cues.count > 0 && cues.activeIndex >= 0 ? cues.cueAt(cues.activeIndex) : null
                return cue && cue.otherLines !== "" ? 2 : 1
            }
            // Space above the first and below the last row: half of what the
            // active row leaves of the height, so both ends can reach the middle.
            readonly property real endSpace: Math.max(0, (height - (activeFontSize * root.activeLineHeight * activeRows
                                                                    + 2 * (activeRows - 1))) / 2)
            boundsBehavior: Flickable.DragAndOvershootBounds
            animateFirstCentering: true
            // The player's lyric views: untimed lyrics have the first cue
            // active, and a row's lines all ease to their new look.
            untimedFirstCueActive: true
            firstLineEases: true
            // A long sung line shrinks to show whole in its two rows.
            fitActiveLine: true
            // Screen readers hear the active cue whenever it changes.
            Accessible.role: Accessible.StaticText
            Accessible.name: {
                const cue = cues.count > 0 && cues.activeIndex >= 0 ? cues.cueAt(cues.activeIndex) : null
                return cue ? cue.fullText : ""
            }
            trackId: root.trackId
            content: lyrics.content
            interactive: root.fullList
            textAlign: root.textAlign
            activeColor: root.activeColor
            inactiveColor: root.inactiveColor
            fontSize: root.inactivePixelSize > 0 ? root.inactivePixelSize : preferences.fontSize
            activeFontSize: root.activePixelSize > 0 ? root.activePixelSize : preferences.fontSize + 4
            activeWeight: root.activeWeight
            activeLineHeight: root.activeLineHeight
            lineHeight: root.inactiveLineHeight
            header: Item { width: 1; height: fullList.endSpace }
            footer: Item { width: 1; height: fullList.endSpace }
        }
    }
}
