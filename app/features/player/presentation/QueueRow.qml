import QtQuick
import QtQuick.Controls
import Moravine

// One queue row: position or now-playing glyph, artwork, title and artist,
// a remove button and a drag handle (pressing the handle starts the drag at
// once). A row whose track is not loaded yet asks the player for the
// tracks around it and reads "Loading…"; a tap on either selects it.
//
// The panel keeps a dozen or more rows in the scene, and every frame of the
// player page walks all of them: a row is built of as few items as it can
// be. One pointer area serves the row, its remove button and its handle by
// where the pointer is; the hover disc, the current row's tint, the
// now-playing glyph or the position and "Loading…" are in the row only
// while they show (a
// hidden item keeps its nodes in the scene graph, walked in every frame).
// Those that come and go stack by their z, whatever order they come back in.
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

    // The two controls' zones at the right: the handle (32 wide, 4 from the
    // edge), and left of it the round remove button.
    readonly property real handleLeft: width - 4 - 32
    readonly property real removeSide: 19 + 18
    readonly property real removeLeft: handleLeft - removeSide
    // Which part of the row the pointer is over: "handle", "remove" or "row".
    function zoneAt(x, y) {
        if (!row.loaded) return "row"
        if (x >= row.handleLeft && x < row.handleLeft + 32) return "handle"
        const top = (row.height - row.removeSide) / 2
        if (x >= row.removeLeft && x < row.handleLeft && y >= top && y < top + row.removeSide) return "remove"
        return "row"
    }

    Rectangle {
        visible: row.current
        parent: row.current ? row : null
        z: -1
        anchors.fill: parent
        anchors.topMargin: 3
        anchors.bottomMargin: 3
        radius: 18
        color: Theme.alpha(Theme.primaryContainer, 0.7)
    }

    Text {
        textFormat: Text.PlainText
        visible: !row.loaded
        parent: row.loaded ? null : row
        x: 16
        y: Math.round((row.height - height) / 2)
        text: L10n.current.text("playerBar.loadingRow")
        color: Theme.onSurfaceVariant
        font.pixelSize: 13
    }

    // The lead, centred in the 22 units from x 8: the now-playing glyph on
    // the current row, else the position.
    PlayerIcon {
        visible: row.loaded && row.current
        parent: row.loaded && row.current ? row : null
        x: 8 + (22 - width) / 2
        y: Math.round((row.height - height) / 2)
        name: row.modelData.playing ? "equalizer" : "pausedCircle"
        size: 18
        color: Theme.primary
    }
    Text {
        textFormat: Text.PlainText
        visible: row.loaded && !row.current
        parent: row.loaded && !row.current ? row : null
        x: 8 + (22 - width) / 2
        y: Math.round((row.height - height) / 2)
        text: row.position + 1
        color: Theme.onSurfaceVariant
        font.pixelSize: 12
    }
    TrackArtworkImage {
        id: art
        objectName: "queue-row-artwork"
        visible: row.loaded
        x: 8 + 22 + 8
        anchors.verticalCenter: parent.verticalCenter
        width: 42
        height: 42
        radius: 12
        url: row.loaded ? Player.artworkFor(row.modelData.trackId) : ""
        sourceKey: row.modelData.trackId
        pixelSize: 128
        title: row.modelData.title || ""
    }
    // Title over artist, the pair centred in the row.
    Text {
        id: title
        textFormat: Text.PlainText
        visible: row.loaded
        x: art.x + art.width + 10
        y: (row.height - title.height - artist.height) / 2
        width: Math.max(0, row.removeLeft - 4 - x)
        text: row.modelData.title || ""
        color: row.current ? Theme.primary : Theme.onSurface
        font.pixelSize: 14
        font.weight: row.current ? Font.Bold : Font.DemiBold
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        id: artist
        textFormat: Text.PlainText
        visible: row.loaded
        x: title.x
        y: title.y + title.height
        width: title.width
        text: row.modelData.artist || ""
        color: Theme.onSurfaceVariant
        font.pixelSize: 12
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    // The remove button: its hover disc, and its glyph, which is the
    // button's item (named, centred in its zone) for tests and assistive
    // tools. The tooltip belongs to the disc, which covers the button's
    // whole zone, so that it stands above the button rather than over it.
    Rectangle {
        readonly property bool shown: row.loaded && (pointer.pressedZone === "remove" || pointer.hoveredZone === "remove")
        visible: shown
        parent: shown ? row : null
        z: -1
        x: row.removeLeft
        y: (row.height - height) / 2
        width: row.removeSide
        height: row.removeSide
        radius: width / 2
        color: Theme.alpha(Theme.onSurface, pointer.pressedZone === "remove" ? 0.12 : 0.06)
        ToolTip.visible: pointer.hoveredZone === "remove"
        ToolTip.delay: 500
        ToolTip.text: L10n.current.text("playerBar.removeFromQueue")
    }
    PlayerIcon {
        id: remove
        objectName: "queue-remove-" + row.position
        visible: row.loaded
        x: row.removeLeft + (row.removeSide - width) / 2
        anchors.verticalCenter: parent.verticalCenter
        name: "removeCircle"
        size: 19
        color: Theme.onSurface
        Accessible.role: Accessible.Button
        Accessible.name: L10n.current.text("playerBar.removeFromQueue")
    }
    PlayerIcon {
        objectName: "queue-drag-" + row.position
        visible: row.loaded
        x: row.handleLeft + (32 - width) / 2
        anchors.verticalCenter: parent.verticalCenter
        name: "dragHandle"
        size: 20
        color: Theme.onSurfaceVariant
    }

    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        // The zone under the pointer while it rests on the row, and the one
        // a press began in (it keeps the press until the release).
        readonly property string hoveredZone: containsMouse ? row.zoneAt(mouseX, mouseY) : ""
        property string pressedZone: ""
        // The window keeps the cursor of the row last pointed at while the
        // list scrolls under a still pointer, so the row keeps the cursor of
        // the zone last pointed at: over the handles it stays the drag cursor.
        property string pointedZone: "row"
        onHoveredZoneChanged: if (hoveredZone) pointedZone = hoveredZone
        cursorShape: (pressedZone || pointedZone) === "handle" ? Qt.SizeVerCursor : Qt.PointingHandCursor
        onPressed: (mouse) => {
            pressedZone = row.zoneAt(mouse.x, mouse.y)
            // A press on the handle is a drag from the start: the list must
            // not take it for a flick.
            preventStealing = pressedZone === "handle"
            if (pressedZone === "handle") row.dragStarted(mouse.x, mouse.y)
        }
        onPositionChanged: (mouse) => { if (pressedZone === "handle") row.dragMoved(mouse.x, mouse.y) }
        // The zone of the press just let go. A click on the row's body
        // selects it wherever on the row it is let go; one on the remove
        // button counts only when let go on it.
        property string releasedZone: ""
        onReleased: (mouse) => {
            releasedZone = pressedZone
            pressedZone = ""
            if (releasedZone === "handle") row.dragEnded(mouse.x, mouse.y)
        }
        onClicked: (mouse) => {
            if (releasedZone === "row") row.selected()
            else if (releasedZone === "remove" && row.zoneAt(mouse.x, mouse.y) === "remove") row.removeRequested()
        }
        onCanceled: {
            const zone = pressedZone
            pressedZone = ""
            if (zone === "handle") row.dragCancelled()
        }
    }
}
