import QtQuick
import Moravine

// The turning record: the cover as its label, a tone arm at the top right.
// It turns once every 12 seconds while playing and stands where it is when
// paused; a new stage starts at angle 0.
Item {
    id: stage
    property string artworkUrl
    property string trackId
    property string title
    property real size: 200
    property bool isPlaying: false
    property bool tappable: true
    signal tapped()

    width: size
    height: size

    property real turn: 0
    NumberAnimation on turn {
        id: spin
        running: false
        loops: Animation.Infinite
    }
    function restartSpin() {
        // One full turn every 12 s, from where the record stands.
        spin.stop()
        spin.from = turn % 1
        spin.to = spin.from + 1
        spin.duration = 12000
        spin.start()
    }
    // Unseen (minimised or covered), the record rests where it stands.
    WindowExposure {
        id: exposure
        item: stage
        onShownChanged: stage.isPlaying && shown ? stage.restartSpin() : spin.stop()
    }
    Component.onCompleted: if (isPlaying && exposure.shown) restartSpin()
    onIsPlayingChanged: isPlaying && exposure.shown ? restartSpin() : spin.stop()

    Item {
        objectName: "mobile-vinyl-record"
        anchors.fill: parent
        Rectangle {
            id: record
            anchors.fill: parent
            radius: width / 2
            rotation: stage.turn * 360
            gradient: Gradient {
                orientation: Gradient.Vertical
                GradientStop { position: 0; color: "#23212A" }
                GradientStop { position: 0.5; color: "#0D0C10" }
                GradientStop { position: 1; color: "#191820" }
            }
            Repeater {
                model: 4
                Rectangle {
                    required property int index
                    anchors.centerIn: parent
                    width: record.width * (0.84 + index * 0.04)
                    height: width
                    radius: width / 2
                    color: "transparent"
                    border.width: 1
                    border.color: "#22FFFFFF"
                }
            }
            TrackArtworkImage {
                anchors.centerIn: parent
                width: parent.width * 0.78
                height: width
                radius: width / 2
                url: label.shown === "image" ? label.source : ""
                title: stage.title
                color: PlayerArtwork.accent(stage.trackId)
                visible: true
            }
            // Loads the label through the same rules as every player cover.
            PlayerTrackArtwork {
                id: label
                visible: false
                url: stage.artworkUrl
                trackId: stage.trackId
                title: stage.title
                pixelSize: 1024
            }
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: label.shown === "fallback"
                text: PlayerArtwork.initial(stage.title)
                color: "white"
                font.pixelSize: stage.size * 0.16
                font.weight: Font.Black
            }
        }
        // The tone arm does not turn.
        Item {
            width: stage.size * 0.3
            height: stage.size * 0.58
            x: stage.size + stage.size * 0.02 - width
            y: -stage.size * 0.04
            Rectangle {
                width: stage.size * 0.035
                height: stage.size * 0.4
                radius: width / 2
                x: parent.width - stage.size * 0.035 - width
                y: stage.size * 0.06
                rotation: 0.42 * 180 / Math.PI
                gradient: Gradient {
                    GradientStop { position: 0; color: "#E3E5EC" }
                    GradientStop { position: 1; color: "#8C8C99" }
                }
            }
            Rectangle {
                width: stage.size * 0.085
                height: width
                radius: width / 2
                x: parent.width - width / 2
                y: -height / 2
                color: "#B9BCC8"
                border.width: 1
                border.color: "#80FFFFFF"
            }
        }
    }
    TapHandler {
        enabled: stage.tappable
        onTapped: stage.tapped()
    }
}
