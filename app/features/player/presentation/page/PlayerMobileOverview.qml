import QtQuick
import Moravine

// The portrait stage's overview page: the cover (a tap opens the details),
// the heading with the favourite button, and the compact lyric preview whose
// tap moves the stage to its lyrics page.
Item {
    id: overview
    objectName: "mobile-player-overview"
    property PlayerPageModel model
    signal detailsRequested()
    signal lyricsPageRequested()

    Item {
        id: artArea
        objectName: "portrait-artwork-hit-area"
        width: parent.width
        anchors.top: parent.top
        anchors.bottom: heading.top
        anchors.bottomMargin: 12
        readonly property real side: Math.max(0, Math.min(0.88 * width, height))
        Loader {
            id: artLoader
            anchors.centerIn: parent
            active: overview.model && overview.model.hasTrack
            sourceComponent: overview.model && overview.model.vinyl ? vinylArt : squareArt
        }
        // With the glass navigation the cover flies here from the mini
        // player disc, and back when the page closes.
        ArtworkHero {
            objectName: "mobile-artwork-hero"
            target: artLoader.item
            active: Navigation.glassNavigation && artLoader.item !== null
            departsOnRequest: true
            url: overview.model ? overview.model.artworkUrl : ""
            trackId: overview.model ? overview.model.trackId : ""
            title: overview.model ? overview.model.title : ""
        }
        TapHandler { onTapped: overview.detailsRequested() }
        Component {
            id: vinylArt
            PlayerVinylStage {
                objectName: "mobile-track-artwork"
                size: artArea.side
                artworkUrl: overview.model.artworkUrl
                trackId: overview.model.trackId
                title: overview.model.title
                isPlaying: overview.model.playing
                tappable: false
            }
        }
        Component {
            id: squareArt
            PlayerArtworkStage {
                objectName: "mobile-track-artwork"
                size: artArea.side
                artworkUrl: overview.model.artworkUrl
                trackId: overview.model.trackId
                title: overview.model.title
                isPlaying: overview.model.playing
                formatLabel: overview.model.formatLabel
                deliveryLabel: overview.model.deliveryLabel
            }
        }
    }
    PlayerTrackHeading {
        id: heading
        anchors.bottom: preview.top
        anchors.bottomMargin: 12
        width: parent.width
        model: overview.model
        onTapped: overview.detailsRequested()
        onFavoriteToggled: overview.model.toggleFavorite()
    }
    PlayerLyricsPreview {
        id: preview
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        width: parent.width
        // The visualizer itself is 96 high, the card's padding comes on top;
        // the compact lyrics fill a frame of 96.
        readonly property bool visualizer: overview.model ? overview.model.secondScreen === "visualizer" : false
        height: visualizer ? 96 + 2 * verticalPadding : 96
        card: overview.model ? overview.model.carded : false
        onTapped: overview.lyricsPageRequested()
        PlayerSidePanelSlot {
            objectName: "mobile-compact-lyrics-slot"
            anchors.fill: parent
            enabled: false
            viewName: preview.visualizer ? "LyricPositionVisualizer" : "NowPlayingLyrics"
            trackId: overview.model ? overview.model.trackId : ""
            lyricColor: overview.model ? overview.model.lyricColor : Theme.onSurface
            compact: true
        }
    }
}
