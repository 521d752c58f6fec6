import QtQuick
import Moravine

// The lyric visualizer: the playing track's spectrum as a ribbon that
// follows the playback position, dimmed and still while paused. A text in
// the ribbon's colour stands in while the data loads, when it failed, or
// when the track decoded to nothing.
Item {
    id: visualizer
    objectName: "lyric-position-visualizer"
    property string trackId
    // The side panel slot hands its colour in as lyricColor.
    property color lyricColor: Theme.primary
    property color color: lyricColor

    readonly property alias ribbon: ribbon

    implicitHeight: 96

    RibbonSpectrumItem {
        id: ribbon
        objectName: "lyric-visualizer-ribbon"
        anchors.fill: parent
        trackId: visualizer.trackId
        color: visualizer.color
        visible: status === "data"
    }

    Text {
        textFormat: Text.PlainText
        objectName: "lyric-visualizer-placeholder"
        anchors.fill: parent
        visible: ribbon.status !== "data"
        text: ribbon.status === "loading" ? L10n.current.text("playerPage.analysingSpectrum")
            : ribbon.status === "error" ? ribbon.failureText
            : L10n.current.text("playerPage.decodedAudioEmpty")
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Theme.alpha(visualizer.color, 0.5)
        font.pixelSize: 12
    }
}
