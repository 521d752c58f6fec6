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
    // The texts being edited, by field: title, artist, album, genres.
    property var values: ({})
    function openFor(id) {
        const fields = controller.metadataFields(id)
        trackId = id
        values = { title: fields.title || "", artist: fields.artist || "",
                   album: fields.album || "", genres: fields.genres || "" }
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
        // The fields open filled, so each carries a label of its own above
        // it; they scroll when the window is too short for all four.
        Flickable {
            id: fieldsView
            objectName: "metadata-editor-fields"
            width: parent.width
            height: Math.min(fieldsColumn.implicitHeight,
                             Math.max(120, (editor.parent ? editor.parent.height : 600) - 48 - 2 * editor.padding - 120))
            contentWidth: width
            contentHeight: fieldsColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: fieldsView.contentHeight > fieldsView.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
            Column {
                id: fieldsColumn
                width: fieldsView.width
                spacing: 12
                Repeater {
                    model: [
                        { key: "title", label: "libraryPage.editFieldTitle" },
                        { key: "artist", label: "libraryPage.editFieldArtist" },
                        { key: "album", label: "libraryPage.editFieldAlbum" },
                        { key: "genres", label: "libraryPage.editFieldGenres" }
                    ]
                    delegate: Column {
                        required property var modelData
                        width: fieldsColumn.width
                        spacing: 4
                        Text {
                            objectName: "metadata-label-" + modelData.key
                            textFormat: Text.PlainText
                            text: L10n.current.text(modelData.label)
                            color: Theme.onSurfaceVariant
                            font.pixelSize: 12
                        }
                        ThemedTextField {
                            objectName: "metadata-field-" + modelData.key
                            width: parent.width
                            text: editor.values[modelData.key] || ""
                            onTextEdited: editor.values[modelData.key] = text
                            Accessible.name: L10n.current.text(modelData.label)
                        }
                    }
                }
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            ThemedPushButton { objectName: "metadata-cancel"; text: L10n.current.text("libraryPage.editCancel"); flat: true; onClicked: editor.close() }
            FilledButton {
                objectName: "metadata-save"
                text: L10n.current.text("libraryPage.editSave")
                onClicked: {
                    editor.close()
                    editor.controller.saveMetadata(editor.trackId, editor.values.title || "", editor.values.artist || "",
                                                   editor.values.album || "", editor.values.genres || "")
                }
            }
        }
    }
}
