import QtQuick
import QtQuick.Controls
import Moravine

// One playlist (/collections/<id>): its header with play-all and shuffle,
// then its tracks as far as the server knows them, each with a remove
// button. The title renames, the delete button asks first.
Rectangle {
    id: page
    objectName: "playlist-detail-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: true

    readonly property alias controller: pageState

    color: Theme.pageBackground

    PlaylistsPageController {
        id: pageState
        playlistId: page.routeParams && page.routeParams.playlistId !== undefined ? String(page.routeParams.playlistId) : ""
        onRouteRequested: (path) => Router.push(path)
        onMessageRequested: (text) => snack.show(text)
        onCloseRequested: if (!Router.pop()) Router.go("/collections")
        onEditMetadataRequested: (trackId) => editor.openFor(trackId)
        onPlaylistPickerRequested: (request) => playlistPrompts.openPicker(request)
        onPlaylistNameRequested: (request) => playlistPrompts.askName(request)
    }

    Item {
        id: appBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        AdaptiveAppBarLeading {
            id: leading
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            fallbackLocation: "/collections"
        }
        Text {
            textFormat: Text.PlainText
            objectName: "playlist-detail-title"
            anchors { left: leading.right; leftMargin: 12; right: actions.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            text: pageState.found ? pageState.name : L10n.current.text("library.playlists")
            elide: Text.ElideRight
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
            MouseArea { anchors.fill: parent; enabled: pageState.found; onClicked: renameDialog.open() }
        }
        Row {
            id: actions
            visible: pageState.found
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            PlaylistGlyphButton {
                objectName: "playlist-rename"
                glyph: "pencil"
                tip: L10n.current.text("library.renamePlaylist")
                onClicked: renameDialog.open()
            }
            PlaylistGlyphButton {
                objectName: "playlist-delete"
                glyph: "delete"
                tip: L10n.current.text("library.deletePlaylist")
                onClicked: deleteDialog.open()
            }
        }
    }

    PlaylistNameDialog {
        id: renameDialog
        title: L10n.current.text("library.renamePlaylist")
        confirmLabel: L10n.current.text("library.save")
        emptyMessage: L10n.current.text("library.renamePlaylistNameRequired")
        initialName: pageState.name
        onNameChosen: (name) => pageState.renamePlaylist(pageState.playlistId, name)
    }
    Dialog {
        id: deleteDialog
        objectName: "playlist-delete-dialog"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: 380
        title: L10n.current.text("library.deletePlaylist")
        padding: 20
        background: Rectangle { color: Theme.dialogColor; radius: Theme.dialogRadius }
        header: Text {
            text: deleteDialog.title
            textFormat: Text.PlainText
            leftPadding: 20
            rightPadding: 20
            topPadding: 20
            elide: Text.ElideRight
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        contentItem: Column {
            spacing: 16
            Text {
                width: deleteDialog.availableWidth
                text: L10n.current.text("library.deletePlaylistPrompt")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.onSurface
                font.pixelSize: 15
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                ThemedButton {
                    objectName: "playlist-delete-cancel"
                    look: "text"
                    text: L10n.current.text("library.cancel")
                    onClicked: deleteDialog.reject()
                }
                ThemedButton {
                    objectName: "playlist-delete-confirm"
                    look: "filled"
                    text: L10n.current.text("library.delete")
                    onClicked: deleteDialog.accept()
                }
            }
        }
        onAccepted: pageState.deletePlaylist(pageState.playlistId)
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }

        BusyIndicator {
            anchors.centerIn: parent
            running: pageState.collectionsStatus === "loading" || (pageState.found && pageState.tracksStatus === "loading")
            visible: running
        }
        EmptyState {
            objectName: "playlist-detail-missing"
            anchors.centerIn: parent
            visible: pageState.collectionsStatus === "error" || (pageState.collectionsStatus === "data" && !pageState.found)
            icon: pageState.collectionsStatus === "error" ? "cloudOff" : "queueMusic"
            title: L10n.current.text("library.playlists")
            message: pageState.collectionsStatus === "error" ? L10n.current.text("library.playlistUpdateFailed") : L10n.current.text("library.noPlaylists")
        }
        EmptyState {
            anchors.centerIn: parent
            visible: pageState.found && pageState.tracksStatus === "error"
            icon: "cloudOff"
            title: L10n.current.text("folders.requestFailed")
            message: pageState.tracksError
        }

        ListView {
            id: list
            objectName: "playlist-detail-tracks"
            anchors.fill: parent
            anchors.margins: 16
            visible: pageState.found && pageState.tracksStatus === "data"
            clip: true
            spacing: 10
            model: pageState.tracks
            header: Item {
                width: list.width
                height: headerCard.height + 16
                Rectangle {
                    id: headerCard
                    objectName: "playlist-header"
                    width: parent.width
                    height: 156 + 32
                    radius: 24
                    color: Theme.cardColor
                    border.color: Theme.cardBorderColor
                    border.width: Theme.cardBorderWidth
                    LibraryTrackArtwork {
                        id: cover
                        x: 16; y: 16
                        objectName: "playlist-header-artwork"
                        size: 156
                        visible: pageState.tracks.length > 0
                        // The first track's placeholder: its album's letter and colours.
                        letter: pageState.tracks.length > 0 ? pageState.tracks[0].placeholderLetter : ""
                        pair: pageState.tracks.length > 0 ? pageState.tracks[0].placeholderPair : 0
                        source: pageState.tracks.length > 0 ? pageState.artworkSource(pageState.tracks[0].id, 156, Screen.devicePixelRatio) : ""
                    }
                    // No playable track: a queue-music square in the
                    // secondary container colour.
                    Rectangle {
                        objectName: "playlist-empty-artwork"
                        x: 16; y: 16
                        width: 156
                        height: 156
                        radius: width * 0.24
                        visible: pageState.tracks.length === 0
                        color: Theme.secondaryContainer
                        LibraryGlyph {
                            anchors.centerIn: parent
                            name: "queue"
                            size: parent.width * 0.42
                            color: Theme.onSecondaryContainer
                        }
                    }
                    Column {
                        id: headerTexts
                        anchors { left: cover.right; leftMargin: 20; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                        spacing: 8
                        Text { textFormat: Text.PlainText; width: parent.width; text: pageState.name; maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight; color: Theme.onSurface; font.pixelSize: 24; font.weight: Font.DemiBold }
                        Text { textFormat: Text.PlainText; objectName: "playlist-track-count"; text: pageState.trackCountText(pageState.trackCount); color: Theme.onSurfaceVariant; font.pixelSize: 14 }
                        // Two buttons of equal width sharing the row.
                        Row {
                            id: playButtons
                            width: parent.width
                            spacing: 10
                            readonly property real buttonWidth: (width - spacing) / 2
                            Repeater {
                                model: [
                                    { name: "playlist-play-all", look: "filled", glyph: "play", shuffle: false,
                                      text: L10n.current.text("playlists.playInOrder") },
                                    { name: "playlist-shuffle-all", look: "tonal", glyph: "shuffle", shuffle: true,
                                      text: L10n.current.text("playlists.shuffleAll") }
                                ]
                                delegate: ThemedButton {
                                    id: playButton
                                    required property var modelData
                                    objectName: modelData.name
                                    look: modelData.look
                                    width: playButtons.buttonWidth
                                    implicitHeight: 40
                                    enabled: pageState.tracks.length > 0
                                    Accessible.name: modelData.text
                                    onClicked: pageState.playAll(modelData.shuffle)
                                    Row {
                                        anchors.centerIn: parent
                                        spacing: 8
                                        LibraryGlyph {
                                            objectName: playButton.objectName + "-glyph"
                                            anchors.verticalCenter: parent.verticalCenter
                                            name: playButton.modelData.glyph
                                            size: 18
                                            color: playButton._ink
                                        }
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: Math.min(implicitWidth, playButton.width - 50)
                                            elide: Text.ElideRight
                                            text: playButton.modelData.text
                                            textFormat: Text.PlainText
                                            color: playButton._ink
                                            font.pixelSize: 14
                                            font.weight: Font.DemiBold
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
            footer: EmptyState {
                objectName: "playlist-no-tracks"
                width: list.width
                visible: pageState.tracks.length === 0
                height: visible ? implicitHeight : 0
                icon: "queueMusic"
                title: pageState.name
                message: L10n.current.text("library.noPlaylistTracks")
            }
            delegate: TrackListCard {
                id: playlistRow
                required property var modelData
                width: ListView.view.width
                trackId: modelData.id
                title: modelData.title
                artistLine: modelData.artistLine
                detailLine: modelData.detailLine
                artworkSource: pageState.artworkSource(modelData.id, 58, Screen.devicePixelRatio)
                placeholderLetter: modelData.placeholderLetter
                placeholderPair: modelData.placeholderPair
                onTapped: pageState.playFrom(modelData.id)
                // Remove first; the download button sits beside the menu.
                PlaylistGlyphButton {
                    objectName: "playlist-remove-" + modelData.id
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    glyph: "playlistRemove"
                    tip: L10n.current.text("playlists.removeFromPlaylist")
                    onClicked: pageState.removeTrack(modelData.id)
                }
                OfflineDownloadButton {
                    trackId: playlistRow.trackId
                    title: playlistRow.title
                    tracks: pageState
                    onMessageRequested: (text) => snack.show(text)
                }
                TrackActionMenu { controller: pageState; trackId: playlistRow.trackId }
            }
        }
    }

    Rectangle {
        id: snack
        objectName: "playlist-detail-snack"
        property string text
        function show(message) { text = message; visible = true; snackTimer.restart() }
        // Another message bar of the window took over.
        function dismissMessage() { visible = false }
        visible: false
        z: 20
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 24 }
        width: Math.min(parent.width - 32, snackText.implicitWidth + 40)
        height: 48
        radius: 8
        color: Theme.toastColor
        Text { textFormat: Text.PlainText; id: snackText; objectName: "playlist-detail-snack-text"; anchors.centerIn: parent; text: snack.text; color: Theme.onToastColor; font.pixelSize: 14 }
        Timer { id: snackTimer; interval: 4000; onTriggered: snack.visible = false }
    }

    TrackMetadataEditor { id: editor; controller: pageState }
    PlaylistPrompts { id: playlistPrompts }
}
