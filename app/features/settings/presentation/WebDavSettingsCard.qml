import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// The administrator's WebDAV sources: list, add and edit in a sheet with a
// connection test, switch on and off, delete. Hidden when the server has no
// WebDAV support.
SettingsCard {
    id: card
    objectName: "webdav-settings-card"
    signal messageRequested(string text, bool isError)

    readonly property alias model: webdav
    visible: !webdav.unavailable
    height: visible ? implicitHeight : 0

    function t(key, args) { return L10n.current.text(key, args || ({})) }

    WebDavSettingsCardModel {
        id: webdav
        onMessageRequested: (text, isError) => card.messageRequested(text, isError)
        onSaveFinished: (ok, errorText) => {
            if (ok) editor.close()
            else editor.saveError = errorText
        }
    }
    Component.onCompleted: webdav.load()

    function openEditor(source) {
        webdav.resetEditor()
        editor.source = source
        nameField.text = source ? source.name : ""
        urlField.text = source ? source.baseUrl : ""
        rootField.text = source ? source.rootPath : ""
        userField.text = source ? source.username : ""
        passwordField.text = ""
        insecure.checked = source ? source.insecureSkipVerify : false
        editor.saveError = ""
        editor.open()
        nameField.forceActiveFocus()
    }

    component Field: TextField {
        id: field
        property string label
        Layout.fillWidth: true
        color: Theme.onSurface
        placeholderTextColor: Theme.onSurfaceVariant
        topPadding: 20
        // The text starts where the label above it does.
        leftPadding: 10
        rightPadding: 10
        background: Rectangle {
            radius: 8
            color: "transparent"
            border.color: field.activeFocus ? Theme.primary : Theme.outline
            Text { x: 10; y: 3; text: field.label; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 11 }
        }
    }

    RowLayout {
        width: parent.width
        Text { text: "☁"; textFormat: Text.PlainText; color: Theme.primary; font.pixelSize: 18 }
        SettingHelpTitle { Layout.fillWidth: true; title: card.t("webdav.title"); helpText: card.t("webdav.help"); dense: true }
        TonalButton { objectName: "webdav-add-button"; text: card.t("webdav.add"); enabled: !webdav.busy; onClicked: card.openEditor(null) }
    }
    ProgressBar { visible: !webdav.loaded; width: parent.width; indeterminate: true }
    Text {
        objectName: "webdav-empty"
        visible: webdav.loaded && webdav.sources.length === 0
        width: parent.width
        wrapMode: Text.Wrap
        text: card.t("webdav.empty")
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
        font.pixelSize: 13
    }
    Repeater {
        model: webdav.sources
        Rectangle {
            id: tile
            required property var modelData
            objectName: "webdav-source-" + modelData.id
            width: card.width - card.padding * 2
            height: tileLayout.implicitHeight + 20
            radius: 12
            color: Theme.alpha(Theme.onSurface, 0.04)
            RowLayout {
                id: tileLayout
                anchors { fill: parent; margins: 10 }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text { Layout.fillWidth: true; elide: Text.ElideRight; text: tile.modelData.name; textFormat: Text.PlainText; color: Theme.onSurface; font.weight: Font.Bold }
                    Text { Layout.fillWidth: true; elide: Text.ElideRight; text: tile.modelData.baseUrl; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                    Text { objectName: "webdav-details-" + tile.modelData.id; Layout.fillWidth: true; wrapMode: Text.Wrap; text: tile.modelData.details; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                }
                SettingsSwitch {
                    objectName: "webdav-switch-" + tile.modelData.id
                    enabled: !webdav.busy
                    value: tile.modelData.enabled
                    onChangeRequested: (v) => webdav.toggle(tile.modelData.id, v)
                }
                ThemedToolButton {
                    objectName: "webdav-edit-" + tile.modelData.id
                    enabled: !webdav.busy
                    ToolTip.visible: hovered; ToolTip.text: card.t("webdav.edit")
                    contentItem: Text { text: "✎"; textFormat: Text.PlainText; color: Theme.onSurface; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                    onClicked: card.openEditor(tile.modelData)
                }
                ThemedToolButton {
                    objectName: "webdav-delete-" + tile.modelData.id
                    enabled: !webdav.busy
                    ToolTip.visible: hovered; ToolTip.text: card.t("webdav.delete")
                    contentItem: Text { text: "✕"; textFormat: Text.PlainText; color: Theme.error; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                    onClicked: webdav.remove(tile.modelData.id)
                }
            }
        }
    }

    // The editor sheet.
    Popup {
        id: editor
        objectName: "webdav-editor"
        property var source: null
        property string saveError: ""
        parent: Overlay.overlay
        modal: true
        width: Math.min(parent ? parent.width : 560, 560)
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? parent.height - height : 0
        // In a short window the sheet keeps below the top and its content
        // scrolls.
        height: Math.min(implicitHeight, parent ? parent.height - 24 : implicitHeight)
        padding: 20
        closePolicy: webdav.saving ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle { color: Theme.sheetColor; radius: 20 }
        contentItem: Flickable {
            id: editorFlick
            objectName: "webdav-editor-scroll"
            clip: true
            implicitHeight: editorColumn.implicitHeight
            contentWidth: width
            contentHeight: editorColumn.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: editorFlick.contentHeight > editorFlick.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        ColumnLayout {
            id: editorColumn
            width: editorFlick.width
            spacing: 10
            Rectangle { Layout.alignment: Qt.AlignHCenter; width: 36; height: 4; radius: 2; color: Theme.outlineVariant }
            Text { text: editor.source ? card.t("webdav.editTitle") : card.t("webdav.addTitle"); textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 18; font.weight: Font.DemiBold }
            Field { id: nameField; objectName: "webdav-name-field"; label: card.t("webdav.name"); placeholderText: card.t("webdav.nameHint") }
            Field { id: urlField; objectName: "webdav-url-field"; label: card.t("webdav.url"); placeholderText: "https://nas.local:5006/dav" }
            Field { id: rootField; objectName: "webdav-root-field"; label: card.t("webdav.root"); placeholderText: card.t("webdav.rootHint") }
            Field { id: userField; objectName: "webdav-user-field"; label: card.t("webdav.username") }
            Field {
                id: passwordField
                objectName: "webdav-password-field"
                label: card.t("webdav.password")
                echoMode: TextInput.Password
                placeholderText: editor.source ? card.t("webdav.passwordKeep") : card.t("webdav.passwordAnonymous")
            }
            ThemedCheckBox { id: insecure; objectName: "webdav-insecure-checkbox"; text: card.t("webdav.insecure") }
            RowLayout {
                ThemedPushButton {
                    objectName: "webdav-test-button"
                    enabled: !webdav.testing && !webdav.saving
                    text: webdav.testing ? card.t("webdav.testing") : card.t("webdav.test")
                    onClicked: webdav.test(editor.source ? editor.source.id : "", urlField.text, rootField.text, userField.text, passwordField.text, insecure.checked)
                }
                Text {
                    objectName: "webdav-test-result"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    visible: webdav.testResult.text !== undefined
                    text: webdav.testResult.text || ""
                    textFormat: Text.PlainText
                    color: webdav.testResult.ok ? Theme.primary : Theme.error
                }
            }
            Text { visible: editor.saveError !== ""; Layout.fillWidth: true; wrapMode: Text.Wrap; text: editor.saveError; textFormat: Text.PlainText; color: Theme.error }
            RowLayout {
                Item { Layout.fillWidth: true }
                ThemedPushButton { objectName: "webdav-cancel-button"; text: card.t("webdav.cancel"); enabled: !webdav.saving; onClicked: editor.close() }
                ThemedPushButton {
                    objectName: "webdav-save-button"
                    text: card.t("webdav.save")
                    enabled: nameField.text.trim() !== "" && urlField.text.trim() !== "" && !webdav.saving
                    onClicked: {
                        editor.saveError = ""
                        webdav.save(editor.source ? editor.source.id : "", nameField.text, urlField.text, rootField.text, userField.text, passwordField.text, insecure.checked)
                    }
                }
            }
        }
        }
        onClosed: passwordField.text = ""
    }
}
