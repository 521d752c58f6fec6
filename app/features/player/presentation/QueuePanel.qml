import QtQuick
import QtQuick.Controls
import Moravine

// The music player's play queue: a header with the count and the actions,
// then one 62-unit row per queued id (loaded or not), the current row
// marked. Rows are reordered by their drag handle and removed by their
// remove button; every change is one call on the player. The panel jumps to
// the current row once, the first time there is one and the list is laid
// out; later queue changes never scroll it by themselves.
Item {
    id: panel
    objectName: "desktop-queue-panel"
    property bool compact: false
    property bool frosted: false
    // What the blurred frame blurs: the page's backdrop where the panel
    // lies on the page; a sheet over the page passes the page itself.
    property Item backdropSource: LiquidGlassScope.backdrop
    // Set where the panel lies in a column that clips to it (the frame's
    // shadow outside it is cut there anyway): while its list stands still
    // the panel is drawn into a texture of its own, again only when a row
    // changes, and a frame of the page draws it as one quad instead of its
    // blur, frame, rows and texts one over another.
    property bool cached: false
    // (OpenGL only: the software renderer draws a layer's texture afresh in
    // every frame, and repaints the whole of it, while without one it
    // repaints only what changed; its blur reads what lies beneath, which
    // inside a texture is nothing. Nor does a layer spare that renderer its
    // walk of the panel: the layer's items keep their nodes in the window's
    // scene graph, under a root of the layer's own, and every frame walks
    // them still, and the layer's picture as one node more.)
    layer.enabled: cached && GraphicsInfo.api !== GraphicsInfo.Software && !list.moving && !list.dragging
                   && !dragProxy.visible
    signal closeRequested()

    readonly property int rowExtent: 62
    readonly property int count: Player.queueCount
    readonly property int currentIndex: Player.currentQueueIndex
    property bool initialRevealDone: false
    property bool revealScheduled: false

    // Scrolls the current row to 42 % of the viewport from the top. A hidden
    // panel does nothing; a list not laid out yet is tried once more after
    // the next frame.
    function revealCurrentTrack(animated, retried) {
        const i = panel.currentIndex
        if (i < 0 || !panel.visible) return
        if (!panel.listLaidOut()) {
            if (!retried) Qt.callLater(() => panel.revealCurrentTrack(true, true))
            return
        }
        const maxY = Math.max(0, list.contentHeight - list.height)
        const target = Math.max(0, Math.min(maxY, i * panel.rowExtent + panel.rowExtent / 2 - 0.42 * list.height))
        revealAnimation.stop()
        if (animated) {
            revealAnimation.to = target
            revealAnimation.restart()
        } else {
            list.contentY = target
        }
    }

    // The list has its height and its rows (their extent is known, so the
    // content height is exact once they are placed).
    function listLaidOut() {
        if (list.height <= 0 || list.count <= 0) return false
        list.forceLayout()
        return list.contentHeight >= list.count * panel.rowExtent
    }

    function scheduleInitialReveal() {
        if (initialRevealDone || revealScheduled || currentIndex < 0) return
        revealScheduled = true
        Qt.callLater(() => {
            panel.revealScheduled = false
            // A hidden panel waits: showing it schedules the jump again.
            if (panel.initialRevealDone || !panel.visible) return
            if (panel.currentIndex >= 0 && panel.listLaidOut()) {
                panel.initialRevealDone = true
                panel.revealCurrentTrack(false)
            } else {
                panel.scheduleInitialReveal()
            }
        })
    }

    Component.onCompleted: scheduleInitialReveal()
    onCurrentIndexChanged: scheduleInitialReveal()
    onCountChanged: scheduleInitialReveal()
    onVisibleChanged: scheduleInitialReveal()

    NumberAnimation {
        id: revealAnimation
        target: list
        property: "contentY"
        duration: 240
        easing.type: Easing.OutCubic
    }

    // The frame, in the desktop column and in the sheet alike: a dense
    // glass card while the glass effect is on; else the
    // backdrop blurred (sigma 28) under a dark or light veil (frosted) or
    // under the card style's decoration.
    readonly property var cardStyle: LiquidGlass.cardStyle(Theme.dark, panel.compact, false)
    Loader {
        anchors.fill: parent
        sourceComponent: LiquidGlassScope.enabled ? glassFrame : blurredFrame
    }
    Component {
        id: glassFrame
        LiquidGlassCard {
            objectName: "queue-panel-glass"
            dense: true
            borderRadius: panel.cardStyle.cornerRadius
            padding: 0
        }
    }
    Component {
        id: blurredFrame
        Item {
            objectName: "queue-panel-frame"
            PlayerBlurLayer {
                anchors.fill: parent
                backdropSource: panel.backdropSource
                blurSigma: 28
                borderRadius: panel.cardStyle.cornerRadius
            }
            Rectangle {
                anchors.fill: parent
                visible: panel.frosted
                radius: panel.cardStyle.cornerRadius
                color: Theme.alpha(Theme.dark ? "black" : "white", Theme.dark ? 0.62 : 0.84)
            }
            BoxDecorationItem {
                anchors.fill: parent
                anchors.margins: -shadowExtent
                visible: !panel.frosted
                decoration: panel.cardStyle.decoration(Theme.dark, true)
            }
        }
    }

    Item {
        id: inner
        anchors.fill: parent
        anchors.leftMargin: panel.compact ? 16 : 18
        anchors.topMargin: panel.compact ? 14 : 18
        anchors.rightMargin: panel.compact ? 10 : 12
        anchors.bottomMargin: panel.compact ? 10 : 12

        // Title row (38), a gap of 8, the action row (38).
        Item {
            id: header
            width: parent.width
            height: 38 + 8 + 38

            Item {
                width: parent.width
                height: 38
                Rectangle {
                    id: tile
                    width: 38
                    height: 38
                    radius: 14
                    color: Theme.primaryContainer
                    PlayerIcon {
                        anchors.centerIn: parent
                        name: "queue"
                        size: 20
                        color: Theme.onPrimaryContainer
                    }
                }
                // The title over the summary, the pair centred down the
                // row (placed in the row itself: every frame walks each
                // item of the panel).
                Text {
                    id: queueTitle
                    textFormat: Text.PlainText
                    x: tile.width + 12
                    // As a centred anchor places the pair: on a whole pixel.
                    readonly property real pair: height + summary.height
                    y: parent.height / 2 - (Math.round(pair) % 2 ? (pair + 1) / 2 : pair / 2)
                    width: closeButton.x - x
                    text: L10n.current.text("playerBar.queue")
                    color: Theme.onSurface
                    font.pixelSize: 16
                    font.bold: true
                    elide: Text.ElideRight
                }
                Text {
                    id: summary
                    textFormat: Text.PlainText
                    objectName: "queue-summary"
                    x: queueTitle.x
                    y: queueTitle.y + queueTitle.height
                    width: queueTitle.width
                    text: L10n.current.text("playerBar.queueSummary", { count: panel.count })
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
                PlayerIconButton {
                    id: closeButton
                    objectName: "queue-close"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "close"
                    iconSize: 20
                    tooltip: L10n.current.text("playerBar.close")
                    onClicked: panel.closeRequested()
                }
            }

            Row {
                objectName: "queue-actions"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 38
                spacing: 0
                PlayerIconButton {
                    objectName: "queue-locate-current"
                    icon: "myLocation"
                    iconSize: 20
                    tooltip: L10n.current.text("playerBar.nowPlaying")
                    enabled: panel.currentIndex >= 0
                    onClicked: panel.revealCurrentTrack(true)
                }
                PlayerIconButton {
                    objectName: "queue-add-tracks"
                    icon: "add"
                    iconSize: 20
                    tooltip: L10n.current.text("playerBar.addToQueue")
                    onClicked: panel.openAddSheet()
                }
                PlayerIconButton {
                    objectName: "queue-cast-devices"
                    visible: panel.count > 0
                    icon: "cast"
                    iconSize: 20
                    tooltip: L10n.current.text("playerBar.castDevices")
                    onClicked: {
                        const url = Router.viewUrl("CastDeviceSheet")
                        if (url.toString() === "") return
                        const sheet = Qt.createComponent(url).createObject(panel, { trackId: Player.trackId })
                        if (sheet) sheet.open()
                    }
                }
                PlayerIconButton {
                    objectName: "queue-clear"
                    visible: panel.count > 0
                    icon: "delete"
                    iconSize: 20
                    tooltip: L10n.current.text("playerBar.clearQueue")
                    onClicked: Player.clearQueue()
                }
            }
        }

        // In the panel only while it shows (a hidden item keeps its nodes
        // in the scene graph, walked in every frame); so is the drag proxy.
        QueueEmptyView {
            y: header.height + 10
            width: inner.width
            height: inner.height - y
            visible: panel.count === 0
            parent: panel.count === 0 ? inner : null
        }

        ListView {
            id: list
            objectName: "queue-list"
            anchors.top: header.bottom
            anchors.topMargin: 10
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            visible: panel.count > 0
            clip: true
            model: Player.queueRows
            footer: Item { width: 1; height: 6 }
            boundsBehavior: Flickable.StopAtBounds
            interactive: !dragProxy.visible
            reuseItems: true
            // Rows beyond the viewport are walked in every frame too: keep
            // one row ready at each end, not the default few hundred pixels.
            cacheBuffer: panel.rowExtent
            delegate: QueueRow {
                width: list.width
                height: panel.rowExtent
                onRemoveRequested: Player.removeFromQueue(rowPosition)
                onSelected: Player.selectQueueIndex(rowPosition)
                onDragStarted: (x, y) => panel.beginDrag(rowPosition, x, y, this)
                onDragMoved: (x, y) => panel.moveDrag(x, y, this)
                onDragEnded: (x, y) => { panel.moveDrag(x, y, this); panel.endDrag() }
                onDragCancelled: panel.cancelDrag()
            }
            ScrollBar.vertical: ScrollBar {}
        }

        // What follows the pointer while a row is dragged, and where it
        // would land; faint while the pointer is outside the list, where
        // letting go moves nothing.
        Rectangle {
            id: dragProxy
            objectName: "queue-drag-proxy"
            property int from: -1
            property int target: -1
            property bool outside: false
            visible: from >= 0
            parent: from >= 0 ? inner : null
            opacity: outside ? 0.35 : 1
            x: list.x
            width: list.width
            height: panel.rowExtent - 6
            radius: 18
            color: Theme.alpha(Theme.primary, 0.18)
            border.width: 1
            border.color: Theme.alpha(Theme.primary, 0.6)
        }
    }

    // Escape takes back the drag under way.
    Shortcut {
        objectName: "queue-drag-cancel"
        sequence: "Escape"
        enabled: dragProxy.visible
        onActivated: panel.cancelDrag()
    }

    function beginDrag(position, x, y, row) {
        dragProxy.from = position
        moveDrag(x, y, row)
    }
    function moveDrag(x, y, row) {
        if (dragProxy.from < 0) return
        const inView = row.mapToItem(list, x, y)
        dragProxy.outside = inView.x < 0 || inView.x > list.width || inView.y < 0 || inView.y > list.height
        const inList = row.mapToItem(list.contentItem, x, y).y
        const target = Math.max(0, Math.min(panel.count - 1, Math.floor(inList / panel.rowExtent)))
        dragProxy.target = target
        dragProxy.y = list.y + target * panel.rowExtent - list.contentY + 3
    }
    // Let go: the row moves to where the proxy stands, unless the pointer
    // left the list or the row was let go where it started.
    function endDrag() {
        const from = dragProxy.from
        const to = dragProxy.target
        const outside = dragProxy.outside
        cancelDrag()
        if (!outside && from >= 0 && to >= 0 && from !== to) Player.moveQueueItem(from, to)
    }
    function cancelDrag() {
        dragProxy.from = -1
        dragProxy.target = -1
        dragProxy.outside = false
    }

    function openAddSheet() {
        const sheet = addSheetComponent.createObject(panel)
        if (!sheet) return null
        sheet.closed.connect(sheet.destroy)
        sheet.open()
        return sheet
    }

    Component {
        id: addSheetComponent
        PlayerBottomSheet {
            id: addSheet
            objectName: "queue-add-sheet"
            heightFactor: 0.72
            QueueAddSheet {
                anchors.fill: parent
                onCloseRequested: addSheet.close()
            }
        }
    }
}
