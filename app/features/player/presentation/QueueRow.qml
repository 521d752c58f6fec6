import QtQuick
import QtQuick.Controls
import Moravine

// One queue row: position or now-playing glyph, artwork, title and artist,
// a remove button and a drag handle (pressing the handle starts the drag at
// once). A row whose track is not loaded yet asks the player for the
// tracks around it and reads "Loading…"; a tap on either selects it.
//
// The panel keeps a dozen or more rows in the scene, and every frame of the
// player page walks every node of them: a row is built of as few items as
// it can be. One pointer area serves the row, its remove button and its
// handle by where the pointer is; one item draws the row's texts and
// glyphs (the position or the now-playing glyph, the title, the artist, the
// remove and handle glyphs), the two controls' items only marking where
// they stand. The hover disc and the current row's tint are in the row only
// while they show (a hidden item keeps its nodes in the scene graph, walked
// in every frame); they stack by their z, whatever order they come back in.
MouseArea {
    id: row
    required property var modelData
    required property int index
    // The row's place in the queue (a MouseArea has a positionChanged
    // signal of its own).
    readonly property int rowPosition: modelData.position
    readonly property bool loaded: modelData.loaded
    readonly property bool current: modelData.current
    objectName: "queue-" + modelData.trackId + "-" + rowPosition

    signal selected()
    signal removeRequested()
    // Where the pointer is, in the row's coordinates.
    signal dragStarted(real x, real y)
    signal dragMoved(real x, real y)
    signal dragEnded(real x, real y)
    // The press was taken away before a release: the row stays where it was.
    signal dragCancelled()

    // Hydration around a row that is built without its track.
    onModelDataChanged: if (!loaded) Player.hydrateQueueRange(rowPosition)
    Component.onCompleted: if (!loaded) Player.hydrateQueueRange(rowPosition)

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
    // The texts in one item: the position (left of the artwork, where the
    // current row shows its glyph), the title over the artist (the pair
    // centred in the row), or "Loading…" while the track is not loaded.
    PaintedLabels {
        id: labels
        objectName: "queue-row-texts"
        anchors.fill: parent
        readonly property int titleWeight: row.current ? Font.Bold : Font.DemiBold
        readonly property string loading: L10n.current.text("playerBar.loadingRow")
        readonly property string title: row.modelData.title || ""
        readonly property string artist: row.modelData.artist || ""
        readonly property real titleHeight: lineHeight(14, titleWeight, title)
        readonly property real artistHeight: lineHeight(12, Font.Normal, artist)
        readonly property real textLeft: art.x + art.width + 10
        readonly property real titleTop: (row.height - titleHeight - artistHeight) / 2
        lines: !row.loaded
            ? [{ text: loading, x: 16, y: Math.round((row.height - lineHeight(13, Font.Normal, loading)) / 2),
                 pixelSize: 13, color: Theme.onSurfaceVariant }]
            : [{ text: row.current ? "" : String(row.rowPosition + 1), x: 8, width: 22, align: "center",
                 y: Math.round((row.height - lineHeight(12)) / 2), pixelSize: 12, color: Theme.onSurfaceVariant },
               { text: title, x: textLeft, y: titleTop,
                 width: Math.max(1, row.removeLeft - 4 - textLeft), pixelSize: 14, weight: titleWeight,
                 color: row.current ? Theme.primary : Theme.onSurface },
               { text: artist, x: textLeft, y: titleTop + titleHeight,
                 width: Math.max(1, row.removeLeft - 4 - textLeft), pixelSize: 12, color: Theme.onSurfaceVariant }]
        // The glyphs: on the current row the now-playing one, centred in
        // the 22 units from x 8 where the others show their position; the
        // remove button's and the handle's, each where its item stands.
        function glyphOf(icon) {
            return { path: icon.path, filled: icon.filled, strokeWidth: icon.strokeWidth, size: icon.size,
                     color: icon.shownColor, x: icon.x, y: icon.y, width: icon.width, height: icon.height }
        }
        readonly property var leadGlyph: remove.paths[row.modelData.playing ? "equalizer" : "pausedCircle"]
        glyphs: !row.loaded ? []
            : (row.current ? [{ path: leadGlyph.d, filled: leadGlyph.fill, strokeWidth: remove.strokeWidth, size: 18,
                                color: Theme.primary, x: 8 + (22 - 18) / 2, y: Math.round((row.height - 18) / 2),
                                width: 18, height: 18 }] : [])
              .concat([glyphOf(remove), glyphOf(handle)])
        Accessible.role: Accessible.StaticText
        Accessible.name: row.loaded ? [title, artist].join(" · ")
                                    : loading
    }

    // The remove button: its hover disc, and its glyph, which is the
    // button's item (named, centred in its zone) for tests and assistive
    // tools. The tooltip belongs to the disc, which covers the button's
    // whole zone, so that it stands above the button rather than over it.
    Rectangle {
        readonly property bool shown: row.loaded && (row.pressedZone === "remove" || row.hoveredZone === "remove")
        visible: shown
        parent: shown ? row : null
        z: -1
        x: row.removeLeft
        y: (row.height - height) / 2
        width: row.removeSide
        height: row.removeSide
        radius: width / 2
        color: Theme.alpha(Theme.onSurface, row.pressedZone === "remove" ? 0.12 : 0.06)
        ToolTip.visible: row.hoveredZone === "remove"
        ToolTip.delay: 500
        ToolTip.text: L10n.current.text("playerBar.removeFromQueue")
    }
    // The glyph items stand where their glyphs are drawn, and draw nothing
    // themselves (no colour): the texts' item draws their outlines, one node
    // for the row's ink.
    PlayerIcon {
        id: remove
        objectName: "queue-remove-" + row.rowPosition
        visible: row.loaded
        x: row.removeLeft + (row.removeSide - width) / 2
        anchors.verticalCenter: parent.verticalCenter
        name: "removeCircle"
        size: 19
        readonly property color shownColor: Theme.onSurface
        color: "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: L10n.current.text("playerBar.removeFromQueue")
    }
    PlayerIcon {
        id: handle
        objectName: "queue-drag-" + row.rowPosition
        visible: row.loaded
        x: row.handleLeft + (32 - width) / 2
        anchors.verticalCenter: parent.verticalCenter
        name: "dragHandle"
        size: 20
        readonly property color shownColor: Theme.onSurfaceVariant
        color: "transparent"
    }

    // The row is its own pointer area.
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
