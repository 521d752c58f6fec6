import QtQuick
import QtQuick.Controls
import Moravine

// The server's sound output: online or not, its sound card, auto-push, what
// it plays, transport and volume, a test tone, casting the music queue and
// playing a library track looked up by text.
RemoteOutputPageFrame {
    id: page
    objectName: "local-output-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: true
    readonly property var info: local.page

    title: L10n.current.text("castScreen.localPageTitle")
    refreshing: page.info.loading
    onPulled: local.refresh()

    LocalOutputPageModel {
        id: local
        onMessage: (text, error) => page.showMessage(text, error)
    }

    actions: [
        PlayerIconButton {
            objectName: "local-open-settings"
            icon: "settings"
            tooltip: L10n.current.text("castScreen.localSettingsTooltip")
            onClicked: settingsDialog.openFor()
        },
        PlayerIconButton {
            objectName: "local-refresh"
            icon: "sync"
            tooltip: L10n.current.text("castScreen.refreshStatus")
            onClicked: local.refresh()
        }
    ]

    RemoteStatusCard {
        icon: "headphones"
        heading: L10n.current.text("castScreen.localHeading")
        highlighted: page.info.online
        badge: L10n.current.text(page.info.playing ? "castScreen.localPlaying"
                                 : page.info.online ? "castScreen.localReady" : "castScreen.offline")
        badgeTint: page.info.playing ? "#2e9d55" : page.info.online ? Theme.primary : Theme.onSurfaceVariant
        line: page.info.online
              ? L10n.current.text("castScreen.soundCard", { card: page.info.card !== "" ? page.info.card : L10n.current.text("castScreen.defaultDevice") })
              : L10n.current.text("castScreen.localNotRunning")
        action: Item {
            visible: page.info.online
            width: testButton.implicitWidth
            height: testButton.implicitHeight
            BusyIndicator { anchors.centerIn: parent; width: 22; height: 22; visible: local.testing; running: visible }
            CastButton {
                id: testButton
                objectName: "local-test-tone"
                visible: !local.testing
                look: "tonal"
                text: L10n.current.text("castScreen.testTone")
                onClicked: local.testTone()
            }
        }
    }
    RemoteOutputCard {
        CastSwitchRow {
            objectName: "local-autopush"
            width: parent.width
            title: L10n.current.text("castScreen.localAutoPush")
            subtitle: L10n.current.text("castScreen.localAutoPushPageHint")
            checked: page.info.autoPush
            onToggled: (value) => local.setAutoPush(value)
        }
    }
    RemoteNowPlayingCard {
        heading: L10n.current.text("castScreen.localNowPlayingHeading")
        first: page.info.title !== "" ? page.info.title : L10n.current.text("castScreen.nothingPlaying")
        second: page.info.title !== ""
                ? (page.info.artist !== "" ? page.info.artist : L10n.current.text("castScreen.unknownSinger"))
                  + (page.info.album !== "" ? " · " + page.info.album : "")
                : L10n.current.text(page.info.online ? "castScreen.speakerStandby" : "castScreen.localOffline")
    }
    RemoteOutputCard {
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            CastRoundButton { icon: "skipPrevious"; tooltip: L10n.current.text("castScreen.previous"); onClicked: local.control("previous") }
            CastRoundButton {
                objectName: "local-play"
                filled: true
                icon: page.info.playing ? "pause" : "play"
                tooltip: L10n.current.text(page.info.playing ? "castScreen.pause" : "castScreen.play")
                onClicked: local.control(page.info.playing ? "pause" : "resume")
            }
            CastRoundButton { icon: "skipNext"; tooltip: L10n.current.text("castScreen.next"); onClicked: local.control("next") }
            CastRoundButton { icon: "stop"; tooltip: L10n.current.text("castScreen.stopPlayback"); onClicked: local.control("stop") }
        }
        RemoteVolumeRow {
            objectName: "local-volume"
            width: parent.width
            enabled: page.info.online
            volume: page.info.volume
            onCommit: (value) => local.setVolume(value)
        }
    }
    RemoteQueueCard {
        queueLength: page.info.queueLength
        busy: local.casting
        buttonText: L10n.current.text("castScreen.localSendQueue")
        onSend: local.pushQueue()
    }
    RemoteQuickPlayCard {
        lead: L10n.current.text("castScreen.quickLead")
        searching: local.searching
        onSearch: (text) => local.searchAndPlay(text)
    }

    Dialog {
        id: settingsDialog
        objectName: "local-settings-dialog"
        property var shown: ({})
        function openFor() {
            shown = page.info
            open()
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(440, page.width - 32)
        modal: true
        title: L10n.current.text("castScreen.localSettingsTitle")
        // The content and the buttons line up under the header's glyph.
        leftPadding: 20
        rightPadding: 20
        background: Rectangle { color: Theme.dialogColor; radius: Theme.dialogRadius }
        header: CastDialogHeader {
            icon: "settings"
            text: settingsDialog.title
        }
        contentItem: Column {
            spacing: 8
            Text {
                text: L10n.current.text("castScreen.audioDevice", { card: settingsDialog.shown.card ? settingsDialog.shown.card : L10n.current.text("castScreen.defaultOnboard") })
                textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 14
            }
            Text {
                text: L10n.current.text("castScreen.serviceState", { state: L10n.current.text(settingsDialog.shown.online ? "castScreen.onlineReady" : "castScreen.offline") })
                textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 14
            }
            Text {
                visible: !!settingsDialog.shown.state
                text: L10n.current.text("castScreen.playState", { state: settingsDialog.shown.state || "" })
                textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 14
            }
            CastButton {
                look: "outlined"; icon: "speaker"
                enabled: !local.testing
                text: L10n.current.text("castScreen.longTestTone")
                onClicked: { settingsDialog.close(); local.testTone() }
            }
            TextEdit {
                objectName: "local-dialog-repository"
                width: parent.width
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: L10n.current.text("castScreen.sourceRepository", { name: "moravine-local-output" })
                color: Theme.onSurfaceVariant
                font.pixelSize: 11
            }
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            topPadding: 12
            bottomPadding: 12
            leftPadding: 20
            rightPadding: 20
            CastButton { look: "filled"; text: L10n.current.text("castScreen.ok"); onClicked: settingsDialog.close() }
        }
    }
}
