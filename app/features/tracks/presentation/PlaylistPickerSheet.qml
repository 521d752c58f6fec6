import QtQuick
import QtQuick.Controls
import Moravine

// The "Add to playlist" sheet of the library views: a drag handle, the
// title and one scrolling list. The single-track form starts with a
// new-playlist entry and marks the playlists that already hold the track;
// the batch form lists the playlists only. Choosing answers the request and
// closes the sheet; closing it any other way dismisses the request.
Popup {
    id: sheet
    property PlaylistPickerRequest request: null
    readonly property var entries: request ? request.entries : []
    readonly property bool offersNewPlaylist: request ? request.offersNewPlaylist : false

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    readonly property real areaWidth: parent ? parent.width : 0
    readonly property real areaHeight: parent ? parent.height : 0
    width: Math.min(areaWidth - 20, 640)
    height: Math.min(body.implicitHeight, areaHeight * 0.7)
    x: (areaWidth - width) / 2
    y: areaHeight - height - 10

    onClosed: if (request && !request.answered) request.dismiss()

    background: Rectangle {
        radius: 28
        color: Theme.surfaceContainer
        border.width: 1
        border.color: Theme.alpha(Theme.outlineVariant, 0.6)
    }

    contentItem: Item {
        id: body
        objectName: "playlist-picker-sheet"
        implicitHeight: handle.y + handle.height + 14 + column.implicitHeight + 16

        Rectangle {
            id: handle
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 36
            height: 4
            radius: 2
            color: Theme.alpha(Theme.onSurface, 0.24)
        }

        Flickable {
            id: list
            objectName: "playlist-picker-list"
            anchors { left: parent.left; right: parent.right; top: handle.bottom; bottom: parent.bottom }
            anchors.topMargin: 14
            anchors.bottomMargin: 8
            contentHeight: column.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: column
                width: list.width
                Text {
                    textFormat: Text.PlainText
                    objectName: "playlist-picker-title"
                    x: 24
                    width: parent.width - 48
                    height: 44
                    verticalAlignment: Text.AlignVCenter
                    text: L10n.current.text("library.addToPlaylist")
                    color: Theme.onSurface
                    font.pixelSize: 22
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                PlaylistPickerEntry {
                    objectName: "playlist-picker-new"
                    visible: sheet.offersNewPlaylist
                    width: parent.width
                    glyph: "addCircle"
                    accent: true
                    title: L10n.current.text("library.newPlaylist")
                    onClicked: {
                        if (sheet.request) sheet.request.chooseNewPlaylist()
                        sheet.close()
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "playlist-picker-empty"
                    visible: sheet.entries.length === 0
                    x: 24
                    width: parent.width - 48
                    topPadding: 12
                    bottomPadding: 16
                    text: L10n.current.text("library.noPlaylists")
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: sheet.entries
                    PlaylistPickerEntry {
                        required property var modelData
                        objectName: "playlist-picker-entry-" + modelData.id
                        width: column.width
                        glyph: modelData.containsTrack ? "checkCircle" : "queue"
                        accent: modelData.containsTrack
                        title: modelData.name
                        subtitle: L10n.current.text("library.trackCount", { count: modelData.trackCount })
                        onClicked: {
                            if (sheet.request) sheet.request.choose(modelData.index)
                            sheet.close()
                        }
                    }
                }
            }
        }
    }
}
