import QtQuick
import Moravine

// The server's own sound output: its state, auto-push, play/pause, stop,
// volume, and sending the sheet's track (or its list's start track).
Column {
    id: section
    required property CastSheetModel model
    readonly property var local: model.localOutput
    signal navigate(string route)

    spacing: 8
    CastSectionHeading {
        width: parent.width
        icon: "headphones"
        title: L10n.current.text("castScreen.localTitle")
        CastBadge {
            objectName: "cast-local-state"
            tint: !section.local.online ? Theme.onSurfaceVariant : section.local.playing ? "#2e9d55" : Theme.primary
            text: L10n.current.text(!section.local.online ? "castScreen.localOffline"
                                    : section.local.playing ? "castScreen.localPlaying" : "castScreen.localReady")
        }
        actions: [
            PlayerIconButton {
                objectName: "cast-local-refresh"
                icon: "sync"; iconSize: 18
                tooltip: L10n.current.text("castScreen.localRefresh")
                onClicked: section.model.refreshLocalOutput()
            },
            PlayerIconButton {
                objectName: "cast-local-manage"
                icon: "settings"; iconSize: 18
                tooltip: L10n.current.text("castScreen.localManage")
                onClicked: section.navigate("/plugins/local-output")
            }
        ]
    }
    Text {
        width: parent.width
        text: L10n.current.text("castScreen.localCaption")
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
    CastSwitchRow {
        objectName: "cast-local-autopush"
        width: parent.width
        title: L10n.current.text("castScreen.localAutoPush")
        subtitle: L10n.current.text("castScreen.localAutoPushHint")
        checked: section.local.autoPush
        onToggled: (value) => section.model.setLocalAutoPush(value)
    }
    Rectangle {
        visible: section.local.online
        width: parent.width
        implicitHeight: card.implicitHeight + 20
        radius: 12
        color: Theme.cardColor
        border.width: 1
        border.color: section.local.playing ? "#2e9d55" : Theme.alpha(Theme.outlineVariant, 0.7)
        Column {
            id: card
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
            spacing: 6
            Item {
                width: parent.width
                height: 40
                Rectangle {
                    id: avatar
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36; height: 36; radius: 18
                    color: section.local.playing ? Theme.alpha("#2e9d55", 0.15) : Theme.alpha(Theme.primaryContainer, 0.5)
                    PlayerIcon {
                        anchors.centerIn: parent
                        name: "headphones"; size: 20
                        color: section.local.playing ? "#2e9d55" : Theme.primary
                    }
                }
                Column {
                    anchors { left: avatar.right; leftMargin: 10; right: controls.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
                    Text {
                        width: parent.width
                        text: section.local.card !== "" ? section.local.card : L10n.current.text("castScreen.localCardFallback")
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        font.pixelSize: 14
                        font.weight: Font.Bold
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "cast-local-line"
                        width: parent.width
                        text: section.local.title === "" ? L10n.current.text("castScreen.localIdle")
                              : L10n.current.text("castScreen.localNowPlaying", {
                                    track: (section.local.artist !== "" ? section.local.artist + " - " : "") + section.local.title })
                        textFormat: Text.PlainText
                        color: section.local.title === "" ? Theme.onSurfaceVariant : "#2e9d55"
                        font.pixelSize: 12
                        elide: Text.ElideRight
                    }
                }
                Row {
                    id: controls
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    PlayerIconButton {
                        objectName: "cast-local-play"
                        icon: section.local.playing ? "pause" : "play"; iconSize: 18
                        tooltip: L10n.current.text(section.local.playing ? "castScreen.pause" : "castScreen.play")
                        onClicked: section.model.toggleLocalOutput()
                    }
                    PlayerIconButton {
                        objectName: "cast-local-stop"
                        icon: "stop"; iconSize: 18
                        tooltip: L10n.current.text("castScreen.stop")
                        onClicked: section.model.stopLocalOutput()
                    }
                }
            }
            RemoteVolumeRow {
                objectName: "cast-local-volume"
                width: parent.width
                live: true
                volume: Math.max(0, Math.min(100, section.local.volume))
                onCommit: (value) => section.model.setLocalVolume(value)
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                CastButton {
                    objectName: "cast-local-single"
                    look: "outlined"; icon: "play"
                    text: L10n.current.text(section.model.audiobookContext ? "castScreen.sendChapter" : "castScreen.sendSingle")
                    enabled: section.model.hasTrack
                    onClicked: section.model.sendTrackToLocalOutput()
                }
                CastButton {
                    objectName: "cast-local-queue"
                    visible: section.model.hasQueue
                    look: "tonal"; icon: "queueMusic"
                    text: L10n.current.text("castScreen.sendQueueCount", { count: section.model.queueCount })
                    onClicked: section.model.sendQueueToLocalOutput()
                }
            }
        }
    }
    CastEmptyBox {
        objectName: "cast-local-offline"
        visible: !section.local.online
        width: parent.width
        icon: "headphones"
        line: L10n.current.text("castScreen.localMissing")
        hint: L10n.current.text("castScreen.localMissingHint")
    }
}
