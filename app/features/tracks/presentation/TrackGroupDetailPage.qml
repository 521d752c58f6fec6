import QtQuick
import QtQuick.Controls
import Moravine

// One album's (kind "album") or artist's (kind "artist") page: a header
// with the artwork, the summary and a play button, the group's music
// videos, then its tracks (split by disc on album pages when the
// preference asks for it). The group is found by the normalised name, so a
// link that differs only in case or blanks still finds it.
Rectangle {
    id: page
    objectName: kind === "artist" ? "artist-detail-page" : "album-detail-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: false
    property string kind: "album"
    property string groupName
    readonly property alias controller: groups
    readonly property string _icon: kind === "artist" ? "person" : "album"

    color: Theme.pageBackground

    TrackGroupsController {
        id: groups
        kind: page.kind
        groupName: page.groupName
        onRouteRequested: (path, extra) => Router.push(path, extra)
        onMessageRequested: (text) => snack.show(text)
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
            fallbackLocation: "/tracks"
        }
        Text {
            objectName: "track-group-page-title"
            anchors { left: leading.right; leftMargin: 12; right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            text: page.groupName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }

    AsyncValueView {
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        loading: groups.status === "loading"
        hasValue: groups.status === "data"
        error: groups.status === "error" ? groups.errorText : null
        content: Component {
            Item {
                Loader {
                    anchors.fill: parent
                    sourceComponent: groups.trackCount === 0 ? emptyState : trackList
                }
            }
        }
    }

    Component {
        id: emptyState
        Item {
            objectName: "track-group-empty-state"
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 460)
                spacing: 10
                LibraryGlyph { anchors.horizontalCenter: parent.horizontalCenter; name: page._icon; size: 48; color: Theme.onSurfaceVariant }
                Text {
                    objectName: "track-group-empty-title"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: page.groupName
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "track-group-empty-message"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: L10n.current.text(page.kind === "artist" ? "library.noTracksByArtist" : "library.noTracksInAlbum")
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                }
            }
        }
    }

    Component {
        id: trackList
        ListView {
            id: list
            objectName: "track-group-track-list"
            clip: true
            leftMargin: 16
            rightMargin: 16
            topMargin: 16
            bottomMargin: 24
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            model: groups.rows
            // The header (cover, title, video strip) grows as its parts load;
            // until the user scrolls, the page stays at its top instead of
            // keeping the old offset and cutting the cover.
            property bool userScrolled: false
            onMovementStarted: userScrolled = true
            function keepAtTop() { if (!userScrolled) positionViewAtBeginning() }
            onCountChanged: Qt.callLater(keepAtTop)
            Connections {
                target: list.headerItem
                function onHeightChanged() { Qt.callLater(list.keepAtTop) }
            }
            Component.onCompleted: Qt.callLater(keepAtTop)
            header: Column {
                width: list.width - 32
                DetailHeader { width: parent.width }
                NamedViewSlot {
                    id: videos
                    width: parent.width
                    viewName: page.kind === "artist" ? "ArtistMusicVideoRail" : "AlbumMusicVideoStrip"
                    Binding {
                        when: videos.view !== null
                        target: videos.view
                        property: page.kind === "artist" ? "artistName" : "albumName"
                        value: page.groupName
                    }
                    // The list scrolls to keep the card the keyboard is on in sight.
                    Binding {
                        when: videos.view !== null
                        target: videos.view
                        property: "enclosingView"
                        value: list
                    }
                }
                Item { width: 1; height: 22 }
            }
            delegate: Loader {
                required property var modelData
                width: list.width - 32
                sourceComponent: modelData.kind === "disc" ? discHeader : trackRow
            }
        }
    }

    component DetailHeader: Rectangle {
        objectName: "track-group-header"
        implicitHeight: headerColumn.implicitHeight + 40
        height: implicitHeight
        radius: 24
        color: Theme.cardColor
        border.width: Theme.cardBorderWidth
        border.color: Theme.cardBorderColor
        Column {
            id: headerColumn
            x: 20
            y: 20
            width: parent.width - 40
            LibraryTrackArtwork {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 156
                source: groups.artworkSource(groups.headerTrack.trackId || "", 156, Screen.devicePixelRatio)
                letter: groups.headerTrack.placeholderLetter || ""
                pair: groups.headerTrack.placeholderPair || 0
            }
            Item { width: 1; height: 18 }
            Text {
                objectName: "track-group-header-title"
                width: parent.width
                text: page.groupName
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: 24
            }
            Item { width: 1; height: 6 }
            Text {
                objectName: "track-group-header-summary"
                width: parent.width
                text: groups.summary
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
            }
            Item { width: 1; height: 18 }
            FilledButton {
                objectName: "track-group-play"
                width: parent.width
                text: "▶  " + L10n.current.text(page.kind === "artist" ? "library.playArtist" : "library.playAlbum")
                onClicked: groups.playGroup()
            }
        }
    }

    Component {
        id: discHeader
        Item {
            objectName: "album-disc-header-" + parent.modelData.disc
            readonly property var entry: parent.modelData
            height: 4 + 24 + 10
            Row {
                id: discRow
                y: 4
                height: 24
                spacing: 8
                LibraryGlyph { name: "album"; size: 16; color: Theme.alpha(Theme.primary, 0.8); anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    text: L10n.current.text("library.discNumber", { disc: parent.parent.entry.disc })
                    color: Theme.onSurface
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    textFormat: Text.PlainText
                    text: L10n.current.text("library.discTrackCount", { count: parent.parent.entry.count })
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Rectangle {
                anchors.left: discRow.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.verticalCenter: discRow.verticalCenter
                height: 1
                color: Theme.alpha(Theme.outlineVariant, 0.4)
            }
        }
    }

    Component {
        id: trackRow
        Item {
            readonly property var entry: parent.modelData
            height: card.height + 10
            TrackListCard {
                id: card
                width: parent.width
                flat: false
                trackId: parent.entry.trackId
                title: parent.entry.title
                artistLine: parent.entry.artistLine
                detailLine: parent.entry.detailLine
                placeholderLetter: parent.entry.placeholderLetter
                placeholderPair: parent.entry.placeholderPair
                artworkSource: groups.artworkSource(trackId, 58, Screen.devicePixelRatio)
                onTapped: groups.playRow(parent.entry.queueIndex)
                FavoriteToggle {
                    trackId: card.trackId
                    favorite: card.parent.entry.favorite
                    onToggled: groups.toggleFavorite(card.trackId)
                }
                OfflineDownloadButton {
                    trackId: card.trackId
                    title: card.title
                    tracks: groups
                    onMessageRequested: (text) => snack.show(text)
                }
                TrackActionMenu { controller: groups; trackId: card.trackId }
            }
        }
    }

    LibrarySnackBar { id: snack }
    TrackMetadataEditor { id: editor; controller: groups }
    PlaylistPrompts { id: playlistPrompts }
}
