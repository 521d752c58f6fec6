import QtQuick
import QtQuick.Controls
import Moravine

// The library catalogue card of the management page: create, rename and
// delete libraries, add directories through the directory picker, remove
// directories, and start the music-video index scan from a video library.
// Its texts exist in Chinese only.
Rectangle {
    id: card
    objectName: "library-catalog-card"
    readonly property alias controller: catalog
    signal messageRequested(string text)

    function t(key, args) { return L10n.current.text(key, args || ({})) }

    height: content.implicitHeight + 32
    radius: 16
    color: Theme.cardColor
    border.color: Theme.cardBorderColor
    border.width: Theme.cardBorderWidth

    LibraryCatalogController {
        id: catalog
        onMessageRequested: (text) => card.messageRequested(text)
        onPickerRequested: (libraryId, libraryName, roots) => {
            picker.controller.open(libraryId, libraryName, roots)
            picker.open()
        }
    }

    Column {
        id: content
        x: 16; y: 16
        width: parent.width - 32
        spacing: 10

        Text { textFormat: Text.PlainText; text: card.t("management.catalog.title"); color: Theme.onSurface; font.pixelSize: 17; font.weight: Font.DemiBold }
        Text { textFormat: Text.PlainText; width: parent.width; wrapMode: Text.WordWrap; text: card.t("management.catalog.line"); color: Theme.onSurfaceVariant; font.pixelSize: 14 }

        // Creation row: the field and the kind box as tall as the button.
        Flow {
            width: parent.width
            spacing: 8
            ThemedTextField {
                id: nameField
                objectName: "library-create-name"
                width: Math.min(content.width, 280)
                height: createButton.height
                placeholderText: card.t("management.catalog.nameLabel")
                text: catalog.nameText
                onTextEdited: catalog.nameText = text
                onAccepted: catalog.create()
            }
            ThemedComboBox {
                id: kindBox
                objectName: "library-create-kind"
                width: 140
                height: createButton.height
                enabled: !catalog.busy
                textRole: "label"
                valueRole: "value"
                model: [
                    { label: card.t("management.catalog.kindMusic"), value: "music" },
                    { label: card.t("management.catalog.kindAudiobook"), value: "audiobook" },
                    { label: card.t("management.catalog.kindMusicVideo"), value: "music_video" }
                ]
                currentIndex: Math.max(0, indexOfValue(catalog.kind))
                onActivated: catalog.kind = currentValue || "music"
            }
            FilledButton {
                id: createButton
                objectName: "library-create"
                text: card.t("management.catalog.create")
                enabled: !catalog.busy
                onClicked: catalog.create()
            }
        }

        Text {
            objectName: "library-catalog-error"
            visible: catalog.errorText !== ""
            width: parent.width
            wrapMode: Text.WordWrap
            text: catalog.errorText
            textFormat: Text.PlainText
            color: Theme.error
            font.pixelSize: 14
        }

        // The list.
        Item { visible: catalog.librariesLoading; width: 1; height: 8 }
        Text {
            objectName: "library-catalog-load-error"
            visible: catalog.librariesError !== ""
            width: parent.width
            wrapMode: Text.WordWrap
            text: catalog.librariesError
            textFormat: Text.PlainText
            color: Theme.error
            font.pixelSize: 14
        }
        Text {
            textFormat: Text.PlainText
            objectName: "library-catalog-empty"
            visible: !catalog.librariesLoading && catalog.librariesError === "" && catalog.libraries.length === 0
            width: parent.width
            wrapMode: Text.WordWrap
            text: card.t("management.catalog.empty")
            color: Theme.onSurfaceVariant
            font.pixelSize: 14
        }
        // Rows change in place: an opened entry stays open across reloads.
        Repeater {
            model: catalog.libraryModel
            ManagementExpandable {
                id: entry
                required property var row
                readonly property var modelData: row
                objectName: "library-entry-" + modelData.id
                width: content.width
                title: modelData.name + "  ·  " + modelData.tag
                subtitle: modelData.subtitle
                actions: [
                    IconAction {
                        objectName: "library-add-directories-" + entry.modelData.id
                        glyph: "+"
                        tip: card.t("management.catalog.addDirectory")
                        onClicked: catalog.addDirectories(entry.modelData.id, entry.modelData.name)
                    },
                    IconAction {
                        objectName: "mv-library-scan"
                        visible: entry.modelData.isVideo
                        enabled: !catalog.busy
                        glyph: "⟳"
                        tip: card.t("management.catalog.scanVideos")
                        onClicked: catalog.scanMusicVideos()
                    },
                    IconAction {
                        objectName: "library-rename-" + entry.modelData.id
                        glyph: "✎"
                        tip: card.t("management.catalog.rename")
                        onClicked: renameDialog.ask(entry.modelData.id, entry.modelData.name)
                    },
                    IconAction {
                        objectName: "library-delete-" + entry.modelData.id
                        glyph: "✖"
                        tip: card.t("management.catalog.delete")
                        onClicked: confirmDialog.ask(card.t("management.catalog.deleteTitle", { name: entry.modelData.name }),
                                                     card.t("management.catalog.delete"),
                                                     () => catalog.remove(entry.modelData.id))
                    }
                ]
                ManagementDirectoryLines {
                    width: parent.width
                    directories: entry.modelData.directories
                    removable: true
                    keyPrefix: "library-" + entry.modelData.id + "-"
                    onRemoveRequested: (directory) => confirmDialog.ask(card.t("management.catalog.removeTitle"),
                                                                       card.t("management.catalog.removeDirectory"),
                                                                       () => catalog.removeDirectory(entry.modelData.id, directory.id))
                }
            }
        }
    }

    // ---- dialogs ----
    Dialog {
        id: renameDialog
        objectName: "library-rename-dialog"
        property string libraryId
        function ask(id, name) {
            libraryId = id
            renameField.text = name
            open()
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 360
        title: card.t("management.catalog.renameTitle")
        background: Rectangle { color: Theme.dialogColor; radius: Theme.dialogRadius }
        header: Text {
            text: renameDialog.title
            textFormat: Text.PlainText
            leftPadding: 20
            rightPadding: 20
            topPadding: 20
            bottomPadding: 4
            elide: Text.ElideRight
            color: Theme.onSurface
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onOpened: renameField.forceActiveFocus()
        contentItem: ThemedTextField {
            id: renameField
            objectName: "library-rename-field"
            onAccepted: renameDialog.save()
        }
        function save() {
            const name = renameField.text.trim()
            close()
            if (name !== "") catalog.rename(libraryId, name)
        }
        footer: Item {
            implicitHeight: renameButtons.implicitHeight + 24
            Row {
                id: renameButtons
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                spacing: 8
                ThemedButton {
                    objectName: "library-rename-cancel"
                    text: card.t("management.catalog.cancel")
                    look: "text"
                    onClicked: renameDialog.close()
                }
                ThemedButton {
                    objectName: "library-rename-save"
                    text: card.t("management.catalog.save")
                    look: "filled"
                    onClicked: renameDialog.save()
                }
            }
        }
    }

    Dialog {
        id: confirmDialog
        objectName: "library-confirm-dialog"
        property string confirmLabel
        property var action: null
        function ask(title, label, onYes) {
            confirmDialog.title = title
            confirmLabel = label
            action = onYes
            open()
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 380
        // The question starts under the title.
        padding: 20
        topPadding: 8
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: action = null
        background: Rectangle { color: Theme.dialogColor; radius: Theme.dialogRadius }
        header: Text {
            objectName: "library-confirm-title"
            text: confirmDialog.title
            textFormat: Text.PlainText
            leftPadding: 20
            rightPadding: 20
            topPadding: 20
            bottomPadding: 4
            elide: Text.ElideRight
            color: Theme.onSurface
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }

        contentItem: Text {
            objectName: "library-confirm-text"
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            text: card.t("management.catalog.indexOnly")
            color: Theme.onSurface
            font.pixelSize: 14
        }
        footer: Item {
            implicitHeight: confirmButtons.implicitHeight + 24
            Row {
                id: confirmButtons
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                spacing: 8
                ThemedButton {
                    objectName: "library-confirm-cancel"
                    text: card.t("management.catalog.cancel")
                    look: "text"
                    onClicked: confirmDialog.close()
                }
                ThemedButton {
                    objectName: "library-confirm-yes"
                    text: confirmDialog.confirmLabel
                    look: "danger"
                    onClicked: {
                        const run = confirmDialog.action
                        confirmDialog.action = null
                        confirmDialog.close()
                        if (run) run()
                    }
                }
            }
        }
    }

    DirectoryPickerDialog {
        id: picker
        onMessageRequested: (text) => card.messageRequested(text)
        onClosed: catalog.pickerClosed()
    }

    component IconAction: ThemedButton {
        property string glyph
        property string tip
        look: "text"
        text: glyph
        implicitWidth: 40
        ToolTip.visible: hovered && tip !== ""
        ToolTip.text: tip
    }
}
