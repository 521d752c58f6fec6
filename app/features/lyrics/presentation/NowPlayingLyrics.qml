import QtQuick
import Moravine

// The lyrics of one track inside the player page: a single "—" while they
// load or when they failed, else the parsed lyrics, as a scrolling list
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
    property real activeLineHeight: 1.35
    property bool fullList: true

    readonly property alias lyrics: lyrics
    readonly property Item body: bodyLoader.item

    NowPlayingLyricsModel { id: lyrics; trackId: root.trackId }
    LyricsDisplayPreferences { id: preferences }

    Text {
        objectName: "now-playing-lyrics-placeholder"
        visible: lyrics.status !== "data"
        anchors.fill: parent
        text: "—"
        textFormat: Text.PlainText
        horizontalAlignment: root.textAlign
        verticalAlignment: Text.AlignVCenter
        color: root.activeColor
        font.pixelSize: root.activePixelSize > 0 ? root.activePixelSize : preferences.fontSize + 6
        font.weight: root.activePixelSize > 0 ? root.activeWeight : Font.Bold
        lineHeightMode: Text.ProportionalHeight
        lineHeight: 1.35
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
        }
    }

    Component {
        id: bodyComponent
        TimedLyricsList {
            objectName: "now-playing-lyrics-body"
            trackId: root.trackId
            content: lyrics.content
            interactive: root.fullList
            textAlign: root.textAlign
            activeColor: root.activeColor
            inactiveColor: root.inactiveColor
            fontSize: root.inactivePixelSize > 0 ? root.inactivePixelSize : preferences.fontSize
            activeFontSize: root.activePixelSize > 0 ? root.activePixelSize : fontSize * 1.12
            activeWeight: root.activeWeight
            header: Item { width: 1; height: root.fullList ? root.height * 0.35 : root.height * 0.3 }
            footer: Item { width: 1; height: root.fullList ? root.height * 0.35 : root.height * 0.3 }
        }
    }
}
