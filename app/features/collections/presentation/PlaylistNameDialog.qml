import QtQuick
import QtQuick.Controls
import Moravine

// Asks for a playlist name; `accepted(name)` with the text as typed.
Dialog {
    id: dialog
    property string initialName
    signal nameChosen(string name)

    modal: true
    anchors.centerIn: Overlay.overlay
    width: 360
    standardButtons: Dialog.Ok | Dialog.Cancel
    onAboutToShow: {
        field.text = initialName
        field.forceActiveFocus()
        field.selectAll()
    }
    onAccepted: if (field.text !== initialName) nameChosen(field.text)

    TextField {
        id: field
        objectName: "playlist-name-field"
        width: parent.width
        placeholderText: L10n.current.text("library.playlistName")
        onAccepted: dialog.accept()
    }
}
