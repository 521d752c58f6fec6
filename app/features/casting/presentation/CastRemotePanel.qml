import QtQuick
import Moravine

// The active DLNA or AirPlay target: its state, progress (seekable on
// AirPlay), stop, play/pause and the volume; "disconnect" forgets it.
Rectangle {
    id: panel
    required property CastSheetModel model
    readonly property var remote: model.remote

    implicitHeight: column.implicitHeight + 24
    radius: 14
    color: Theme.alpha(Theme.primaryContainer, 0.35)
    border.width: 1
    border.color: Theme.alpha(Theme.primary, 0.4)

    Column {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 8
        Item {
            width: parent.width
            height: Math.max(disconnect.implicitHeight, badge.implicitHeight)
            CastBadge {
                id: badge
                objectName: "cast-remote-badge"
                anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                solid: true
                text: L10n.current.text("castScreen.remoteBadge." + (panel.remote.badge || "connected"))
            }
            CastGlyph {
                id: airPlayMark
                objectName: "cast-remote-airplay-mark"
                visible: !!panel.remote.airPlay
                anchors { left: badge.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
                name: "airplay"
                size: 18
                color: Theme.primary
            }
            Text {
                anchors {
                    left: airPlayMark.visible ? airPlayMark.right : badge.right; leftMargin: 8
                    right: disconnect.left; rightMargin: 8; verticalCenter: parent.verticalCenter
                }
                text: panel.remote.name || ""
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 14
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
            CastButton {
                id: disconnect
                objectName: "cast-remote-disconnect"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                look: "outlined"
                text: L10n.current.text("castScreen.disconnect")
                onClicked: panel.model.disconnectRemote()
            }
        }
        Text {
            visible: (panel.remote.error || "") !== ""
            width: parent.width
            text: panel.remote.error || ""
            textFormat: Text.PlainText
            color: Theme.error
            font.pixelSize: 12
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        // The progress row keeps its place while there is nothing to show
        // (after a stop): it is only hidden, so the buttons below never move
        // under the pointer.
        Column {
            objectName: "cast-remote-progress-row"
            opacity: panel.remote.hasProgress ? 1 : 0
            enabled: !!panel.remote.hasProgress
            width: parent.width
            CastSlider {
                objectName: "cast-remote-progress"
                width: parent.width
                from: 0; to: 1
                enabled: !!panel.remote.airPlay
                sendsWhileDragged: true
                shownValue: panel.remote.progress || 0
                onCommit: (value) => panel.model.seekRemote(value)
            }
            Item {
                width: parent.width
                height: elapsed.implicitHeight
                Text {
                    id: elapsed
                    objectName: "cast-remote-elapsed"
                    text: panel.remote.elapsed || "0:00"
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 11
                }
                Text {
                    objectName: "cast-remote-length"
                    anchors.right: parent.right
                    text: panel.remote.length || "--:--"
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 11
                }
            }
        }
        Item {
            width: parent.width
            height: 40
            PlayerIconButton {
                id: stopButton
                objectName: "cast-remote-stop"
                anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                icon: "stop"
                tooltip: L10n.current.text("castScreen.stop")
                onClicked: panel.model.stopRemote()
            }
            PlayerIconButton {
                id: playButton
                objectName: "cast-remote-play"
                anchors { left: stopButton.right; leftMargin: 4; verticalCenter: parent.verticalCenter }
                icon: panel.remote.playing ? "pause" : "play"
                tooltip: L10n.current.text(panel.remote.playing ? "castScreen.pause" : "castScreen.resume")
                color: Theme.primary
                onClicked: panel.model.togglePlayRemote()
            }
            PlayerIcon {
                id: volumeGlyph
                anchors { left: playButton.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
                name: "volumeUp"
                size: 20
                color: Theme.onSurfaceVariant
            }
            CastSlider {
                objectName: "cast-remote-volume"
                anchors { left: volumeGlyph.right; leftMargin: 6; right: volumeText.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
                from: 0; to: 100
                sendsWhileDragged: true
                shownValue: Math.max(0, Math.min(100, panel.model.volume))
                onCommit: (value) => panel.model.setRemoteVolume(value)
            }
            Text {
                id: volumeText
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                width: 44
                horizontalAlignment: Text.AlignRight
                text: panel.model.volume + "%"
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 12
            }
        }
    }
}
