import QtQuick
import Moravine

// One queue row: position or now-playing glyph, artwork, title and artist,
// a remove button and a drag handle (pressing the handle starts the drag at
// once). A row whose track is not loaded yet asks the player for the
// tracks around it and reads "Loading…"; a tap on either selects it.
Item {
    id: row
    required property var modelData
    required property int index
    readonly property int position: modelData.position
    readonly property bool loaded: modelData.loaded
    readonly property bool current: modelData.current
    objectName: "queue-" + modelData.trackId + "-" + position

    signal selected()
    signal removeRequested()
    // Where the pointer is, in the row's coordinates.
    signal dragStarted(real x, real y)
    signal dragMoved(real x, real y)
    signal dragEnded(real x, real y)
    // The press was taken away before a release: the row stays where it was.
    signal dragCancelled()

    // Hydration around a row that is built without its track.
    onModelDataChanged: if (!loaded) Player.hydrateQueueRange(position)
    Component.onCompleted: if (!loaded) Player.hydrateQueueRange(position)

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 3
        anchors.bottomMargin: 3
        radius: 18
        color: row.current ? Theme.alpha(Theme.primaryContainer, 0.7) : "transparent"
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: row.selected()
    }

    Text {
        textFormat: Text.PlainText
        visible: !row.loaded
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: L10n.current.text("playerBar.loadingRow")
        color: Theme.onSurfaceVariant
        font.pixelSize: 13
    }

    Item {
        id: lead
        visible: row.loaded
        x: 8
        width: 22
        height: parent.height
        PlayerIcon {
            anchors.centerIn: parent
            visible: row.current
            name: row.modelData.playing ? "equalizer" : "pausedCircle"
            size: 18
            color: Theme.primary
        }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: !row.current
            text: row.position + 1
            color: Theme.onSurfaceVariant
            font.pixelSize: 12
        }
    }
    TrackArtworkImage {
        id: art
        objectName: "queue-row-artwork"
        visible: row.loaded
        anchors.left: lead.right
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 42
        height: 42
        radius: 12
        url: row.loaded ? Player.artworkFor(row.modelData.trackId) : ""
        sourceKey: row.modelData.trackId
        pixelSize: 128
        title: row.modelData.title || ""
    }
    Column {
        visible: row.loaded
        anchors.left: art.right
        anchors.leftMargin: 10
        anchors.right: remove.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: row.modelData.title || ""
            color: row.current ? Theme.primary : Theme.onSurface
            font.pixelSize: 14
            font.weight: row.current ? Font.Bold : Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: row.modelData.artist || ""
            color: Theme.onSurfaceVariant
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    PlayerIconButton {
        id: remove
        objectName: "queue-remove-" + row.position
        visible: row.loaded
        anchors.right: handle.left
        anchors.verticalCenter: parent.verticalCenter
        icon: "removeCircle"
        iconSize: 19
        tooltip: L10n.current.text("playerBar.removeFromQueue")
        onClicked: row.removeRequested()
    }
    Item {
        id: handle
        objectName: "queue-drag-" + row.position
        visible: row.loaded
        anchors.right: parent.right
        anchors.rightMargin: 4
        width: 32
        height: parent.height
        PlayerIcon {
            anchors.centerIn: parent
            name: "dragHandle"
            size: 20
            color: Theme.onSurfaceVariant
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.SizeVerCursor
            preventStealing: true
            onPressed: (mouse) => { const p = handle.mapToItem(row, mouse.x, mouse.y); row.dragStarted(p.x, p.y) }
            onPositionChanged: (mouse) => { const p = handle.mapToItem(row, mouse.x, mouse.y); row.dragMoved(p.x, p.y) }
            onReleased: (mouse) => { const p = handle.mapToItem(row, mouse.x, mouse.y); row.dragEnded(p.x, p.y) }
            onCanceled: row.dragCancelled()
        }
    }
}
