import QtQuick
import QtQuick.Controls
import Moravine

// All albums (kind "album") or all artists (kind "artist") of the current
// library, as a list of cards or a grid of tiles; a tap opens the group's
// page. The groups come from the library's whole track list, kept while
// the account and library stay the same.
Item {
    id: view
    objectName: kind === "artist" ? "artist-library-view" : "album-library-view"
    property string kind: "album"
    property bool compact: false
    property bool showGrid: false
    property real gridCellSize: 160
    readonly property alias controller: groups
    readonly property string _icon: kind === "artist" ? "person" : "album"
    // The list or grid moved: its position from the top, the change since
    // the last report, and whether a finger or the mouse is dragging it.
    signal scrolled(real position, real delta, bool dragging)

    TrackGroupsController {
        id: groups
        kind: view.kind
        onRouteRequested: (path, extra) => Router.push(path, extra)
    }

    AsyncValueView {
        anchors.fill: parent
        loading: groups.status === "loading"
        hasValue: groups.status === "data"
        error: groups.status === "error" ? groups.errorText : null
        retryText: L10n.current.text("libraryPage.retry")
        onRetryRequested: groups.retry()
        content: Component {
            Item {
                Loader {
                    anchors.fill: parent
                    sourceComponent: groups.groupModel.count === 0 ? emptyState : (view.showGrid ? grid : list)
                }
            }
        }
    }

    Component {
        id: emptyState
        Item {
            objectName: "track-groups-empty-state"
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 460)
                spacing: 10
                LibraryGlyph { anchors.horizontalCenter: parent.horizontalCenter; name: view._icon; size: 48; color: Theme.onSurfaceVariant }
                Text {
                    textFormat: Text.PlainText
                    objectName: "track-groups-empty-title"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: L10n.current.text(view.kind === "artist" ? "library.artists" : "library.albums")
                    color: Theme.onSurface
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "track-groups-empty-message"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: L10n.current.text(view.kind === "artist" ? "library.noArtists" : "library.noAlbums")
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                }
            }
        }
    }

    Component {
        id: list
        ListView {
            id: groupList
            objectName: "track-groups-list"
            // From the keyboard: Tab reaches the cards, the arrows move the
            // ringed one and Return opens it.
            activeFocusOnTab: true
            readonly property int takesArrowKeys: Qt.Vertical
            Keys.onPressed: (event) => listKeys.handleKey(event)
            ItemViewKeys {
                id: listKeys
                view: groupList
                onActivated: (index, item) => groups.openGroup(item.entry.name)
            }
            property real _lastY: 0
            onContentYChanged: {
                const position = contentY - originY + topMargin
                view.scrolled(position, position - _lastY, dragging)
                _lastY = position
            }
            clip: true
            spacing: 10
            leftMargin: 16
            rightMargin: 16
            topMargin: 16
            bottomMargin: 24 + PageInsets.bottom
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            model: groups.groupModel
            delegate: GroupCard {
                required property var groupEntry
                width: ListView.view.width - 32
                entry: groupEntry
                focusRingShown: ListView.isCurrentItem && groupList.activeFocus
            }
        }
    }

    Component {
        id: grid
        GridView {
            id: gridView
            objectName: "track-groups-grid"
            activeFocusOnTab: true
            readonly property int takesArrowKeys: Qt.Horizontal | Qt.Vertical
            Keys.onPressed: (event) => gridKeys.handleKey(event)
            ItemViewKeys {
                id: gridKeys
                view: gridView
                onActivated: (index, item) => groups.openGroup(item.groupEntry.name)
            }
            property real _lastY: 0
            onContentYChanged: {
                const position = contentY - originY + topMargin
                view.scrolled(position, position - _lastY, dragging)
                _lastY = position
            }
            readonly property real _available: width - 32
            readonly property int _columns: Math.max(1, Math.ceil((_available + 8) / (view.gridCellSize + 8)))
            clip: true
            // Each cell holds its card and the 8 of space after it: the
            // last column's space takes 8 of the right margin, and the
            // width is rounded down so that the view lays out _columns
            // cells to a row, not one fewer.
            leftMargin: 16
            rightMargin: 8
            topMargin: 16
            bottomMargin: 24 + PageInsets.bottom
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            cellWidth: Math.floor((_available + 8) / _columns)
            cellHeight: view.gridCellSize + 40 + 12
            model: groups.groupModel
            delegate: Item {
                id: cell
                required property var groupEntry
                width: gridView.cellWidth
                height: gridView.cellHeight
                GroupGridCard {
                    width: Math.min(view.gridCellSize, parent.width - 8)
                    height: view.gridCellSize + 40
                    entry: parent.groupEntry
                    focusRingShown: cell.GridView.isCurrentItem && gridView.activeFocus
                }
            }
        }
    }

    component GroupCard: Rectangle {
        id: card
        property var entry
        property bool focusRingShown: false
        objectName: "track-group-card-" + entry.name
        readonly property real _art: view.compact ? 44 : 58
        implicitHeight: _art + (view.compact ? 10 : 20)
        height: implicitHeight
        radius: 18
        clip: true
        antialiasing: true
        color: cardMouse.containsMouse ? Theme.surfaceContainer : Theme.cardColor
        border.width: Theme.cardBorderWidth
        border.color: Theme.cardBorderColor
        FocusRing { radius: card.radius; shown: card.focusRingShown }
        MouseArea { id: cardMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: groups.openGroup(card.entry.name) }
        LibraryTrackArtwork {
            id: art
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            size: card._art
            cornerRadius: 16
            source: groups.artworkSource(card.entry.trackId, card._art, Screen.devicePixelRatio)
            letter: card.entry.placeholderLetter
            pair: card.entry.placeholderPair
        }
        Column {
            anchors.left: art.right
            anchors.leftMargin: 12
            anchors.right: kindIcon.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                objectName: "track-group-title"
                width: parent.width
                text: card.entry.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.onSurface
                font.pixelSize: 16
                font.weight: Font.Medium
            }
            Text {
                objectName: "track-group-subtitle"
                width: parent.width
                text: card.entry.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
            }
        }
        LibraryGlyph {
            id: kindIcon
            anchors.right: chevron.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            name: view._icon
            size: 22
            color: Theme.primary
        }
        LibraryGlyph {
            id: chevron
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "chevronRight"
            size: 20
            color: Theme.onSurfaceVariant
        }
    }

    component GroupGridCard: Rectangle {
        id: tile
        property var entry
        property bool focusRingShown: false
        objectName: "track-group-grid-card-" + entry.name
        radius: 18
        clip: true
        antialiasing: true
        color: tileMouse.containsMouse ? Theme.surfaceContainer : Theme.cardColor
        border.width: Theme.cardBorderWidth
        border.color: Theme.cardBorderColor
        FocusRing { radius: tile.radius; shown: tile.focusRingShown }
        MouseArea { id: tileMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: groups.openGroup(tile.entry.name) }
        readonly property real _textHeight: titleRow.height + subtitle.height + 8
        readonly property real _art: Math.max(0, Math.min(width - 20, height - 20 - _textHeight))
        LibraryTrackArtwork {
            id: tileArt
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            size: tile._art
            cornerRadius: 16
            source: groups.artworkSource(tile.entry.trackId, tile._art, Screen.devicePixelRatio)
            letter: tile.entry.placeholderLetter
            pair: tile.entry.placeholderPair
        }
        Row {
            id: titleRow
            x: 10
            y: tileArt.y + tileArt.height + 8
            width: tile.width - 20
            spacing: 6
            LibraryGlyph { name: view._icon; size: 18; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
            Text {
                width: parent.width - 24
                text: tile.entry.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.onSurface
                font.pixelSize: 14
                font.weight: Font.Medium
            }
        }
        Text {
            id: subtitle
            x: 10
            anchors.top: titleRow.bottom
            width: tile.width - 20
            text: tile.entry.gridSubtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.onSurfaceVariant
            font.pixelSize: 12
        }
    }
}
