import QtQuick
import QtQuick.Controls
import Moravine

// The song information page (/tracks/:trackId/details): the track's
// artwork, title, artist and album with the play buttons, its properties,
// and the favourite button beside the download button and the track menu.
// The track the route was opened with shows at once; the fetched record
// replaces it when it arrives.
Rectangle {
    id: page
    objectName: "track-details-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: false
    readonly property alias controller: details
    readonly property var shown: details.track

    color: Theme.pageBackground

    TrackDetailsController {
        id: details
        routeExtra: page.routeExtra
        trackId: page.routeParams && page.routeParams.trackId !== undefined ? String(page.routeParams.trackId) : ""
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
            textFormat: Text.PlainText
            objectName: "track-details-title"
            anchors { left: leading.right; leftMargin: 12; verticalCenter: parent.verticalCenter }
            text: L10n.current.text("library.songInformation")
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }

    AsyncValueView {
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        loading: details.status === "loading"
        hasValue: details.status === "data"
        error: details.status === "error" ? details.errorText : null
        content: Component { DetailsContent {} }
    }

    component OutlinedAction: Rectangle {
        id: action
        property string text
        property string glyph
        signal clicked()
        implicitWidth: actionRow.implicitWidth + 32
        implicitHeight: 40
        radius: 20
        color: actionMouse.containsMouse ? Theme.surfaceContainer : "transparent"
        border.color: Theme.outline
        border.width: 1
        Row {
            id: actionRow
            anchors.centerIn: parent
            spacing: 6
            LibraryGlyph { visible: action.glyph !== ""; name: action.glyph; size: 18; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; text: action.text; color: Theme.primary; font.pixelSize: 14; font.weight: Font.Medium; anchors.verticalCenter: parent.verticalCenter }
        }
        MouseArea { id: actionMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: action.clicked() }
    }

    component DetailsContent: Flickable {
        id: scroller
        objectName: "track-details-content"
        contentHeight: column.implicitHeight + 16 + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: column
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 16

            // ---- summary card ----
            Rectangle {
                objectName: "track-details-summary"
                width: parent.width
                height: summary.implicitHeight + 40
                radius: 24
                color: Theme.cardColor
                border.width: Theme.cardBorderWidth
                border.color: Theme.cardBorderColor
                Column {
                    id: summary
                    x: 20
                    y: 20
                    width: parent.width - 40
                    LibraryTrackArtwork {
                        anchors.horizontalCenter: parent.horizontalCenter
                        size: 208
                        source: details.artworkSource(page.shown.trackId || "", 208, Screen.devicePixelRatio)
                        letter: page.shown.placeholderLetter || ""
                        pair: page.shown.placeholderPair || 0
                    }
                    Item { width: 1; height: 20 }
                    Text {
                        objectName: "track-details-heading"
                        width: parent.width
                        text: page.shown.title || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: Theme.onSurface
                        font.pixelSize: 24
                    }
                    Item { width: 1; height: 6 }
                    Text {
                        objectName: "track-details-artist"
                        width: parent.width
                        text: page.shown.artist || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.onSurface
                        font.pixelSize: 16
                        font.weight: Font.Medium
                    }
                    Item { width: 1; height: 3; visible: albumLine.visible }
                    Text {
                        id: albumLine
                        objectName: "track-details-album"
                        visible: (page.shown.album || "") !== ""
                        width: parent.width
                        text: page.shown.album || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 14
                    }
                    Item { width: 1; height: 20 }
                    FilledButton {
                        objectName: "track-details-play-now"
                        width: parent.width
                        text: "▶  " + L10n.current.text("library.playNow")
                        onClicked: details.playNow()
                    }
                    Item { width: 1; height: 8 }
                    Flow {
                        width: parent.width
                        spacing: 8
                        OutlinedAction { objectName: "track-details-play-next"; glyph: "skipNext"; text: L10n.current.text("library.playNext"); onClicked: details.playNext() }
                        OutlinedAction { objectName: "track-details-add-to-queue"; glyph: "addQueue"; text: L10n.current.text("library.addToQueue"); onClicked: details.addToQueue() }
                        OutlinedAction { objectName: "track-details-add-to-playlist"; glyph: "playlistAdd"; text: L10n.current.text("library.addToPlaylist"); onClicked: details.addToPlaylist() }
                    }
                }
            }

            // ---- information card ----
            Rectangle {
                objectName: "track-details-information"
                width: parent.width
                height: rows.implicitHeight
                radius: 24
                color: Theme.cardColor
                border.width: Theme.cardBorderWidth
                border.color: Theme.cardBorderColor
                clip: true
                Column {
                    id: rows
                    width: parent.width
                    Repeater {
                        model: details.rows
                        delegate: Item {
                            id: infoRow
                            required property var modelData
                            readonly property bool tappable: modelData.action !== ""
                            objectName: "track-details-row-" + modelData.label
                            width: rows.width
                            height: 64 + (modelData.last ? 0 : 1)
                            Rectangle {
                                anchors.fill: parent
                                color: rowMouse.containsMouse && infoRow.tappable ? Theme.surfaceContainer : "transparent"
                            }
                            LibraryGlyph {
                                x: 20
                                y: 20
                                name: infoRow.modelData.icon
                                size: 24
                                color: Theme.onSurfaceVariant
                            }
                            Column {
                                x: 72
                                width: parent.width - 72 - (infoRow.tappable ? 48 : 16)
                                y: 12
                                Text {
                                    width: parent.width
                                    text: infoRow.modelData.label
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: Theme.onSurface
                                    font.pixelSize: 15
                                }
                                Text {
                                    objectName: "track-details-value"
                                    width: parent.width
                                    text: infoRow.modelData.value
                                    textFormat: Text.PlainText
                                    elide: Text.ElideMiddle
                                    color: Theme.onSurfaceVariant
                                    font.pixelSize: 13
                                }
                            }
                            LibraryGlyph {
                                objectName: "track-details-row-chevron"
                                visible: infoRow.tappable
                                anchors.right: parent.right
                                anchors.rightMargin: 16
                                y: 22
                                name: "chevronRight"
                                size: 20
                                color: Theme.onSurfaceVariant
                            }
                            MouseArea {
                                id: rowMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                enabled: infoRow.tappable
                                cursorShape: infoRow.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
                                onClicked: details.runRowAction(infoRow.modelData.action)
                            }
                            Rectangle {
                                visible: !infoRow.modelData.last
                                x: 72
                                anchors.bottom: parent.bottom
                                width: parent.width - 72
                                height: 1
                                color: Theme.outlineVariant
                            }
                        }
                    }
                }
            }

            // ---- favourite, download and menu ----
            Item {
                width: parent.width
                height: 40
                Rectangle {
                    id: favoriteButton
                    objectName: "track-details-favorite"
                    anchors.left: parent.left
                    anchors.right: trailing.left
                    anchors.rightMargin: 8
                    height: 40
                    radius: 20
                    color: favoriteMouse.containsMouse ? Theme.surfaceContainer : "transparent"
                    border.color: Theme.outline
                    border.width: 1
                    Row {
                        anchors.centerIn: parent
                        spacing: 6
                        FavoriteHeart { favorite: details.favorite; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "track-details-favorite-label"
                            text: L10n.current.text(details.favorite ? "library.removeFavorite" : "library.addFavorite")
                            color: Theme.primary
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    MouseArea { id: favoriteMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: details.toggleFavorite() }
                }
                Row {
                    id: trailing
                    anchors.right: parent.right
                    OfflineDownloadButton {
                        trackId: page.shown.trackId || ""
                        title: page.shown.title || ""
                        tracks: details
                        onMessageRequested: (text) => snack.show(text)
                    }
                    TrackActionMenu { controller: details; trackId: page.shown.trackId || "" }
                }
            }
        }
    }

    LibrarySnackBar { id: snack }
    TrackMetadataEditor { id: editor; controller: details }
    PlaylistPrompts { id: playlistPrompts }
}
