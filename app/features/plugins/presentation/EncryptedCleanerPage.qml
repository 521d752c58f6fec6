import QtQuick
import QtQuick.Controls
import Moravine

// The encrypted-file cleaner (/plugins/encrypted-cleaner): scan one music
// library or all of them for tracks that cannot be played, tick the ones
// to remove and have the server remove them, with or without their files.
// Chinese only.
PluginPageFrame {
    id: page
    objectName: "encrypted-cleaner-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation

    readonly property alias controller: cleaner
    readonly property bool listing: cleaner.hasResult && cleaner.tracks.length > 0
    title: L10n.current.text("plugins.encrypted.title")
    bottomSpace: 96

    EncryptedCleanerPageController { id: cleaner }

    PluginCard {
        Column {
            width: parent.width
            spacing: 10
            Text { textFormat: Text.PlainText; text: L10n.current.text("plugins.encrypted.title"); color: Theme.onSurface; font.pixelSize: 17; font.bold: true }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.WordWrap
                text: L10n.current.text("plugins.encrypted.note")
                color: Theme.onSurfaceVariant
                font.pixelSize: 13
            }
            Text { textFormat: Text.PlainText; text: L10n.current.text("plugins.encrypted.scanLibrary"); color: Theme.onSurfaceVariant; font.pixelSize: 12 }
            ThemedComboBox {
                objectName: "cleaner-library"
                width: Math.min(parent.width, 420)
                model: cleaner.libraries
                textRole: "name"
                valueRole: "id"
                enabled: !cleaner.busy
                currentIndex: Math.max(0, indexOfValue(cleaner.libraryId))
                onActivated: cleaner.libraryId = currentValue
            }
            FilledButton {
                objectName: "cleaner-scan"
                width: parent.width
                text: cleaner.scanning ? L10n.current.text("plugins.encrypted.scanning") : L10n.current.text("plugins.encrypted.scan")
                enabled: !cleaner.busy
                onClicked: cleaner.scan()
                ActivityIndicator { visible: cleaner.scanning; width: 20; height: 20; anchors { verticalCenter: parent.verticalCenter; left: parent.left; leftMargin: 16 } }
            }
        }
    }

    PluginNoticeCard { objectName: "cleaner-error"; visible: cleaner.errorText !== ""; text: cleaner.errorText }
    PluginNoticeCard { objectName: "cleaner-message"; visible: cleaner.resultMessage !== ""; text: cleaner.resultMessage; success: true }

    Column {
        objectName: "cleaner-clean"
        visible: cleaner.hasResult && cleaner.tracks.length === 0
        width: parent.width
        spacing: 8
        topPadding: 24
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "✔"; textFormat: Text.PlainText; color: Theme.primary; font.pixelSize: 56 }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: L10n.current.text("plugins.encrypted.clean"); textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 15 }
    }

    PluginCard {
        objectName: "cleaner-summary"
        visible: page.listing
        Column {
            width: parent.width
            spacing: 6
            Text { objectName: "cleaner-summary-title"; textFormat: Text.PlainText; text: cleaner.summaryTitle; color: Theme.onSurface; font.pixelSize: 16; font.bold: true }
            Text { objectName: "cleaner-summary-line"; width: parent.width; wrapMode: Text.WordWrap; textFormat: Text.PlainText; text: cleaner.summaryLine; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
            Flow {
                width: parent.width
                spacing: 8
                ThemedButton { objectName: "cleaner-select-all"; look: "text"; text: cleaner.allSelected ? L10n.current.text("plugins.encrypted.deselectAll") : L10n.current.text("plugins.encrypted.selectAll"); enabled: !cleaner.pruning; onClicked: cleaner.toggleSelectAll() }
                ThemedButton { objectName: "cleaner-select-confirmed"; look: "text"; text: L10n.current.text("plugins.encrypted.selectConfirmed"); enabled: !cleaner.pruning; onClicked: cleaner.selectConfirmed() }
            }
            Item {
                width: parent.width
                height: Math.max(switchText.implicitHeight, deleteSwitch.implicitHeight)
                Column {
                    id: switchText
                    anchors { left: parent.left; right: deleteSwitch.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    Text { width: parent.width; wrapMode: Text.WordWrap; textFormat: Text.PlainText; text: L10n.current.text("plugins.encrypted.deleteFiles"); color: Theme.onSurface; font.pixelSize: 14 }
                    Text { width: parent.width; wrapMode: Text.WordWrap; textFormat: Text.PlainText; text: L10n.current.text("plugins.encrypted.deleteFilesOff"); color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                }
                ThemedSwitch {
                    id: deleteSwitch
                    objectName: "cleaner-delete-files"
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    checked: cleaner.deleteFiles
                    enabled: !cleaner.pruning
                    onToggled: cleaner.deleteFiles = checked
                }
            }
        }
    }

    Repeater {
        model: page.listing ? cleaner.tracks : []
        delegate: PluginCard {
            id: tile
            required property var modelData
            objectName: "cleaner-track-" + modelData.id
            padding: 12
            Item {
                width: parent.width
                height: Math.max(tileColumn.implicitHeight, 40)
                ThemedCheckBox {
                    id: tick
                    objectName: "cleaner-check-" + tile.modelData.id
                    anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                    checked: tile.modelData.selected
                    enabled: !cleaner.pruning
                    onClicked: cleaner.toggleTrack(tile.modelData.id)
                }
                Column {
                    id: tileColumn
                    anchors { left: tick.right; leftMargin: 4; right: parent.right; verticalCenter: parent.verticalCenter }
                    spacing: 3
                    Row {
                        width: parent.width
                        spacing: 8
                        Rectangle {
                            width: badgeText.implicitWidth + 12
                            height: badgeText.implicitHeight + 4
                            radius: 6
                            color: tile.modelData.badgeBackground
                            Text { id: badgeText; anchors.centerIn: parent; textFormat: Text.PlainText; text: tile.modelData.badge; color: tile.modelData.badgeColor; font.pixelSize: 11; font.bold: true }
                        }
                        Text { width: parent.width - badgeText.implicitWidth - 20; elide: Text.ElideRight; textFormat: Text.PlainText; text: tile.modelData.title; color: Theme.onSurface; font.pixelSize: 14 }
                    }
                    Text { width: parent.width; wrapMode: Text.WordWrap; maximumLineCount: 2; elide: Text.ElideRight; textFormat: Text.PlainText; text: tile.modelData.detail; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                    Text { objectName: "cleaner-status-" + tile.modelData.id; width: parent.width; wrapMode: Text.WordWrap; textFormat: Text.PlainText; text: tile.modelData.status; color: tile.modelData.playable ? Theme.primary : Theme.onSurfaceVariant; font.pixelSize: 12 }
                    Text { visible: tile.modelData.path !== ""; width: parent.width; elide: Text.ElideMiddle; textFormat: Text.PlainText; text: tile.modelData.path; color: Theme.onSurfaceVariant; opacity: 0.6; font.pixelSize: 11 }
                }
            }
        }
    }

    // The floating prune button.
    Rectangle {
        id: pruneButton
        objectName: "cleaner-prune"
        parent: page
        visible: page.listing
        enabled: !cleaner.pruning && cleaner.selectedCount > 0
        anchors { right: parent.right; bottom: parent.bottom; margins: 20 }
        width: Math.min(pruneLabel.implicitWidth + 48, page.width - 40)
        height: 52
        radius: 16
        color: Theme.errorContainer
        opacity: enabled ? 1 : 0.55
        z: 5
        Row {
            anchors.centerIn: parent
            spacing: 8
            ActivityIndicator { visible: cleaner.pruning; width: 20; height: 20; anchors.verticalCenter: parent.verticalCenter }
            Text {
                id: pruneLabel
                objectName: "cleaner-prune-label"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: cleaner.pruning ? L10n.current.text("plugins.encrypted.pruning") : L10n.current.text("plugins.encrypted.prune", { count: cleaner.selectedCount })
                color: Theme.onErrorContainer
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }
        MouseArea { anchors.fill: parent; enabled: parent.enabled; cursorShape: Qt.PointingHandCursor; onClicked: if (cleaner.askPrune()) confirm.open() }
    }

    Dialog {
        id: confirm
        objectName: "cleaner-confirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(420, page.width - 40)
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle { color: Theme.dialogColor; radius: Theme.dialogRadius }
        header: Text {
            text: L10n.current.text("plugins.encrypted.confirmTitle")
            textFormat: Text.PlainText
            leftPadding: 20; rightPadding: 20; topPadding: 20; bottomPadding: 4
            color: Theme.onSurface
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        contentItem: Text {
            objectName: "cleaner-confirm-text"
            text: cleaner.confirmText
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.onSurfaceVariant
            font.pixelSize: 14
        }
        footer: Item {
            implicitHeight: confirmButtons.implicitHeight + 24
            Row {
                id: confirmButtons
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                spacing: 8
                ThemedButton { objectName: "cleaner-confirm-cancel"; text: L10n.current.text("plugins.encrypted.cancel"); look: "text"; onClicked: confirm.close() }
                ThemedButton {
                    objectName: "cleaner-confirm-yes"
                    text: L10n.current.text("plugins.encrypted.confirm")
                    look: "danger"
                    onClicked: { confirm.close(); cleaner.prune() }
                }
            }
        }
    }
}
