import QtQuick
import QtQuick.Controls
import Moravine

// The playlists as a list of cards (or a grid of tiles): the first known
// track's artwork, the name and the track count; in the list, rename and
// play buttons. A tap opens the playlist's page. Shown by the playlists page
// and, with its own heading, in the playlists section of the library page.
Item {
    id: view
    objectName: "playlist-library-view"

    // The heading above the list: the title and a new-playlist button.
    property bool showHeader: false
    // Smaller list rows.
    property bool compact: false
    // Tiles at most gridCellSize wide instead of the list.
    property bool showGrid: false
    property real gridCellSize: 160

    // A message for the page's message bar.
    signal message(string text)
    // The list or grid moved: its position from the top, the change since
    // the last report, and whether a finger or the mouse is dragging it.
    signal scrolled(real position, real delta, bool dragging)

    readonly property alias controller: pageState
    readonly property bool _ready: pageState.collectionsStatus === "data" && pageState.tracksStatus === "data"

    implicitHeight: 400

    PlaylistsPageController {
        id: pageState
        onRouteRequested: (path) => Router.push(path)
        onMessageRequested: (text) => view.message(text)
    }

    PlaylistNameDialog {
        id: createDialog
        title: L10n.current.text("library.newPlaylist")
        onNameChosen: (name) => pageState.createPlaylist(name)
    }
    PlaylistNameDialog {
        id: renameDialog
        property string playlistId
        title: L10n.current.text("library.renamePlaylist")
        confirmLabel: L10n.current.text("library.save")
        emptyMessage: L10n.current.text("library.renamePlaylistNameRequired")
        onNameChosen: (name) => pageState.renamePlaylist(playlistId, name)
    }
    function newPlaylist() { createDialog.open() }

    Item {
        id: header
        visible: view.showHeader
        anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 16; rightMargin: 16 }
        height: visible ? 52 : 0
        Text {
            textFormat: Text.PlainText
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            text: L10n.current.text("library.playlists")
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        Rectangle {
            id: newButton
            objectName: "playlist-library-new"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            width: newRow.implicitWidth + 28
            height: 36
            radius: 18
            color: newMouse.pressed ? Qt.darker(Theme.secondaryContainer, 1.1) : Theme.secondaryContainer
            Row {
                id: newRow
                anchors.centerIn: parent
                spacing: 6
                LibraryGlyph { anchors.verticalCenter: parent.verticalCenter; name: "playlistAdd"; size: 18; color: Theme.onSecondaryContainer }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.current.text("library.newPlaylist")
                    color: Theme.onSecondaryContainer
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
            }
            MouseArea { id: newMouse; anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: createDialog.open() }
        }
        // The way to the playlist import page, a plug-in page: offered only
        // while the plug-in centre is on (otherwise the page does not open).
        Rectangle {
            objectName: "playlist-library-import"
            visible: Navigation.musicDownloadSearchEnabled
            anchors { right: newButton.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            width: importRow.implicitWidth + 28
            height: 36
            radius: 18
            color: importMouse.pressed ? Theme.surfaceContainerHigh : "transparent"
            border.width: 1
            border.color: Theme.outline
            Row {
                id: importRow
                anchors.centerIn: parent
                spacing: 6
                LibraryGlyph { anchors.verticalCenter: parent.verticalCenter; name: "download"; size: 18; color: Theme.onSurface }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.current.text("navigation.page.PlaylistImportPage")
                    color: Theme.onSurface
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
            }
            MouseArea {
                id: importMouse
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: Router.push("/plugins/playlists/import")
            }
        }
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }

        BusyIndicator {
            anchors.centerIn: parent
            running: pageState.collectionsStatus === "loading" || pageState.tracksStatus === "loading"
            visible: running
        }
        EmptyState {
            objectName: "collections-error"
            anchors.centerIn: parent
            visible: pageState.collectionsStatus === "error" || pageState.tracksStatus === "error"
            icon: "cloudOff"
            title: pageState.collectionsStatus === "error" ? L10n.current.text("library.playlists") : L10n.current.text("folders.requestFailed")
            message: pageState.collectionsStatus === "error" ? L10n.current.text("library.playlistUpdateFailed") : pageState.tracksError
            action: Component {
                FilledButton {
                    objectName: "collections-retry"
                    text: L10n.current.text("libraryPage.retry")
                    onClicked: pageState.retry()
                }
            }
        }
        EmptyState {
            objectName: "collections-empty"
            anchors.centerIn: parent
            visible: view._ready && pageState.playlists.length === 0
            icon: "queueMusic"
            title: L10n.current.text("library.playlists")
            message: L10n.current.text("library.noPlaylists")
        }

        ListView {
            id: cardList
            objectName: "collections-list"
            // From the keyboard: Tab reaches the cards, the arrows move the
            // ringed one and Return opens it.
            activeFocusOnTab: true
            readonly property int takesArrowKeys: Qt.Vertical
            Keys.onPressed: (event) => listKeys.handleKey(event)
            ItemViewKeys {
                id: listKeys
                view: cardList
                onActivated: (index, item) => pageState.openPlaylist(item.modelData.id)
            }
            property real _lastY: 0
            onContentYChanged: {
                const position = contentY - originY
                view.scrolled(position, position - _lastY, dragging)
                _lastY = position
            }
            anchors.fill: parent
            anchors.margins: 16
            // Under a floating capsule the list runs to the foot and keeps
            // the room after its last row instead.
            anchors.bottomMargin: PageInsets.bottom > 0 ? 0 : 16
            bottomMargin: PageInsets.bottom > 0 ? 16 + PageInsets.bottom : 0
            visible: view._ready && !view.showGrid
            clip: true
            spacing: 10
            model: visible ? pageState.playlists : []
            delegate: Rectangle {
                id: card
                required property var modelData
                readonly property int artSize: view.compact ? 44 : 58
                objectName: "playlist-card-" + modelData.id
                width: ListView.view.width
                height: artSize + (view.compact ? 10 : 20)
                radius: 18
                color: cardMouse.containsMouse ? Theme.surfaceContainer : Theme.cardColor
                border.color: Theme.cardBorderColor
                border.width: Theme.cardBorderWidth
                MouseArea { id: cardMouse; anchors.fill: parent; hoverEnabled: true; onClicked: pageState.openPlaylist(card.modelData.id) }
                FocusRing { radius: card.radius; shown: card.ListView.isCurrentItem && cardList.activeFocus }
                LibraryTrackArtwork {
                    id: art
                    objectName: "playlist-card-art-" + card.modelData.id
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    size: card.artSize
                    pair: card.modelData.placeholderPair
                    letter: card.modelData.placeholderLetter
                    source: pageState.artworkSource(card.modelData.artworkTrackId, card.artSize, Screen.devicePixelRatio)
                    PlaylistArtworkPlaceholder {
                        objectName: "playlist-placeholder-" + card.modelData.id
                        visible: card.modelData.artworkTrackId === ""
                    }
                }
                Column {
                    anchors { left: art.right; leftMargin: 12; right: buttons.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    Text { textFormat: Text.PlainText; width: parent.width; text: card.modelData.name; elide: Text.ElideRight; color: Theme.onSurface; font.pixelSize: 15; font.weight: Font.Medium }
                    Text { textFormat: Text.PlainText; width: parent.width; text: card.modelData.count; color: Theme.onSurfaceVariant; font.pixelSize: 13 }
                }
                Row {
                    id: buttons
                    anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                    PlaylistGlyphButton {
                        glyph: "pencil"
                        tip: L10n.current.text("library.renamePlaylist")
                        onClicked: {
                            renameDialog.playlistId = card.modelData.id
                            renameDialog.initialName = card.modelData.name
                            renameDialog.open()
                        }
                    }
                    PlaylistGlyphButton {
                        objectName: "playlist-play-" + card.modelData.id
                        glyph: "play"
                        enabled: card.modelData.trackCount > 0
                        tip: L10n.current.text("library.playPlaylist")
                        onClicked: pageState.playPlaylist(card.modelData.id)
                    }
                    Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: "›"; color: Theme.onSurfaceVariant; font.pixelSize: 22 }
                }
            }
        }

        GridView {
            id: grid
            objectName: "collections-grid"
            activeFocusOnTab: true
            readonly property int takesArrowKeys: Qt.Horizontal | Qt.Vertical
            Keys.onPressed: (event) => gridKeys.handleKey(event)
            ItemViewKeys {
                id: gridKeys
                view: grid
                onActivated: (index, item) => pageState.openPlaylist(item.modelData.id)
            }
            property real _lastY: 0
            onContentYChanged: {
                const position = contentY - originY
                view.scrolled(position, position - _lastY, dragging)
                _lastY = position
            }
            anchors.fill: parent
            anchors.margins: 16
            // Under a floating capsule the list runs to the foot and keeps
            // the room after its last row instead.
            anchors.bottomMargin: PageInsets.bottom > 0 ? 0 : 16
            bottomMargin: PageInsets.bottom > 0 ? 16 + PageInsets.bottom : 0
            visible: view._ready && view.showGrid
            clip: true
            // Tiles at most gridCellSize wide, 8 apart; rows 12 apart.
            readonly property int columns: Math.max(1, Math.ceil((width + 8) / (Math.max(80, view.gridCellSize) + 8)))
            cellWidth: width / columns
            cellHeight: cellWidth - 8 + 40 + 12
            model: visible ? pageState.playlists : []
            delegate: Item {
                id: tile
                required property var modelData
                objectName: "playlist-tile-" + modelData.id
                width: grid.cellWidth
                height: grid.cellHeight
                readonly property real artSize: width - 8
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: pageState.openPlaylist(tile.modelData.id) }
                FocusRing { radius: 16; shown: tile.GridView.isCurrentItem && grid.activeFocus }
                LibraryTrackArtwork {
                    id: tileArt
                    objectName: "playlist-tile-art-" + tile.modelData.id
                    size: tile.artSize
                    pair: tile.modelData.placeholderPair
                    letter: tile.modelData.placeholderLetter
                    source: pageState.artworkSource(tile.modelData.artworkTrackId, tile.artSize, Screen.devicePixelRatio)
                    PlaylistArtworkPlaceholder {
                        objectName: "playlist-placeholder-" + tile.modelData.id
                        visible: tile.modelData.artworkTrackId === ""
                    }
                }
                Column {
                    anchors { left: parent.left; right: parent.right; rightMargin: 8; top: tileArt.bottom; topMargin: 4 }
                    Text { textFormat: Text.PlainText; width: parent.width; text: tile.modelData.name; elide: Text.ElideRight; color: Theme.onSurface; font.pixelSize: 14; font.weight: Font.Medium }
                    Text { textFormat: Text.PlainText; width: parent.width; text: tile.modelData.count; elide: Text.ElideRight; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                }
            }
        }
    }

    // A playlist without a known track: a queue-music square.
    component PlaylistArtworkPlaceholder: Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.secondaryContainer
        LibraryGlyph {
            objectName: "playlist-placeholder-glyph"
            anchors.centerIn: parent
            name: "queue"
            size: parent.width * 0.42
            color: Theme.onSecondaryContainer
        }
    }
}
