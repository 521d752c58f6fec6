import QtQuick
import QtQuick.Controls
import Moravine

// The sheet behind the player's "Collections" action: the favourites and
// every playlist, each playable as a new queue. Playing closes the sheet
// once the player took the queue; a failure keeps it open.
PlayerBottomSheet {
    id: sheet
    objectName: "player-collections-sheet"
    property PlayerPageModel model
    heightFactor: 0.76
    surfaceColor: Theme.surfaceContainerHigh
    borderColor: Theme.outlineVariant

    readonly property var favoriteIds: model ? model.favoriteIds : []
    readonly property var playlists: model ? model.playlists : []

    // The play this showing of the sheet asked for (0: none): only its
    // success closes the sheet, and only while the sheet is still shown.
    property int _playRequest: 0
    function _play(ids) {
        if (sheet.model) sheet._playRequest = sheet.model.playCollection(ids)
    }
    Connections {
        target: sheet.model
        function onCollectionPlayed(request) {
            if (request !== 0 && request === sheet._playRequest && sheet.visible) sheet.close()
        }
    }
    // The library's list is loaded for this sheet only, while it is open.
    onVisibleChanged: {
        if (!sheet.visible) sheet._playRequest = 0
        if (sheet.model) sheet.model.libraryWanted = sheet.visible
    }

    Item {
        anchors.fill: parent
        Rectangle {
            id: handle
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 36
            height: 4
            radius: 2
            color: Theme.alpha(Theme.onSurface, 0.24)
        }
        Item {
            id: header
            y: 22
            x: 18
            width: parent.width - 36
            height: 40
            FavoriteHeart {
                id: heart
                anchors.verticalCenter: parent.verticalCenter
                favorite: true
            }
            Text {
                textFormat: Text.PlainText
                anchors.left: heart.right
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: L10n.current.text("playerPage.collectionTitle")
                color: Theme.onSurface
                font.pixelSize: 22
                font.weight: Font.ExtraBold
            }
            PlayerIconButton {
                objectName: "collections-close"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: "close"
                tooltip: L10n.current.text("playerPage.close")
                onClicked: sheet.close()
            }
        }
        Flickable {
            anchors.top: header.bottom
            anchors.topMargin: 12
            anchors.bottom: parent.bottom
            x: 14
            width: parent.width - 28
            contentHeight: list.implicitHeight + 20
            clip: true
            Column {
                id: list
                width: parent.width
                CollectionPlayCard {
                    objectName: "collections-favorites-card"
                    width: parent.width
                    icon: "heart"
                    accent: "#FF91B6"
                    title: L10n.current.text("playerPage.favoritesTitle")
                    subtitle: L10n.current.text("playerPage.favoritesSubtitle", { count: sheet.favoriteIds.length })
                    playable: sheet.favoriteIds.length > 0
                    onPlay: sheet._play(sheet.favoriteIds)
                }
                Item { width: 1; height: 20; visible: sheet.playlists.length > 0 }
                Text {
                    textFormat: Text.PlainText
                    visible: sheet.playlists.length > 0
                    text: L10n.current.text("playerPage.playlistsLabel").toUpperCase()
                    color: Theme.alpha(Theme.onSurface, 0.48)
                    font.letterSpacing: 1.1
                    font.weight: Font.ExtraBold
                    font.pixelSize: 12
                }
                Item { width: 1; height: 8; visible: sheet.playlists.length > 0 }
                Repeater {
                    model: sheet.playlists
                    Column {
                        required property var modelData
                        width: list.width
                        CollectionPlayCard {
                            objectName: "collections-playlist-" + parent.modelData.id
                            width: parent.width
                            icon: "queueMusic"
                            accent: "#C5B7FF"
                            title: parent.modelData.name
                            subtitle: L10n.current.text("playerPage.playlistSubtitle", { count: parent.modelData.count })
                            playable: parent.modelData.count > 0
                            onPlay: sheet._play(parent.modelData.trackIds)
                        }
                        Item { width: 1; height: 8 }
                    }
                }
                Column {
                    objectName: "collections-empty-hint"
                    visible: sheet.model && sheet.model.resolvedFavoriteCount === 0 && sheet.playlists.length === 0
                    width: parent.width
                    topPadding: 72
                    spacing: 12
                    PlayerIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "heartOutline"
                        size: 46
                        color: Qt.rgba(1, 1, 1, 0.34)
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: L10n.current.text("playerPage.collectionEmpty")
                        color: Theme.alpha(Theme.onSurface, 0.5)
                        font.pixelSize: 14
                    }
                }
            }
        }
    }
}
