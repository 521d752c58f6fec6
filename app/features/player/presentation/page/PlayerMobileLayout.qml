import QtQuick
import Moravine

// The portrait player: the top bar, the swipeable stage and the transport
// dock; without a track only the top bar and the empty stage.
Item {
    id: layout
    objectName: "mobile-player-layout"
    property PlayerPageModel model
    property QtObject dismiss
    signal closeRequested()
    signal queueRequested()
    signal collectionsRequested()
    signal castRequested()
    signal detailsRequested()
    signal openLyricsRequested()
    signal qualityRequested()

    readonly property bool hasTrack: model ? model.hasTrack : false

    PlayerTopBar {
        id: topBar
        width: parent.width
        showCast: layout.hasTrack
        onCloseRequested: layout.closeRequested()
        onCastRequested: layout.castRequested()
        onCollectionsRequested: layout.collectionsRequested()
        onQueueRequested: layout.queueRequested()
    }
    EmptyPlayerStage {
        anchors.top: topBar.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        width: parent.width
        visible: !layout.hasTrack
    }
    Loader {
        anchors.top: topBar.bottom
        anchors.topMargin: 8
        anchors.bottom: controls.top
        width: parent.width
        active: layout.hasTrack
        sourceComponent: PlayerMobileStage {
            model: layout.model
            dismiss: layout.dismiss
            onCloseRequested: layout.closeRequested()
            onDetailsRequested: layout.detailsRequested()
            onOpenLyricsRequested: layout.openLyricsRequested()
        }
    }
    PlaybackControls {
        id: controls
        visible: layout.hasTrack
        anchors.bottom: parent.bottom
        width: parent.width
        height: visible ? implicitHeight : 0
        model: layout.model
        compact: true
        useDock: true
        showDesktopLyricsToggle: true
        onFavoriteToggled: layout.model.toggleFavorite()
        onOpenLyricsRequested: layout.openLyricsRequested()
        onQueueRequested: layout.queueRequested()
        onDesktopLyricsToggled: layout.model.toggleDesktopLyrics()
        onQualityRequested: layout.qualityRequested()
    }
}
