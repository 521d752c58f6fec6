import QtQuick
import QtQuick.Controls
import Moravine

// The track editor of the library views: title, artist, album and genres,
// read from and saved through the view's controller (metadataFields,
// saveMetadata).
Popup {
    id: editor
    objectName: "metadata-editor"
    property var controller
    property string trackId
    function openFor(id) {
        const fields = controller.metadataFields(id)
        trackId = id
        titleField.text = fields.title || ""
        artistField.text = fields.artist || ""
        albumField.text = fields.album || ""
        genresField.text = fields.genres || ""
        open()
    }
    anchors.centerIn: parent
    width: Math.min((parent ? parent.width : 468) - 48, 420)
    modal: true
    padding: 20
    background: Rectangle { color: Theme.dialogColor; radius: Theme.dialogRadius }
    contentItem: Column {
        spacing: 12
        Text { textFormat: Text.PlainText; text: L10n.current.text("libraryPage.editTitle"); color: Theme.onSurface; font.pixelSize: 20; font.weight: Font.DemiBold }
        TextField { id: titleField; width: parent.width; placeholderText: L10n.current.text("libraryPage.editFieldTitle") }
        TextField { id: artistField; width: parent.width; placeholderText: L10n.current.text("libraryPage.editFieldArtist") }
        TextField { id: albumField; width: parent.width; placeholderText: L10n.current.text("libraryPage.editFieldAlbum") }
        TextField { id: genresField; width: parent.width; placeholderText: L10n.current.text("libraryPage.editFieldGenres") }
        Row {
            anchors.right: parent.right
            spacing: 8
            ThemedPushButton { text: L10n.current.text("libraryPage.editCancel"); flat: true; onClicked: editor.close() }
            FilledButton {
                text: L10n.current.text("libraryPage.editSave")
                onClicked: {
                    editor.close()
                    editor.controller.saveMetadata(editor.trackId, titleField.text, artistField.text, albumField.text, genresField.text)
                }
            }
        }
    }
}
