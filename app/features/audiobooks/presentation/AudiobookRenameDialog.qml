import QtQuick
import QtQuick.Controls
import Moravine

// The dialog that changes a book's title: one field (at most 200
// characters, focused, Enter saves), "取消" and "确认保存" ("保存中…" while
// saving). A failure keeps the dialog open with the typed text; after a
// success the page shows "书名已修改".
Popup {
    id: dialog
    property string bookId
    property string bookTitle
    signal renamed()
    signal failed(string message)

    function t(key, args) { return L10n.current.text(key, args || ({})) }
    function openFor(id, title) {
        dialog.bookId = id
        dialog.bookTitle = title
        form.bookId = id
        form.currentTitle = title
        field.text = title
        dialog.open()
        field.forceActiveFocus()
        field.cursorPosition = field.text.length
    }

    parent: Overlay.overlay
    modal: true
    focus: true
    x: (parent ? parent.width - width : 0) / 2
    y: (parent ? parent.height - height : 0) / 2
    width: Math.min(420, parent ? parent.width - 40 : 420)
    padding: 20
    background: Rectangle { radius: Theme.dialogRadius; color: Theme.dialogColor }

    AudiobookRenameDialogModel {
        id: form
        onSaved: { dialog.close(); dialog.renamed() }
        onFailed: (message) => dialog.failed(message)
    }

    contentItem: Column {
        objectName: "audiobook-rename-dialog"
        spacing: 16
        Text {
            textFormat: Text.PlainText
            text: dialog.t("audiobookScreens.rename")
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        Column {
            width: parent.width
            spacing: 4
            Text { textFormat: Text.PlainText; text: dialog.t("audiobookScreens.renameTitleLabel"); color: Theme.onSurfaceVariant; font.pixelSize: 12 }
            TextField {
                id: field
                objectName: "audiobook-rename-field"
                width: parent.width
                maximumLength: 200
                color: Theme.onSurface
                font.pixelSize: 15
                onTextChanged: form.text = text
                onAccepted: form.submit()
                background: Rectangle {
                    radius: 10
                    color: Theme.surfaceContainerHigh
                    border.width: field.activeFocus ? 1.5 : 1
                    border.color: field.activeFocus ? Theme.primary : Theme.alpha(Theme.outlineVariant, 0.8)
                }
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            Button {
                objectName: "audiobook-rename-cancel"
                flat: true
                enabled: !form.saving
                text: dialog.t("audiobookScreens.cancel")
                onClicked: dialog.close()
            }
            FilledButton {
                objectName: "audiobook-rename-save"
                enabled: form.canSubmit
                text: form.saving ? dialog.t("audiobookScreens.savingEllipsis") : dialog.t("audiobookScreens.confirmSave")
                onClicked: form.submit()
            }
        }
    }
}
