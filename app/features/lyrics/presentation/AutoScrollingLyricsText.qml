import QtQuick
import Moravine

// One compact lyric row kept on a single line: when the text is wider than
// the row it scrolls sideways exactly as the line is sung (see
// AutoScrollingLyricsDriver). The sung text uses the word-by-word view;
// with `plain` set the row shows `text` (a translation) driven by the sung
// line's progress, so both rows reach their right ends together.
Flickable {
    id: row
    objectName: plain ? "compact-translation-horizontal-scroll" : "compact-lyric-horizontal-scroll"

    property bool plain: false
    property var line
    property string text
    property real positionMs
    property real lineEndMs
    property bool playing
    property int horizontalAlignment: Text.AlignHCenter
    property LyricsDisplayPreferences preferences
    property color color: Theme.onSurface
    property font font
    // Line height, a multiple of the font size.
    property real lineHeight: 1
    readonly property alias driver: driver
    // The word effect's next step now, in a frame something else draws.
    function stepWords() { if (!row.plain) words.stepWith() }

    interactive: false
    clip: true
    // The text's natural one-line width (the word view wraps to its width).
    contentWidth: Math.max(width, Math.ceil(metrics.advanceWidth) + 2)
    contentHeight: height
    implicitHeight: plain ? plainText.implicitHeight : words.implicitHeight
    contentX: driver.offset

    TextMetrics {
        id: metrics
        font: row.font
        text: row.plain ? row.text : (row.line ? row.line.text : "")
    }

    AutoScrollingLyricsDriver {
        id: driver
        line: row.line
        text: row.plain ? row.text : ""
        positionMs: row.positionMs
        lineEndMs: row.lineEndMs
        playing: row.playing
        synthesize: row.preferences ? row.preferences.synthesizeEnabled : false
        maxExtent: Math.max(0, row.contentWidth - row.width)
    }

    WordByWordLyricsText {
        id: words
        visible: !row.plain
        width: row.contentWidth
        line: row.line
        // The reported position: the word view extrapolates on its own.
        positionMs: row.positionMs
        lineEndMs: row.lineEndMs
        active: true
        playing: row.playing
        preferences: row.preferences
        horizontalAlignment: row.horizontalAlignment
        maximumLineCount: 1
        lineHeight: row.lineHeight
        color: row.color
        font: row.font
    }
    Text {
        id: plainText
        visible: row.plain
        width: row.contentWidth
        text: row.text
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        horizontalAlignment: row.horizontalAlignment
        lineHeightMode: Text.ProportionalHeight
        lineHeight: row.lineHeight
        color: row.color
        font: row.font
    }
}
