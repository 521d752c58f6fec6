import QtQuick
import QtQuick.Controls
import Moravine

// The playlist list (/collections): one card per playlist with its first
// known track's artwork, name, track count, rename and play buttons; a tap
// opens the playlist's page.
Rectangle {
    id: page
    objectName: "collections-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: true

    readonly property alias controller: pageState

    color: Theme.pageBackground

    PlaylistsPageController {
        id: pageState
        onRouteRequested: (path) => Router.push(path)
        onMessageRequested: (text) => snack.show(text)
    }

    Item {
        id: appBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        AdaptiveAppBarLeading {
            id: leading
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            fallbackLocation: "/tracks"
        }
        Text {
            anchors { left: leading.right; leftMargin: 12; verticalCenter: parent.verticalCenter }
            text: L10n.current.text("library.playlists")
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        PlaylistGlyphButton {
            objectName: "collections-new-playlist"
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            glyph: "playlistAdd"
            tip: L10n.current.text("library.newPlaylist")
            onClicked: createDialog.open()
        }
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
        onNameChosen: (name) => pageState.renamePlaylist(playlistId, name)
    }

    Item {
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }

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
        }
        EmptyState {
            objectName: "collections-empty"
            anchors.centerIn: parent
            visible: pageState.collectionsStatus === "data" && pageState.tracksStatus === "data" && pageState.playlists.length === 0
            icon: "library"
            title: L10n.current.text("library.playlists")
            message: L10n.current.text("library.noPlaylists")
        }
        ListView {
            objectName: "collections-list"
            anchors.fill: parent
            anchors.margins: 16
            visible: pageState.collectionsStatus === "data" && pageState.tracksStatus === "data"
            clip: true
            spacing: 10
            model: pageState.playlists
            delegate: Rectangle {
                required property var modelData
                objectName: "playlist-card-" + modelData.id
                width: ListView.view.width
                height: 58 + 20
                radius: 18
                color: cardMouse.containsMouse ? Theme.surfaceContainer : Theme.cardColor
                border.color: Theme.cardBorderColor
                border.width: Theme.cardBorderWidth
                MouseArea { id: cardMouse; anchors.fill: parent; hoverEnabled: true; onClicked: pageState.openPlaylist(modelData.id) }
                LibraryTrackArtwork {
                    id: art
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    size: 58
                    pair: 1
                    letter: modelData.artworkTrackId === "" ? "♫" : ""
                    source: pageState.artworkSource(modelData.artworkTrackId, 58, Screen.devicePixelRatio)
                }
                Column {
                    anchors { left: art.right; leftMargin: 12; right: buttons.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    Text { width: parent.width; text: modelData.name; elide: Text.ElideRight; color: Theme.onSurface; font.pixelSize: 15; font.weight: Font.Medium }
                    Text { width: parent.width; text: modelData.count; color: Theme.onSurfaceVariant; font.pixelSize: 13 }
                }
                Row {
                    id: buttons
                    anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                    PlaylistGlyphButton {
                        glyph: "pencil"
                        tip: L10n.current.text("library.renamePlaylist")
                        onClicked: {
                            renameDialog.playlistId = modelData.id
                            renameDialog.initialName = modelData.name
                            renameDialog.open()
                        }
                    }
                    PlaylistGlyphButton {
                        objectName: "playlist-play-" + modelData.id
                        glyph: "play"
                        enabled: modelData.trackCount > 0
                        tip: L10n.current.text("library.playPlaylist")
                        onClicked: pageState.playPlaylist(modelData.id)
                    }
                    Text { anchors.verticalCenter: parent.verticalCenter; text: "›"; color: Theme.onSurfaceVariant; font.pixelSize: 22 }
                }
            }
        }
    }

    Rectangle {
        id: snack
        objectName: "collections-snack"
        property string text
        function show(message) { text = message; visible = true; snackTimer.restart() }
        visible: false
        z: 20
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 24 }
        width: Math.min(parent.width - 32, snackText.implicitWidth + 40)
        height: 48
        radius: 8
        color: Theme.inverseSurface
        Text { id: snackText; anchors.centerIn: parent; text: snack.text; color: Theme.onInverseSurface; font.pixelSize: 14 }
        Timer { id: snackTimer; interval: 4000; onTriggered: snack.visible = false }
    }
}
