import QtQuick
import Moravine

// The landscape player (wider than high, under 960): a header row (close,
// the side panel switcher, cast, collections, queue); with a track the cover
// and heading on the left (5 parts) and the side panel above the compact
// controls on the right (7 parts).
Item {
    id: layout
    objectName: "landscape-player-layout"
    property PlayerPageModel model
    signal closeRequested()
    signal queueRequested()
    signal collectionsRequested()
    signal castRequested()
    signal detailsRequested()
    signal openLyricsRequested()
    signal qualityRequested()

    readonly property bool hasTrack: model ? model.hasTrack : false

    Item {
        id: header
        width: parent.width
        height: 44
        PlayerRoundAction {
            objectName: "player-close"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            icon: "chevronDown"
            tooltip: L10n.current.text("playerPage.close")
            onPressed: layout.closeRequested()
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            PlayerSidePanelSwitcher {
                objectName: "landscape-side-panel-segments"
                anchors.verticalCenter: parent.verticalCenter
                sidePanel: layout.model ? layout.model.sidePanel : "lyrics"
                onSelected: panel => layout.model.setSidePanel(panel)
            }
            PlayerRoundAction {
                objectName: "player-cast"
                visible: layout.hasTrack
                icon: "speaker"
                tooltip: L10n.current.text("playerPage.cast")
                onPressed: layout.castRequested()
            }
            PlayerRoundAction {
                objectName: "player-collections"
                icon: "heartOutline"
                tooltip: L10n.current.text("playerPage.collections")
                onPressed: layout.collectionsRequested()
            }
            PlayerRoundAction {
                objectName: "player-queue"
                icon: "queue"
                tooltip: L10n.current.text("playerPage.queue")
                onPressed: layout.queueRequested()
            }
        }
    }
    EmptyPlayerStage {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: !layout.hasTrack
    }
    Item {
        id: body
        visible: layout.hasTrack
        anchors.top: header.bottom
        anchors.topMargin: 2
        anchors.bottom: parent.bottom
        width: parent.width
        readonly property real leftWidth: (width - 14) * 5 / 12

        Item {
            id: leftColumn
            width: body.leftWidth
            height: parent.height
            readonly property real side: Math.min(width, Math.max(0, height - 84))
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                spacing: 8
                Loader {
                    anchors.horizontalCenter: parent.horizontalCenter
                    active: layout.hasTrack
                    sourceComponent: layout.model && layout.model.vinyl ? vinylArt : squareArt
                }
                PlayerTrackHeading {
                    width: parent.width
                    model: layout.model
                    onTapped: layout.detailsRequested()
                    onFavoriteToggled: layout.model.toggleFavorite()
                }
            }
            Component {
                id: vinylArt
                PlayerVinylStage {
                    objectName: "landscape-track-artwork"
                    size: leftColumn.side
                    artworkUrl: layout.model.artworkUrl
                    trackId: layout.model.trackId
                    title: layout.model.title
                    isPlaying: layout.model.playing
                    onTapped: layout.detailsRequested()
                }
            }
            Component {
                id: squareArt
                PlayerArtworkStage {
                    objectName: "landscape-track-artwork"
                    size: leftColumn.side
                    artworkUrl: layout.model.artworkUrl
                    trackId: layout.model.trackId
                    title: layout.model.title
                    isPlaying: layout.model.playing
                    formatLabel: layout.model.formatLabel
                    deliveryLabel: layout.model.deliveryLabel
                    onTapped: layout.detailsRequested()
                }
            }
        }
        Item {
            x: leftColumn.width + 14
            width: parent.width - x
            height: parent.height
            PlayerSidePanel {
                anchors.top: parent.top
                anchors.bottom: controls.top
                anchors.bottomMargin: 8
                width: parent.width
                model: layout.model
                form: "landscape"
                onOpenLyricsRequested: layout.openLyricsRequested()
            }
            PlaybackControls {
                id: controls
                anchors.bottom: parent.bottom
                width: parent.width
                height: implicitHeight
                model: layout.model
                compact: true
                showDesktopLyricsToggle: true
                onFavoriteToggled: layout.model.toggleFavorite()
                onOpenLyricsRequested: layout.openLyricsRequested()
                onQueueRequested: layout.queueRequested()
                onDesktopLyricsToggled: layout.model.toggleDesktopLyrics()
                onQualityRequested: layout.qualityRequested()
            }
        }
    }
}
