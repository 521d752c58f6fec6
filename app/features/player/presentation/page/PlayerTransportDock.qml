import QtQuick
import Moravine

// The portrait control dock: the time row (position, the information chips,
// whose tap opens the quality sheet, and the length or a ring while busy),
// the seek slider, the auxiliary actions in equal cells, then the mode
// toggle and previous, play/pause, and next and the queue action. Framed as
// a card for the carded styles, bare otherwise.
Item {
    id: dock
    property PlayerPageModel model
    property string layoutStyle: model ? model.layoutStyle : "glass"
    property bool compact: true
    property bool busy: model ? model.busy : false
    property Item seekSlider
    property list<Item> auxiliaryActions
    property Item previousButton
    property Item playPauseButton
    property Item nextButton
    property Item modeAction
    property Item queueAction
    signal qualityTapped()

    readonly property bool carded: layoutStyle === "glass" || layoutStyle === "vinylCard"
    objectName: carded ? "portrait-dock-" + layoutStyle : "portrait-dock-borderless"
    readonly property real padH: carded ? (compact ? 14 : 18) : (compact ? 4 : 8)
    readonly property real padTop: carded ? (compact ? 8 : 11) : 6
    readonly property real padBottom: carded ? (compact ? 8 : 11) : 4

    implicitHeight: column.implicitHeight + padTop + padBottom

    readonly property var cardStyle: LiquidGlass.cardStyle(Theme.dark, dock.compact, false)
    Loader {
        anchors.fill: parent
        active: dock.carded && LiquidGlassScope.enabled
        sourceComponent: LiquidGlassCard {
            objectName: "portrait-dock-glass-card"
            dense: dock.compact
            borderRadius: dock.cardStyle.cornerRadius
            padding: 0
        }
    }
    BoxDecorationItem {
        objectName: "portrait-dock-card"
        anchors.fill: parent
        anchors.margins: -shadowExtent
        visible: dock.carded && !LiquidGlassScope.enabled
        decoration: dock.cardStyle.decoration(Theme.dark, true)
    }

    Column {
        id: column
        x: dock.padH
        y: dock.padTop
        width: dock.width - 2 * dock.padH

        PlayerErrorLine {
            width: parent.width
            model: dock.model
        }
        Item {
            width: parent.width
            height: 22
            Text {
                textFormat: Text.PlainText
                id: position
                objectName: "dock-position"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: dock.model ? dock.model.positionText : "0:00"
                color: Theme.alpha(Theme.onSurface, 0.72)
                font.pixelSize: 12
                font.weight: Font.Bold
            }
            Item {
                anchors.left: position.right
                anchors.right: total.left
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                height: parent.height
                // One line of compact chips, scaled down to fit the row.
                PlaybackInfoChips {
                    id: chips
                    objectName: "dock-quality-chips"
                    compact: true
                    // As wide as its one line, so that the centred row starts at its left.
                    width: contentWidth + 1
                    height: implicitHeight
                    readonly property real fit: Math.min(1, parent.width / Math.max(1, contentWidth),
                                                         22 / Math.max(1, implicitHeight))
                    transformOrigin: Item.TopLeft
                    scale: fit
                    x: (parent.width - contentWidth * fit) / 2
                    y: (parent.height - implicitHeight * fit) / 2
                    onTapped: dock.qualityTapped()
                }
                // The chips' row is tappable as a whole.
                MouseArea {
                    objectName: "player-quality-chip"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dock.qualityTapped()
                }
            }
            Item {
                id: total
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: dock.busy ? 14 : duration.implicitWidth
                height: 14
                SmallSpinner {
                    objectName: "dock-busy"
                    anchors.centerIn: parent
                    visible: dock.busy
                    size: 14
                    stroke: 2
                }
                Text {
                    textFormat: Text.PlainText
                    id: duration
                    objectName: "dock-duration"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !dock.busy
                    text: dock.model ? dock.model.durationText : "--:--"
                    color: Theme.alpha(Theme.onSurface, 0.72)
                    font.pixelSize: 12
                    font.weight: Font.Bold
                }
            }
        }
        Item { width: 1; height: 2 }
        Item {
            id: sliderSlot
            width: parent.width
            height: dock.seekSlider ? dock.seekSlider.implicitHeight : 0
            Component.onCompleted: if (dock.seekSlider) { dock.seekSlider.parent = sliderSlot; dock.seekSlider.anchors.fill = sliderSlot }
        }
        Item { width: 1; height: dock.compact ? 4 : 6 }
        Column {
            objectName: "mobile-player-actions"
            width: parent.width
            spacing: dock.compact ? 2 : 4
            Row {
                id: auxiliary
                objectName: "android-portrait-auxiliary-actions"
                width: parent.width
                height: 40
                Repeater {
                    model: dock.auxiliaryActions.length
                    Item {
                        id: cell
                        required property int index
                        width: auxiliary.width / Math.max(1, dock.auxiliaryActions.length)
                        height: auxiliary.height
                        Component.onCompleted: {
                            const action = dock.auxiliaryActions[cell.index]
                            action.parent = cell
                            action.anchors.centerIn = cell
                        }
                    }
                }
            }
            Item {
                id: transport
                objectName: "android-portrait-player-actions"
                width: parent.width
                height: dock.playPauseButton ? dock.playPauseButton.implicitHeight : 64
                Row {
                    id: leftGroup
                    spacing: 2
                    anchors.verticalCenter: parent.verticalCenter
                    x: (transport.width - leftGroup.width - centre.width - rightGroup.width) / 4
                }
                Item {
                    id: centre
                    width: dock.playPauseButton ? dock.playPauseButton.implicitWidth : 0
                    height: parent.height
                    x: leftGroup.x + leftGroup.width + (transport.width - leftGroup.width - centre.width - rightGroup.width) / 4
                }
                Row {
                    id: rightGroup
                    spacing: 2
                    anchors.verticalCenter: parent.verticalCenter
                    x: centre.x + centre.width + (transport.width - leftGroup.width - centre.width - rightGroup.width) / 4
                }
                Component.onCompleted: {
                    for (const item of [dock.modeAction, dock.previousButton]) if (item) item.parent = leftGroup
                    if (dock.playPauseButton) { dock.playPauseButton.parent = centre; dock.playPauseButton.anchors.centerIn = centre }
                    for (const item of [dock.nextButton, dock.queueAction]) if (item) item.parent = rightGroup
                }
            }
        }
    }
}
