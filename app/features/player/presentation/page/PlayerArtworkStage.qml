import QtQuick
import Moravine

// The square cover of the portrait and landscape layouts with, when the
// format is known, a badge "FLAC · Direct play"; a tap anywhere calls tapped().
Item {
    id: stage
    property string artworkUrl
    property string trackId
    property string title
    property real size: 200
    property bool isPlaying: false
    property string formatLabel
    property string deliveryLabel
    signal tapped()

    width: size
    height: size

    PlayerTrackArtwork {
        anchors.fill: parent
        url: stage.artworkUrl
        trackId: stage.trackId
        title: stage.title
        cornerRadius: 30
        withShadow: true
        prominent: true
        isPlaying: stage.isPlaying
        pixelSize: 1024
    }
    Rectangle {
        objectName: "portrait-artwork-badge"
        visible: stage.formatLabel !== ""
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 10
        width: badge.implicitWidth + 18
        height: badge.implicitHeight + 8
        radius: 99
        color: Qt.rgba(0, 0, 0, 0.42)
        Text {
            textFormat: Text.PlainText
            id: badge
            anchors.centerIn: parent
            text: stage.formatLabel + " · " + stage.deliveryLabel
            color: "white"
            // 9.5 pixels (at 96 dots per inch).
            font.pointSize: 7.125
            font.weight: Font.Bold
            font.letterSpacing: 0.3
        }
    }
    TapHandler { onTapped: stage.tapped() }
}
