import QtQuick
import QtQuick.Controls
import Moravine

// The AirPlay output: the receivers the server found, the target and
// auto-push, what plays, transport and volume, casting the music queue and
// playing a library track looked up by text. Previous and next are offered
// as on the other outputs; the receivers' proxy has no such command, so
// they change nothing there.
RemoteOutputPageFrame {
    id: page
    objectName: "airplay-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: true
    readonly property var info: airPlay.page

    title: L10n.current.text("castScreen.airPlayPageTitle")
    refreshing: page.info.discovering
    onPulled: airPlay.rescan()

    AirPlayPageModel {
        id: airPlay
        onMessage: (text, error) => page.showMessage(text, error)
    }
    property bool _scanned: false
    Connections {
        target: page._scanned ? null : page.Window.window
        function onFrameSwapped() {
            if (page._scanned) return
            page._scanned = true
            airPlay.rescan()
        }
    }

    actions: [
        PlayerIconButton {
            objectName: "airplay-open-speakers"
            icon: "settings"
            tooltip: L10n.current.text("castScreen.airPlayChooseTooltip")
            onClicked: speakerDialog.openFor()
        },
        PlayerIconButton {
            objectName: "airplay-rescan"
            icon: "sync"
            tooltip: L10n.current.text("castScreen.airPlayRescan")
            onClicked: airPlay.rescan()
        }
    ]

    RemoteStatusCard {
        icon: "airplay"
        heading: "AirPlay / HomePod"
        highlighted: page.info.playing
        badge: page.info.playing ? L10n.current.text("castScreen.localPlaying")
             : page.info.count > 0 ? L10n.current.text("castScreen.airPlayFound", { count: page.info.count })
             : L10n.current.text("castScreen.airPlayNothing")
        badgeTint: page.info.playing ? "#2e9d55" : page.info.count > 0 ? Theme.primary : Theme.onSurfaceVariant
        line: page.info.target !== "" ? L10n.current.text("castScreen.airPlayTarget", { name: page.info.target })
            : page.info.count > 0 ? L10n.current.text("castScreen.airPlayPickTarget")
            : L10n.current.text("castScreen.airPlayNoneOnLan")
        action: CastButton {
            look: "tonal"
            text: L10n.current.text("castScreen.airPlayChoose")
            onClicked: speakerDialog.openFor()
        }
    }
    RemoteOutputCard {
        CastSwitchRow {
            objectName: "airplay-autopush"
            width: parent.width
            title: L10n.current.text("castScreen.airPlayAutoPush")
            subtitle: L10n.current.text("castScreen.airPlayAutoPushPageHint")
            checked: page.info.autoPush
            onToggled: (value) => airPlay.setAutoPush(value)
        }
        Row {
            visible: page.info.autoPush && page.info.count > 0
            width: parent.width
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.current.text("castScreen.autoPushTarget")
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 13
            }
            CastComboBox {
                objectName: "airplay-target"
                width: Math.min(300, parent.width - 120)
                model: airPlay.speakers
                textRole: "name"
                valueRole: "id"
                currentIndex: Math.max(0, indexOfValue(page.info.selectedId))
                onActivated: airPlay.selectSpeaker(currentValue)
            }
        }
    }
    RemoteNowPlayingCard {
        heading: L10n.current.text("castScreen.airPlayNowPlaying")
        first: page.info.title !== "" ? page.info.title : L10n.current.text("castScreen.nothingPlaying")
        second: page.info.title !== "" ? page.info.artist
              : L10n.current.text(page.info.active ? "castScreen.standby" : "castScreen.notConnected")
    }
    RemoteOutputCard {
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            CastRoundButton {
                objectName: "airplay-previous"
                enabled: page.info.active
                icon: "skipPrevious"
                tooltip: L10n.current.text("castScreen.previous")
                onClicked: airPlay.control("previous")
            }
            CastRoundButton {
                objectName: "airplay-play"
                enabled: page.info.active
                filled: true
                icon: page.info.playing ? "pause" : "play"
                tooltip: L10n.current.text(page.info.playing ? "castScreen.pause" : "castScreen.play")
                onClicked: airPlay.control(page.info.playing ? "pause" : "resume")
            }
            CastRoundButton {
                objectName: "airplay-next"
                enabled: page.info.active
                icon: "skipNext"
                tooltip: L10n.current.text("castScreen.next")
                onClicked: airPlay.control("next")
            }
            CastRoundButton {
                objectName: "airplay-stop"
                enabled: page.info.active
                icon: "stop"
                tooltip: L10n.current.text("castScreen.stopPlayback")
                onClicked: airPlay.control("stop")
            }
        }
        RemoteVolumeRow {
            objectName: "airplay-volume"
            width: parent.width
            // Only a receiver being cast to has a volume here.
            enabled: page.info.active
            volume: page.info.volume
            onCommit: (value) => airPlay.setVolume(value)
        }
    }
    RemoteQueueCard {
        queueLength: page.info.queueLength
        busy: airPlay.casting
        buttonText: L10n.current.text("castScreen.airPlaySendQueue")
        onSend: airPlay.pushQueue()
    }
    RemoteQuickPlayCard {
        lead: L10n.current.text("castScreen.quickLead")
        searching: airPlay.searching
        onSearch: (text) => airPlay.searchAndPlay(text)
    }

    Dialog {
        id: speakerDialog
        objectName: "airplay-speaker-dialog"
        property string pending: ""
        property var listed: []
        function openFor() {
            listed = airPlay.speakers
            pending = page.info.selectedId
            open()
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(440, page.width - 32)
        modal: true
        title: L10n.current.text("castScreen.airPlayDialogTitle")
        // The content and the buttons line up under the header's glyph.
        leftPadding: 20
        rightPadding: 20
        background: Rectangle { color: Theme.dialogColor; radius: Theme.dialogRadius }
        header: CastDialogHeader {
            icon: "airplay"
            text: speakerDialog.title
        }
        contentItem: Column {
            spacing: 8
            Text {
                visible: speakerDialog.listed.length === 0
                width: parent.width
                text: L10n.current.text("castScreen.airPlayDialogEmpty")
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
            Repeater {
                model: speakerDialog.listed
                delegate: ThemedRadioButton {
                    required property var modelData
                    width: parent.width
                    checked: speakerDialog.pending === modelData.id
                    onClicked: speakerDialog.pending = modelData.id
                    contentItem: Column {
                        leftPadding: 32
                        Text { text: modelData.name; textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 14 }
                        Text { text: modelData.line; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                    }
                }
            }
            TextEdit {
                objectName: "airplay-dialog-repository"
                width: parent.width
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: L10n.current.text("castScreen.sourceRepository", { name: "moravine-airplay-bridge" })
                color: Theme.onSurfaceVariant
                font.pixelSize: 11
            }
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            spacing: 8
            topPadding: 12
            bottomPadding: 12
            leftPadding: 20
            rightPadding: 20
            CastButton {
                look: "filled"
                text: L10n.current.text("castScreen.ok")
                onClicked: {
                    if (speakerDialog.pending !== "") airPlay.selectSpeaker(speakerDialog.pending)
                    speakerDialog.close()
                }
            }
            CastButton {
                look: "outlined"
                text: L10n.current.text("castScreen.rescanShort")
                onClicked: { airPlay.rescan(); speakerDialog.close() }
            }
        }
    }
}
