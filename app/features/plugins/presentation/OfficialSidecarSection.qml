import QtQuick
import QtQuick.Controls
import Moravine

// The official sidecars of the plug-in centre: one card per sidecar with
// its status, version and port, the actions of its state, the recent log
// lines, the log export and the web panel. Chinese only but for the note
// on the panel's sign-in link.
Column {
    id: section
    objectName: "sidecar-section"
    spacing: 10

    readonly property alias model: sidecars
    OfficialSidecarSectionModel { id: sidecars }

    Text { textFormat: Text.PlainText; text: L10n.current.text("plugins.sidecar.title"); color: Theme.onSurface; font.pixelSize: 17; font.bold: true }
    Text { width: section.width; wrapMode: Text.WordWrap; textFormat: Text.PlainText; text: sidecars.subtitle; color: Theme.onSurfaceVariant; font.pixelSize: 12 }

    ActivityIndicator {
        objectName: "sidecar-loading"
        visible: !sidecars.hasSnapshot && sidecars.loadError === ""
        width: 28; height: 28
    }

    // The first load failed: what went wrong, and another try.
    Row {
        visible: !sidecars.hasSnapshot && sidecars.loadError !== ""
        width: section.width
        spacing: 12
        Text {
            objectName: "sidecar-load-error"
            width: parent.width - retryButton.width - parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: L10n.current.text("plugins.sidecar.loadFailed", { error: sidecars.loadError })
            color: Theme.error
            font.pixelSize: 12
        }
        ThemedButton {
            id: retryButton
            objectName: "sidecar-retry"
            look: "outlined"
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.current.text("plugins.sidecar.retry")
            enabled: !sidecars.loading
            busy: sidecars.loading
            onClicked: sidecars.retry()
        }
    }

    // One card per sidecar; the rows are kept by sidecar id, so a card's
    // own state (the port editor, the open log) outlives every update.
    Repeater {
        objectName: "sidecar-cards"
        model: sidecars.cards
        delegate: PluginCard {
            id: card
            required property var sidecar
            readonly property var s: sidecar
            objectName: "sidecar-card-" + s.id
            width: section.width
            property bool editingPort: false

            Column {
                width: parent.width
                spacing: 8

                Item {
                    width: parent.width
                    height: Math.max(nameText.implicitHeight, pill.height)
                    Text { id: nameText; anchors.left: parent.left; anchors.right: pill.left; anchors.rightMargin: 8; anchors.verticalCenter: parent.verticalCenter; elide: Text.ElideRight; textFormat: Text.PlainText; text: card.s.displayName; color: Theme.onSurface; font.pixelSize: 15; font.bold: true }
                    Rectangle {
                        id: pill
                        objectName: "sidecar-status-" + card.s.id
                        property color tone: card.s.status === "running" ? Theme.primary
                                           : (card.s.status === "downloading" || card.s.status === "starting") ? Theme.tertiary
                                           : card.s.status === "failed" ? Theme.error : Theme.onSurfaceVariant
                        property bool plain: card.s.status === "uninstalled" || card.s.status === "installed"
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        width: pillText.implicitWidth + 16
                        height: pillText.implicitHeight + 6
                        radius: height / 2
                        color: plain ? Theme.surfaceContainerHighest : Theme.alpha(tone, 0.16)
                        Text { id: pillText; objectName: "sidecar-status-text-" + card.s.id; anchors.centerIn: parent; textFormat: Text.PlainText; text: card.s.statusLabel; color: pill.tone; font.pixelSize: 11; font.bold: true }
                    }
                }
                Text { width: parent.width; wrapMode: Text.WordWrap; textFormat: Text.PlainText; text: card.s.summary; color: Theme.onSurfaceVariant; font.pixelSize: 12; visible: text !== "" }
                Text { visible: card.s.baseUrl !== ""; width: parent.width; elide: Text.ElideRight; textFormat: Text.PlainText; text: card.s.baseUrl; color: Theme.onSurfaceVariant; font.family: "monospace"; font.pixelSize: 11 }

                // Version.
                Item {
                    visible: card.s.showVersion
                    width: parent.width
                    height: Math.max(versionRow.implicitHeight, checkButton.implicitHeight)
                    Row {
                        id: versionRow
                        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                        spacing: 6
                        Text { objectName: "sidecar-version-" + card.s.id; textFormat: Text.PlainText; text: card.s.versionLine; color: Theme.onSurface; font.pixelSize: 12; font.weight: Font.DemiBold }
                        PluginBadge { visible: card.s.updateAvailable; text: L10n.current.text("plugins.sidecar.updateBadge"); outlined: true; anchors.verticalCenter: parent.verticalCenter }
                    }
                    ThemedButton {
                        id: checkButton
                        objectName: "sidecar-check-" + card.s.id
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        look: "text"
                        text: card.s.checking ? L10n.current.text("plugins.sidecar.checking") : L10n.current.text("plugins.sidecar.checkUpdate")
                        enabled: !card.s.checking
                        onClicked: sidecars.checkUpdates(card.s.id)
                    }
                }

                // Port.
                Item {
                    width: parent.width
                    height: Math.max(portShow.implicitHeight, portEdit.implicitHeight, 36)
                    Row {
                        id: portShow
                        visible: !card.editingPort
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text { objectName: "sidecar-port-" + card.s.id; textFormat: Text.PlainText; text: L10n.current.text("plugins.sidecar.port", { port: card.s.portValue }); color: Theme.onSurface; font.pixelSize: 12; anchors.verticalCenter: parent.verticalCenter }
                        Text { objectName: "sidecar-port-note-" + card.s.id; textFormat: Text.PlainText; text: card.s.portNote; color: Theme.onSurfaceVariant; font.pixelSize: 12; anchors.verticalCenter: parent.verticalCenter }
                    }
                    ThemedButton {
                        visible: !card.editingPort
                        objectName: "sidecar-port-edit-" + card.s.id
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        look: "text"
                        text: L10n.current.text("plugins.sidecar.changePort")
                        enabled: !card.s.locked
                        onClicked: { portField.text = card.s.portEditText; card.editingPort = true; portField.forceActiveFocus() }
                    }
                    Row {
                        id: portEdit
                        visible: card.editingPort
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        ThemedTextField {
                            id: portField
                            objectName: "sidecar-port-field-" + card.s.id
                            width: 110
                            placeholderText: L10n.current.text("plugins.sidecar.portPlaceholder")
                            inputMethodHints: Qt.ImhDigitsOnly
                            onAccepted: card.submitPort()
                        }
                        ThemedButton { objectName: "sidecar-port-save-" + card.s.id; look: "text"; text: L10n.current.text("plugins.sidecar.save"); enabled: !card.s.locked; onClicked: card.submitPort() }
                        ThemedButton { objectName: "sidecar-port-cancel-" + card.s.id; look: "text"; text: L10n.current.text("plugins.sidecar.cancel"); onClicked: card.editingPort = false }
                    }
                }

                // Download or start progress.
                Column {
                    visible: card.s.showProgress
                    width: parent.width
                    spacing: 4
                    Rectangle {
                        width: parent.width; height: 8; radius: 4
                        color: Theme.surfaceContainerHigh
                        Rectangle { objectName: "sidecar-progress-" + card.s.id; width: parent.width * card.s.progress; height: parent.height; radius: 4; color: Theme.primary }
                    }
                    Text { objectName: "sidecar-progress-text-" + card.s.id; textFormat: Text.PlainText; text: card.s.progressText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                }

                Text { visible: card.s.serverError !== ""; width: parent.width; wrapMode: Text.WordWrap; textFormat: Text.PlainText; text: card.s.serverError; color: Theme.error; font.pixelSize: 12 }
                Text { objectName: "sidecar-error-" + card.s.id; visible: card.s.error !== ""; width: parent.width; wrapMode: Text.WordWrap; textFormat: Text.PlainText; text: card.s.error; color: Theme.error; font.pixelSize: 12 }

                // Actions.
                Flow {
                    width: parent.width
                    spacing: 8
                    readonly property bool running: card.s.status === "running"
                    readonly property bool installed: card.s.status === "installed" || card.s.status === "starting"
                    readonly property bool absent: !running && !installed
                    ThemedButton { objectName: "sidecar-upgrade-" + card.s.id; visible: !parent.absent && card.s.updateAvailable; look: "filled"; text: card.s.upgradeLabel; enabled: !card.s.locked; onClicked: sidecars.upgrade(card.s.id) }
                    ThemedButton { objectName: "sidecar-panel-" + card.s.id; visible: parent.running && card.s.hasPanel; look: "tonal"; text: L10n.current.text("plugins.sidecar.openPanel"); onClicked: sidecars.openPanel(card.s.id); ToolTip.visible: hovered; ToolTip.text: L10n.current.text("plugins.panel.signInLink") }
                    ThemedButton { objectName: "sidecar-stop-" + card.s.id; visible: parent.running; look: "outlined"; text: L10n.current.text("plugins.sidecar.stop"); enabled: !card.s.locked; onClicked: sidecars.run(card.s.id, "stop") }
                    ThemedButton { objectName: "sidecar-restart-" + card.s.id; visible: parent.running; look: "outlined"; text: L10n.current.text("plugins.sidecar.restart"); enabled: !card.s.locked; onClicked: sidecars.run(card.s.id, "start") }
                    ThemedButton { objectName: "sidecar-start-" + card.s.id; visible: parent.installed; look: "filled"; text: L10n.current.text("plugins.sidecar.start"); enabled: !card.s.locked; onClicked: sidecars.run(card.s.id, "start") }
                    ThemedButton { objectName: "sidecar-redownload-" + card.s.id; visible: parent.installed; look: "outlined"; text: L10n.current.text("plugins.sidecar.redownload"); enabled: !card.s.locked; onClicked: sidecars.run(card.s.id, "download") }
                    ThemedButton { objectName: "sidecar-uninstall-" + card.s.id; visible: !parent.absent; look: "text"; text: L10n.current.text("plugins.sidecar.uninstall"); enabled: !card.s.locked; onClicked: uninstallDialog.ask(card.s.id, card.s.displayName) }
                    ThemedButton { objectName: "sidecar-install-" + card.s.id; visible: parent.absent; look: "filled"; text: card.s.status === "downloading" ? L10n.current.text("plugins.sidecar.downloading") : L10n.current.text("plugins.sidecar.install"); enabled: !card.s.locked; onClicked: sidecars.run(card.s.id, "download") }
                    ThemedButton { objectName: "sidecar-upload-" + card.s.id; visible: parent.absent; look: "outlined"; text: card.s.busy ? L10n.current.text("plugins.sidecar.uploading") : L10n.current.text("plugins.sidecar.upload"); enabled: !card.s.locked; onClicked: sidecars.uploadArchive(card.s.id) }
                }
                Text {
                    visible: card.s.status === "running" && card.s.hasPanel
                    width: parent.width
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: L10n.current.text("plugins.panel.signInLink")
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 11
                }

                // Recent log lines.
                Column {
                    objectName: "sidecar-log-" + card.s.id
                    visible: card.s.hasLogTail
                    width: parent.width
                    spacing: 4
                    property bool open: false
                    ThemedButton { objectName: "sidecar-log-toggle-" + card.s.id; look: "text"; text: (parent.open ? "▾ " : "▸ ") + L10n.current.text("plugins.sidecar.recentLog"); onClicked: parent.open = !parent.open }
                    Rectangle {
                        objectName: "sidecar-log-text-" + card.s.id
                        visible: parent.open
                        width: parent.width
                        height: Math.min(logText.implicitHeight + 16, 200)
                        radius: 8
                        color: Theme.surfaceContainerHighest
                        clip: true
                        Flickable {
                            anchors.fill: parent
                            anchors.margins: 8
                            contentHeight: logText.implicitHeight
                            Text { id: logText; width: parent.width; wrapMode: Text.WrapAnywhere; textFormat: Text.PlainText; text: card.s.logTail; color: Theme.onSurface; font.family: "monospace"; font.pixelSize: 11 }
                        }
                    }
                }

                Item {
                    width: parent.width
                    height: exportButton.implicitHeight
                    ThemedButton {
                        id: exportButton
                        objectName: "sidecar-export-" + card.s.id
                        anchors.right: parent.right
                        look: "text"
                        text: card.s.exporting ? L10n.current.text("plugins.sidecar.exporting") : L10n.current.text("plugins.sidecar.exportLog")
                        enabled: !card.s.exporting
                        onClicked: sidecars.exportLogs(card.s.id)
                    }
                }
            }

            function submitPort() {
                if (sidecars.savePort(card.s.id, portField.text)) card.editingPort = false
            }
        }
    }

    Dialog {
        id: uninstallDialog
        objectName: "sidecar-uninstall-dialog"
        property string sidecarId
        property string name
        function ask(id, displayName) { sidecarId = id; name = displayName; open() }
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 360
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle { color: Theme.dialogColor; radius: Theme.dialogRadius }
        header: Text { text: L10n.current.text("plugins.sidecar.uninstallTitle"); textFormat: Text.PlainText; leftPadding: 20; rightPadding: 20; topPadding: 20; bottomPadding: 4; color: Theme.onSurface; font.pixelSize: 18; font.weight: Font.DemiBold }
        contentItem: Text { text: L10n.current.text("plugins.sidecar.uninstallText", { name: uninstallDialog.name }); textFormat: Text.PlainText; wrapMode: Text.WordWrap; color: Theme.onSurfaceVariant; font.pixelSize: 14 }
        footer: Item {
            implicitHeight: uninstallButtons.implicitHeight + 24
            Row {
                id: uninstallButtons
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                spacing: 8
                ThemedButton { objectName: "sidecar-uninstall-cancel"; text: L10n.current.text("plugins.sidecar.cancel"); look: "text"; onClicked: uninstallDialog.close() }
                ThemedButton { objectName: "sidecar-uninstall-yes"; text: L10n.current.text("plugins.sidecar.uninstall"); look: "filled"; onClicked: { uninstallDialog.close(); sidecars.uninstall(uninstallDialog.sidecarId) } }
            }
        }
    }
}
