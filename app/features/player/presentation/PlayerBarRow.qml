import QtQuick
import Moravine

// The row of the player bar: artwork, title and artist, then the transport.
// Built from the player's summary alone, so position reports leave it be.
Item {
    id: row
    objectName: "player-bar-row"
    property bool compact: false

    readonly property real leftInset: compact ? 10 : 12
    readonly property real topInset: compact ? 8 : 9
    readonly property real rightInset: compact ? 6 : 10
    readonly property real bottomInset: compact ? 8 : 9
    readonly property real artSize: compact ? 48 : 52

    implicitHeight: topInset + Math.max(artSize, 42) + bottomInset

    // The player page's cover (the made-up one too).
    PlayerTrackArtwork {
        id: art
        objectName: "player-bar-artwork"
        x: row.leftInset
        anchors.verticalCenter: parent.verticalCenter
        width: row.artSize
        height: row.artSize
        cornerRadius: row.compact ? 14 : 16
        url: Player.artworkUrl
        trackId: Player.trackId
        pixelSize: 128
        title: Player.title
    }

    Column {
        anchors.left: art.right
        anchors.leftMargin: 11
        anchors.right: controls.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            textFormat: Text.PlainText
            objectName: "player-bar-title"
            width: parent.width
            text: Player.title
            color: Theme.onSurface
            font.pixelSize: 14
            font.weight: Font.ExtraBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            textFormat: Text.PlainText
            objectName: "player-bar-artist"
            width: parent.width
            text: Player.artist
            color: Theme.onSurfaceVariant
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Row {
        id: controls
        anchors.right: parent.right
        anchors.rightMargin: row.rightInset
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        PlayerIconButton {
            objectName: "player-bar-previous"
            visible: !row.compact
            anchors.verticalCenter: parent.verticalCenter
            icon: "skipPrevious"
            tooltip: L10n.current.text("playerBar.previous")
            enabled: Player.canGoBack && !Player.busy
            onClicked: Player.previous()
        }
        Item {
            objectName: "player-bar-busy"
            visible: Player.busy
            width: 19 + 30
            height: 42
            anchors.verticalCenter: parent.verticalCenter
            SmallSpinner {
                anchors.centerIn: parent
                size: 19
                stroke: 2
            }
        }
        MiniPlayButton {
            visible: !Player.busy
            anchors.verticalCenter: parent.verticalCenter
            isPlaying: Player.playing
            tooltip: L10n.current.text(Player.playing ? "playerBar.pause" : "playerBar.play")
            onPressed: Player.togglePlay()
        }
        PlayerIconButton {
            objectName: "player-bar-next"
            visible: !row.compact
            anchors.verticalCenter: parent.verticalCenter
            icon: "skipNext"
            tooltip: L10n.current.text("playerBar.next")
            enabled: Player.canGoForward && !Player.busy
            onClicked: Player.next()
        }
        Item {
            visible: !row.compact
            width: 4
            height: 1
        }
        DesktopVolumeControl {
            visible: !row.compact
            anchors.verticalCenter: parent.verticalCenter
            sliderWidth: 90
            iconSize: 20
        }
    }
}
