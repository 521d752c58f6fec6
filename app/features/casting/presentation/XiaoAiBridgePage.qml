import QtQuick
import QtQuick.Controls
import Moravine

// The XiaoAi bridge: connection settings, auto-push and its speaker, what
// the speaker plays, transport, volume, sending the music queue and a quick
// keyword play. The status is polled while the page is shown.
RemoteOutputPageFrame {
    id: page
    objectName: "xiaoai-bridge-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: true
    readonly property var info: bridge.page
    readonly property alias settingsDialog: settingsDialog

    title: L10n.current.text("castScreen.xiaoAiPageTitle")
    refreshing: bridge.refreshing
    onPulled: bridge.refresh()

    XiaoAiBridgePageModel {
        id: bridge
        onMessage: (text, error) => page.showMessage(text, error)
        onTestFinished: (ok) => settingsDialog.testResult(ok)
        onSaved: (ok, error) => settingsDialog.saveResult(ok, error)
    }

    actions: [
        PlayerIconButton {
            objectName: "xiaoai-open-settings"
            icon: "settings"
            tooltip: L10n.current.text("castScreen.bridgeSettings")
            onClicked: settingsDialog.openFor()
        },
        PlayerIconButton {
            objectName: "xiaoai-refresh"
            icon: "sync"
            tooltip: L10n.current.text("castScreen.refreshStatus")
            onClicked: bridge.refresh()
        }
    ]

    RemoteStatusCard {
        icon: "speaker"
        highlighted: page.info.online
        heading: page.info.online && page.info.deviceName !== "" ? page.info.deviceName : L10n.current.text("castScreen.xiaoAiTitle")
        badge: L10n.current.text(page.info.online ? "castScreen.online" : "castScreen.offlineOrUnconnected")
        badgeTint: page.info.online ? "#2e9d55" : Theme.onSurfaceVariant
        line: page.info.configured ? page.info.address : L10n.current.text("castScreen.noBridgeAddress")
        action: PlayerIconButton {
            objectName: "xiaoai-configure"
            icon: "tune"
            tooltip: L10n.current.text("castScreen.configureBridge")
            onClicked: settingsDialog.openFor()
        }
    }
    RemoteOutputCard {
        CastSwitchRow {
            objectName: "xiaoai-autopush"
            width: parent.width
            icon: "speaker"
            title: L10n.current.text("castScreen.xiaoAiAutoPush")
            subtitle: L10n.current.text("castScreen.xiaoAiAutoPushPageHint")
            checked: page.info.autoPush
            onToggled: (value) => bridge.setAutoPush(value)
        }
        Rectangle {
            objectName: "xiaoai-autopush-divider"
            visible: page.info.autoPush
            width: parent.width
            height: 1
            color: Theme.alpha(Theme.outlineVariant, 0.6)
        }
        Row {
            visible: page.info.autoPush
            width: parent.width
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.current.text("castScreen.xiaoAiTargetSpeaker")
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 13
            }
            Text {
                visible: bridge.speakers.length === 0
                anchors.verticalCenter: parent.verticalCenter
                text: page.info.storedName !== "" ? page.info.storedName : L10n.current.text("castScreen.xiaoAiNoSpeakerDefault")
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 13
            }
            CastComboBox {
                objectName: "xiaoai-target"
                entryIcon: "speaker"
                visible: bridge.speakers.length > 0
                width: Math.min(300, parent.width - 140)
                model: bridge.speakers
                textRole: "name"
                valueRole: "deviceId"
                currentIndex: Math.max(0, indexOfValue(page.info.selectedId))
                onActivated: bridge.selectSpeaker(currentValue)
            }
        }
    }
    RemoteNowPlayingCard {
        heading: L10n.current.text("castScreen.xiaoAiNowPlaying")
        note: page.info.online && page.info.queueCount > 0
              ? L10n.current.text("castScreen.queuePosition", { index: page.info.position, count: page.info.queueCount }) : ""
        first: page.info.title !== undefined ? page.info.title : L10n.current.text("castScreen.nothingPlaying")
        second: page.info.title !== undefined
                ? (page.info.artist !== "" ? page.info.artist : L10n.current.text("castScreen.unknownArtist"))
                : L10n.current.text("castScreen.standby")
        third: page.info.online && (page.info.queueName || "") !== "" ? L10n.current.text("castScreen.queueName", { name: page.info.queueName }) : ""
    }
    RemoteOutputCard {
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            CastRoundButton { icon: "shuffle"; tooltip: L10n.current.text("castScreen.shuffle"); onClicked: bridge.control("shuffle") }
            CastRoundButton { icon: "skipPrevious"; tooltip: L10n.current.text("castScreen.previous"); onClicked: bridge.control("previous") }
            CastRoundButton {
                objectName: "xiaoai-play"
                filled: true
                icon: page.info.active ? "pause" : "play"
                tooltip: L10n.current.text(page.info.active ? "castScreen.pause" : "castScreen.play")
                onClicked: bridge.control(page.info.active ? "pause" : "play")
            }
            CastRoundButton { icon: "skipNext"; tooltip: L10n.current.text("castScreen.next"); onClicked: bridge.control("next") }
            CastRoundButton { icon: "stop"; tooltip: L10n.current.text("castScreen.stopPlayback"); onClicked: bridge.control("stop") }
        }
        Item {
            width: parent.width
            height: 40
            enabled: page.info.online
            PlayerIconButton {
                id: quieter
                anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                icon: xiaoAiVolume.shownValue === 0 ? "volumeOff" : "volumeDown"
                tooltip: L10n.current.text("castScreen.volumeDown")
                onClicked: bridge.setVolume(Math.max(0, xiaoAiVolume.shownValue - 5))
            }
            RemoteVolumeRow {
                id: xiaoAiVolume
                objectName: "xiaoai-volume"
                anchors { left: quieter.right; right: louder.left; verticalCenter: parent.verticalCenter }
                showIcons: false
                volume: page.info.volume
                onCommit: (value) => bridge.setVolume(value)
            }
            PlayerIconButton {
                id: louder
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                icon: "volumeUp"
                tooltip: L10n.current.text("castScreen.volumeUp")
                onClicked: bridge.setVolume(Math.min(100, xiaoAiVolume.shownValue + 5))
            }
        }
    }
    RemoteQueueCard {
        queueLength: page.info.queueLength
        busy: bridge.sending
        buttonText: L10n.current.text("castScreen.xiaoAiSendQueue")
        onSend: bridge.pushQueue()
    }
    RemoteQuickPlayCard {
        lead: L10n.current.text("castScreen.xiaoAiQuickLead")
        searching: bridge.searching
        onSearch: (text) => bridge.searchAndPlay(text)
    }

    // The bridge settings: nothing is stored until "save"; "test" tries the
    // values as typed.
    Dialog {
        id: settingsDialog
        objectName: "xiaoai-settings-dialog"
        property bool useServerProxy: true
        property bool autoPush: false
        property string selectedId: ""
        property var speakers: []
        property string serverAddress: ""
        property string testMessage: ""
        // "ok", "failed" or "" (running).
        property string testTone: ""
        readonly property bool testing: bridge.testing
        readonly property bool unencrypted: bridge.sendsTokenUnencrypted(addressField.text, tokenField.text, useServerProxy)

        function openFor() {
            const v = bridge.dialogValues()
            useServerProxy = v.useServerProxy
            autoPush = v.autoPush
            selectedId = v.selectedId
            serverAddress = v.serverAddress
            speakers = bridge.speakers
            addressField.text = v.address
            tokenField.text = v.token
            testMessage = ""
            testTone = ""
            open()
        }
        function runTest() {
            testMessage = L10n.current.text("castScreen.testing")
            testTone = ""
            bridge.testConnection(tokenField.text, addressField.text, useServerProxy)
        }
        function testResult(ok) {
            if (!visible) return
            testTone = ok ? "ok" : "failed"
            testMessage = L10n.current.text(ok ? "castScreen.testOk" : "castScreen.testFailed")
        }
        function save() {
            bridge.save(useServerProxy, addressField.text, tokenField.text, autoPush, selectedId)
        }
        function saveResult(ok, error) {
            if (!visible) return
            if (ok) close()
            else { testTone = "failed"; testMessage = error }
        }

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(480, page.width - 32)
        height: Math.min(implicitHeight, page.height - 32)
        modal: true
        title: L10n.current.text("castScreen.bridgeSettingsTitle")
        // The content and the buttons line up under the header's glyph.
        leftPadding: 20
        rightPadding: 20
        background: Rectangle { color: Theme.dialogColor; radius: Theme.dialogRadius }
        header: CastDialogHeader {
            icon: "settings"
            text: settingsDialog.title
        }
        contentItem: Flickable {
            implicitHeight: form.implicitHeight
            contentHeight: form.implicitHeight
            clip: true
            Column {
                id: form
                width: parent.width
                spacing: 10
                Text {
                    text: L10n.current.text("castScreen.bridgeMode")
                    textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 13
                }
                CastSwitchRow {
                    objectName: "xiaoai-dialog-proxy"
                    width: parent.width
                    title: L10n.current.text("castScreen.viaServer")
                    subtitle: settingsDialog.useServerProxy
                              ? L10n.current.text("castScreen.viaServerOn")
                                + (settingsDialog.serverAddress !== "" ? " (" + settingsDialog.serverAddress + ")" : "")
                                + L10n.current.text("castScreen.viaServerOnTail")
                              : L10n.current.text("castScreen.viaServerOff")
                    checked: settingsDialog.useServerProxy
                    onToggled: (value) => {
                        settingsDialog.useServerProxy = value
                        if (!value && addressField.text.trim() === "") addressField.text = bridge.defaultBridgeAddress()
                    }
                }
                Column {
                    visible: !settingsDialog.useServerProxy
                    width: parent.width
                    Text { text: L10n.current.text("castScreen.bridgeAddress"); textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                    CastTextField {
                        id: addressField
                        objectName: "xiaoai-dialog-address"
                        width: parent.width
                        placeholderText: bridge.defaultBridgeAddress()
                        color: Theme.onSurface
                        placeholderTextColor: Theme.onSurfaceVariant
                    }
                }
                Column {
                    width: parent.width
                    Text { text: L10n.current.text("castScreen.bridgeToken"); textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                    CastTextField {
                        id: tokenField
                        objectName: "xiaoai-dialog-token"
                        width: parent.width
                        echoMode: TextInput.Password
                        placeholderText: L10n.current.text("castScreen.bridgeTokenHint")
                        color: Theme.onSurface
                        placeholderTextColor: Theme.onSurfaceVariant
                    }
                }
                Text {
                    objectName: "xiaoai-dialog-unencrypted"
                    visible: settingsDialog.unencrypted
                    width: parent.width
                    text: L10n.current.text(settingsDialog.useServerProxy ? "remoteOutput.xiaoAiTokenUnencryptedProxy"
                                                                          : "remoteOutput.xiaoAiTokenUnencrypted")
                    textFormat: Text.PlainText
                    color: Theme.error
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
                Rectangle { width: parent.width; height: 1; color: Theme.alpha(Theme.outlineVariant, 0.6) }
                CastSwitchRow {
                    objectName: "xiaoai-dialog-autopush"
                    width: parent.width
                    title: L10n.current.text("castScreen.xiaoAiAutoPush")
                    subtitle: L10n.current.text("castScreen.xiaoAiDialogAutoPushHint")
                    checked: settingsDialog.autoPush
                    onToggled: (value) => settingsDialog.autoPush = value
                }
                Row {
                    visible: settingsDialog.autoPush && settingsDialog.speakers.length > 0
                    spacing: 8
                    Text { anchors.verticalCenter: parent.verticalCenter; text: L10n.current.text("castScreen.xiaoAiDialogTarget"); textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 13 }
                    CastComboBox {
                        objectName: "xiaoai-dialog-target"
                        entryIcon: "speaker"
                        width: 240
                        model: settingsDialog.speakers
                        textRole: "name"
                        valueRole: "deviceId"
                        currentIndex: Math.max(0, indexOfValue(settingsDialog.selectedId))
                        onActivated: settingsDialog.selectedId = currentValue
                    }
                }
                Row {
                    visible: settingsDialog.testMessage !== ""
                    width: parent.width
                    spacing: 6
                    // A check mark for a green message; the error mark for a
                    // red one and for one without colour.
                    CastGlyph {
                        objectName: "xiaoai-dialog-test-icon"
                        name: settingsDialog.testTone === "ok" ? "checkCircle" : "errorCircle"
                        size: 16
                        color: settingsDialog.testTone === "ok" ? "#2e9d55" : settingsDialog.testTone === "failed" ? Theme.error : Theme.onSurfaceVariant
                    }
                    Text {
                        objectName: "xiaoai-dialog-test-message"
                        width: parent.width - 20
                        text: settingsDialog.testMessage
                        textFormat: Text.PlainText
                        color: settingsDialog.testTone === "ok" ? "#2e9d55" : settingsDialog.testTone === "failed" ? Theme.error : Theme.onSurface
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            spacing: 8
            topPadding: 12
            bottomPadding: 12
            leftPadding: 20
            rightPadding: 20
            CastButton { objectName: "xiaoai-dialog-save"; look: "filled"; text: L10n.current.text("castScreen.save"); onClicked: settingsDialog.save() }
            CastButton { objectName: "xiaoai-dialog-cancel"; look: "outlined"; text: L10n.current.text("castScreen.cancel"); onClicked: settingsDialog.close() }
            CastButton {
                id: testButton
                objectName: "xiaoai-dialog-test"
                look: "tonal"
                enabled: !settingsDialog.testing
                // While the test runs a ring takes the label's place.
                text: settingsDialog.testing ? "" : L10n.current.text("castScreen.testConnection")
                BusyIndicator {
                    objectName: "xiaoai-dialog-testing"
                    anchors.centerIn: parent
                    width: 20; height: 20
                    visible: settingsDialog.testing
                    running: visible
                }
                onClicked: settingsDialog.runTest()
            }
        }
    }
}
