import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Moravine

// The round mini player beside the glass navigation capsule of narrow
// windows: the cover in a circle inside a progress ring, with a small play
// or pause button; in landscape a capsule that also shows the current lyric
// line. A tap on the button toggles playback, anywhere else opens the player.
// Absent without a current track, and in audiobook mode (whose player brings
// its own disc).
Item {
    id: disc
    objectName: "glass-mini-player"

    readonly property bool active: Navigation.playerMode !== "audiobook" && Player.hasTrack
    readonly property var window: Window.window
    readonly property bool landscape: window ? window.width > window.height : false
    readonly property bool glass: LiquidGlassScope.enabled

    implicitWidth: active ? frame.width + 10 : 0
    implicitHeight: active ? 56 : 0
    visible: active

    MiniLyricLineModel {
        id: lyric
        trackId: disc.active && disc.landscape ? Player.trackId : ""
    }

    Rectangle {
        id: frame
        objectName: disc.landscape ? "glass-mini-player-capsule" : "glass-mini-player-disc"
        width: disc.landscape ? row.width + 16 + 6 : 56
        height: 56
        radius: 28
        color: Theme.alpha(Theme.surface, Theme.dark ? 0.62 : 0.72)
        border.width: 1
        border.color: Theme.alpha(Theme.outlineVariant, 0.4)

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: Router.push("/player")
        }

        Row {
            id: row
            x: disc.landscape ? 16 : 0
            height: parent.height
            spacing: 10
            Text {
                textFormat: Text.PlainText
                id: lyricText
                objectName: "glass-mini-player-lyric"
                visible: disc.landscape
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 260)
                text: lyric.line
                font.pixelSize: 13
                font.weight: Font.Bold
                color: Theme.alpha(Theme.onSurface, 0.82)
                elide: Text.ElideRight
                maximumLineCount: 1
                Behavior on text {
                    SequentialAnimation {
                        PropertyAction { target: lyricText; property: "opacity"; value: 0 }
                        PropertyAction {}
                        NumberAnimation { target: lyricText; property: "opacity"; to: 1; duration: 320; easing.type: Easing.OutCubic }
                    }
                }
            }
            Item {
                width: 56
                height: 56
                anchors.verticalCenter: parent.verticalCenter

                // The ring: a faint full circle, then the played part from
                // the top, clockwise, with round ends.
                Shape {
                    anchors.fill: parent
                    readonly property real r: width / 2 - 1.4 - 1.5
                    readonly property real value: Math.max(0, Math.min(1, Player.progress))
                    ShapePath {
                        fillColor: "transparent"
                        strokeColor: Theme.alpha(Theme.outlineVariant, 0.3)
                        strokeWidth: 2.8
                        PathAngleArc { centerX: 28; centerY: 28; radiusX: 28 - 2.9; radiusY: 28 - 2.9; startAngle: 0; sweepAngle: 360 }
                    }
                    ShapePath {
                        fillColor: "transparent"
                        strokeColor: Player.progress > 0 ? Theme.primary : "transparent"
                        strokeWidth: 2.8
                        capStyle: ShapePath.RoundCap
                        PathAngleArc {
                            centerX: 28; centerY: 28; radiusX: 28 - 2.9; radiusY: 28 - 2.9
                            startAngle: -90
                            // In 2° steps (under a pixel of the ring): a report
                            // that moves it by less changes nothing on screen.
                            sweepAngle: 2 * Math.round(180 * Math.max(0, Math.min(1, Player.progress)))
                        }
                    }
                }
                TrackArtworkImage {
                    anchors.centerIn: parent
                    width: 44
                    height: 44
                    radius: 22
                    url: Player.artworkUrl
                    sourceKey: Player.trackId
                    pixelSize: 128
                    title: Player.title
                }
                Rectangle {
                    objectName: "glass-mini-player-toggle-btn"
                    anchors.centerIn: parent
                    width: 26
                    height: 26
                    radius: 13
                    color: Qt.rgba(0, 0, 0, 0.52)
                    border.width: 0.8
                    border.color: Qt.rgba(1, 1, 1, 0.25)
                    SmallSpinner {
                        anchors.centerIn: parent
                        visible: Player.busy
                        size: 12
                        stroke: 1.8
                        color: "white"
                    }
                    PlayerIcon {
                        anchors.centerIn: parent
                        visible: !Player.busy
                        name: Player.playing ? "pause" : "play"
                        size: 16
                        color: "white"
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: Player.togglePlay()
                    }
                }
            }
        }
    }

    ToolTip.visible: hover.hovered
    ToolTip.delay: 500
    ToolTip.text: Player.title
    HoverHandler { id: hover }
    Accessible.role: Accessible.Button
    Accessible.name: Player.title + ", " + L10n.current.text(Player.playing ? "playerBar.pause" : "playerBar.play")
}
