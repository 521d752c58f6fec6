import QtQuick
import QtQuick.Controls
import Moravine

// The dialog that changes a book's title: one field (at most 200
// characters, focused, Enter saves), Cancel and Save (a busy label while
// saving). A failure keeps the dialog open with the typed text; after a
// success the page says the title was changed.
Popup {
    id: dialog
    property string bookId
    property string bookTitle
    signal renamed()
    signal failed(string message)

    function t(key, args) { return L10n.current.text(key, args || ({})) }
    // Every opening has a form of its own: a save still running from an
    // earlier opening (the dialog was dismissed meanwhile) neither shows
    // its outcome nor keeps the new form busy.
    function openFor(id, title) {
        dialog.bookId = id
        dialog.bookTitle = title
        const previous = dialog.form
        const next = formComponent.createObject(dialog, { bookId: id, currentTitle: title, text: title })
        next.saved.connect(function() {
            if (dialog.form !== next) { next.destroy(); return }
            dialog.close()
            dialog.renamed()
        })
        next.failed.connect(function(message) {
            if (dialog.form !== next) { next.destroy(); return }
            dialog.failed(message)
        })
        dialog.form = next
        if (previous && previous !== emptyForm && !previous.saving) previous.destroy()
        field.text = title
        dialog.open()
        field.forceActiveFocus()
        field.cursorPosition = field.text.length
    }
    // Dismissed during a save: that save's outcome is not shown.
    onClosed: if (form && form.saving) form = emptyForm

    parent: Overlay.overlay
    modal: true
    focus: true
    x: (parent ? parent.width - width : 0) / 2
    y: (parent ? parent.height - height : 0) / 2
    width: Math.min(420, parent ? parent.width - 40 : 420)
    padding: 20
    background: Rectangle { radius: Theme.dialogRadius; color: Theme.dialogColor }

    property AudiobookRenameDialogModel form: emptyForm
    AudiobookRenameDialogModel { id: emptyForm }
    Component {
        id: formComponent
        AudiobookRenameDialogModel {}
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
                onTextChanged: dialog.form.text = text
                onAccepted: dialog.form.submit()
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
            ThemedPushButton {
                objectName: "audiobook-rename-cancel"
                flat: true
                enabled: !dialog.form.saving
                text: dialog.t("audiobookScreens.cancel")
                onClicked: dialog.close()
            }
            FilledButton {
                objectName: "audiobook-rename-save"
                enabled: dialog.form.canSubmit
                text: dialog.form.saving ? dialog.t("audiobookScreens.savingEllipsis") : dialog.t("audiobookScreens.confirmSave")
                onClicked: dialog.form.submit()
            }
        }
    }
}
