import QtQuick
import Moravine

// The wide player (960 units and more): a header with the title, the side
// panel switcher, cast, desktop lyrics and the queue toggle; the stage (cover
// and identity on the left, the chosen side panel on the right) above the
// control block; the queue column (328 wide) at the right while shown.
Item {
    id: layout
    objectName: "desktop-player-layout"
    property PlayerPageModel model
    property bool showQueue: true
    property bool railHidden: false
    signal toggleQueue()
    signal openLyricsRequested()
    signal castRequested()
    signal qualityRequested()

    readonly property bool hasTrack: model ? model.hasTrack : false

    ImmersiveBackdrop {
        anchors.fill: parent
        artworkUrl: layout.model ? layout.model.artworkUrl : ""
        artworkKey: layout.model ? layout.model.trackId : ""

        Item {
            anchors.fill: parent
            anchors.margins: 18

            Item {
                id: main
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: queueColumn.left
                anchors.rightMargin: queueColumn.width > 0 ? 18 : 0

                // Header.
                Item {
                    id: header
                    width: parent.width
                    height: 44
                    Text {
                        textFormat: Text.PlainText
                        objectName: "desktop-player-title"
                        anchors.left: parent.left
                        anchors.leftMargin: layout.railHidden ? 52 : 0
                        anchors.right: headerActions.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: layout.hasTrack ? layout.model.title : L10n.current.text("playerPage.title")
                        color: Theme.onSurface
                        font.pixelSize: 22
                        font.weight: Font.ExtraBold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    // The switcher, 10, the cast action and 8 (with a track),
                    // desktop lyrics, 8, the queue toggle.
                    Row {
                        id: headerActions
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 0
                        PlayerSidePanelSwitcher {
                            objectName: "desktop-side-panel-segments"
                            anchors.verticalCenter: parent.verticalCenter
                            sidePanel: layout.model ? layout.model.sidePanel : "lyrics"
                            onSelected: panel => layout.model.setSidePanel(panel)
                        }
                        Item { width: 10; height: 1 }
                        PlayerRoundAction {
                            objectName: "desktop-push-xiaoai"
                            visible: layout.hasTrack
                            icon: "speaker"
                            tooltip: L10n.current.text("playerPage.cast")
                            onPressed: layout.castRequested()
                        }
                        Item { width: 8; height: 1; visible: layout.hasTrack }
                        PlayerRoundAction {
                            objectName: "desktop-topbar-lyrics-toggle"
                            icon: "subtitles"
                            active: layout.model ? layout.model.desktopLyricsEnabled : false
                            tooltip: L10n.current.text("playerPage.desktopLyrics")
                            onPressed: layout.model.toggleDesktopLyrics()
                        }
                        Item { width: 8; height: 1 }
                        PlayerRoundAction {
                            objectName: "desktop-queue-toggle"
                            icon: layout.showQueue ? "queueMusic" : "queue"
                            active: layout.showQueue
                            tooltip: L10n.current.text(layout.showQueue ? "playerPage.hideQueue" : "playerPage.showQueue")
                            onPressed: layout.toggleQueue()
                        }
                    }
                }

                // In the layout only while it shows (a hidden item keeps its
                // nodes in the scene graph, walked in every frame).
                EmptyPlayerStage {
                    y: header.height + 18
                    width: main.width
                    height: main.height - y
                    visible: !layout.hasTrack
                    parent: layout.hasTrack ? null : main
                }

                // Stage: cover and identity | side panel.
                Item {
                    id: stage
                    objectName: "desktop-stage"
                    visible: layout.hasTrack
                    anchors.top: header.bottom
                    anchors.topMargin: 18
                    anchors.bottom: controls.top
                    anchors.bottomMargin: 18
                    width: parent.width
                    readonly property real leftWidth: (width - 32) * 10 / 22

                    Item {
                        id: leftColumn
                        width: stage.leftWidth
                        height: parent.height
                        Item {
                            id: artArea
                            width: parent.width
                            anchors.top: parent.top
                            anchors.bottom: identity.top
                            anchors.bottomMargin: 20
                            readonly property real side: layout.model ? layout.model.desktopArtworkSide(width, height) : 240
                            Loader {
                                anchors.centerIn: parent
                                active: layout.hasTrack
                                sourceComponent: layout.model && layout.model.vinyl ? vinylArt : squareArt
                            }
                            Component {
                                id: vinylArt
                                PlayerVinylStage {
                                    objectName: "desktop-track-artwork"
                                    size: artArea.side
                                    artworkUrl: layout.model.artworkUrl
                                    trackId: layout.model.trackId
                                    title: layout.model.title
                                    isPlaying: layout.model.playing
                                    tappable: false
                                }
                            }
                            Component {
                                id: squareArt
                                PlayerTrackArtwork {
                                    objectName: "desktop-track-artwork"
                                    width: artArea.side
                                    height: artArea.side
                                    url: layout.model.artworkUrl
                                    trackId: layout.model.trackId
                                    title: layout.model.title
                                    cornerRadius: 38
                                    withShadow: true
                                    prominent: true
                                    isPlaying: layout.model.playing
                                    pixelSize: 1024
                                }
                            }
                        }
                        PlayerTrackIdentity {
                            id: identity
                            anchors.bottom: parent.bottom
                            width: parent.width
                            model: layout.model
                            onFavoriteToggled: layout.model.toggleFavorite()
                        }
                    }
                    PlayerSidePanel {
                        x: leftColumn.width + 32
                        width: parent.width - x
                        height: parent.height
                        model: layout.model
                        form: "desktop"
                        onOpenLyricsRequested: layout.openLyricsRequested()
                    }
                }

                PlaybackControls {
                    id: controls
                    visible: layout.hasTrack
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: implicitHeight
                    model: layout.model
                    compact: false
                    onFavoriteToggled: layout.model.toggleFavorite()
                    onOpenLyricsRequested: layout.openLyricsRequested()
                    onQueueRequested: layout.toggleQueue()
                    onQualityRequested: layout.qualityRequested()
                }
            }

            Item {
                id: queueColumn
                objectName: "desktop-queue-column"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: layout.showQueue ? 328 : 0
                clip: true
                Behavior on width { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
                // The panel lives while the column is open or closing, so each
                // opening starts fresh and jumps to the current row again.
                Loader {
                    width: 328
                    height: parent.height
                    active: layout.showQueue || queueColumn.width > 0
                    visible: queueColumn.width > 0
                    sourceComponent: QueuePanel {
                        compact: false
                        cached: true
                        frosted: !(layout.model && layout.model.carded)
                        onCloseRequested: layout.toggleQueue()
                    }
                }
            }
        }
    }
}
