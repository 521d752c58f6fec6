import QtQuick
import Moravine

// The control block of the player page: time read-out, the information
// chips, the seek slider, the transport and the small actions (mode, sleep
// timer, favourite, download, desktop lyrics, lyrics, queue). In the
// portrait layout (`useDock`) it is the transport dock instead.
//
// Busy (loading or buffering) disables previous, play and next and shows a
// spinner for the length; seeking needs a length and no busy state. Dense
// (compact or a screen under 760 high) makes the transport smaller.
Item {
    id: controls
    objectName: "playback-controls"
    property PlayerPageModel model
    property bool compact: false
    property bool useDock: false
    property bool showDesktopLyricsToggle: false
    property real screenHeight: Window.window ? Window.window.height : 800
    signal favoriteToggled()
    signal openLyricsRequested()
    signal queueRequested()
    signal desktopLyricsToggled()
    signal qualityRequested()

    readonly property bool busy: model ? model.busy : false
    readonly property bool shortScreen: screenHeight < 760
    readonly property bool dense: compact || shortScreen
    readonly property real skipSize: dense ? 42 : 46
    readonly property real playSize: dense ? 64 : 70
    readonly property real playIcon: dense ? 35 : 38
    readonly property real padH: shortScreen ? 12 : compact ? 14 : 22
    readonly property real padTop: shortScreen ? 8 : compact ? 12 : 16
    readonly property real padBottom: shortScreen ? 8 : compact ? 13 : 16
    readonly property bool carded: model ? model.carded : true
    // Two lines (all actions, then the transport) in a narrow compact block
    // that carries the desktop-lyrics toggle.
    readonly property bool compactActions: compact && showDesktopLyricsToggle && width < 448

    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    component ModeToggle: PlayerInlineAction {
        objectName: "player-playback-mode-toggle"
        readonly property string mode: controls.model ? controls.model.playbackMode : "repeatAll"
        icon: mode === "repeatOne" ? "repeatOne" : mode === "shuffle" ? "shuffle" : "repeat"
        active: mode !== "sequential"
        tooltip: controls.model ? controls.model.modeLabel : ""
        onClicked: controls.model.cycleMode()
    }
    component SleepAction: SleepTimerButton {
        iconSize: 20
        color: Theme.alpha(Theme.onSurface, 0.7)
    }
    component FavoriteAction: FavoriteButton {
        objectName: "player-favorite-toggle"
        favorite: controls.model ? controls.model.isFavorite : false
        // Sized like the other small actions (icon 20).
        implicitWidth: 38
        implicitHeight: 38
        heartSize: 20
        outlineColor: Theme.alpha(Theme.onSurface, 0.62)
        tooltip: L10n.current.text(favorite ? "playerPage.removeFavorite" : "playerPage.addFavorite")
        onClicked: controls.favoriteToggled()
    }
    component DownloadAction: Item {
        objectName: "player-current-track-download"
        implicitWidth: 38
        implicitHeight: 38
        // Shown once the offline feature provides its button.
        readonly property bool available: controls.model !== null && controls.model.hasTrack && slot.view !== null
        visible: available
        // The slot takes the action's square, so the button it holds has
        // room to be pressed.
        NamedViewSlot {
            id: slot
            anchors.fill: parent
            viewName: "OfflineDownloadButton"
        }
        Binding {
            when: slot.view !== null
            target: slot.view
            property: "trackId"
            value: controls.model ? controls.model.trackId : ""
        }
        Binding {
            when: slot.view !== null
            target: slot.view
            property: "title"
            value: controls.model ? controls.model.title : ""
        }
        // The button's messages (a failed download, a full disk) reach the
        // page's message bar through the page model.
        Connections {
            target: slot.view
            ignoreUnknownSignals: true
            function onMessageRequested(text) {
                if (controls.model) controls.model.showMessage(text)
            }
        }
    }
    component DesktopLyricsAction: PlayerInlineAction {
        objectName: "mobile-desktop-lyrics-toggle"
        icon: "subtitles"
        active: controls.model ? controls.model.desktopLyricsEnabled : false
        tooltip: L10n.current.text("playerPage.desktopLyrics")
        onClicked: controls.desktopLyricsToggled()
    }
    component LyricsAction: PlayerInlineAction {
        objectName: "player-view-lyrics"
        icon: "lyrics"
        tooltip: L10n.current.text("playerPage.viewLyrics")
        onClicked: controls.openLyricsRequested()
    }
    component QueueAction: PlayerInlineAction {
        objectName: "player-queue-action"
        icon: "queue"
        tooltip: L10n.current.text("playerPage.queue")
        onClicked: controls.queueRequested()
    }
    component PreviousButton: MediaTransportButton {
        objectName: "player-previous"
        size: controls.skipSize
        flat: true
        icon: "skipPrevious"
        tooltip: L10n.current.text("playerPage.previous")
        actionEnabled: controls.model ? controls.model.canSkipPrevious && !controls.busy : false
        onPressed: controls.model.previous()
    }
    component PlayButton: MediaTransportButton {
        objectName: "player-play-pause"
        readonly property bool playing: controls.model ? controls.model.playing : false
        size: controls.playSize
        iconSize: controls.playIcon
        flat: true
        primary: true
        icon: playing ? "pause" : "play"
        tooltip: L10n.current.text(playing ? "playerPage.pause" : "playerPage.play")
        actionEnabled: controls.model ? !controls.busy : false
        onPressed: controls.model.togglePlay()
    }
    component NextButton: MediaTransportButton {
        objectName: "player-next"
        size: controls.skipSize
        flat: true
        icon: "skipNext"
        tooltip: L10n.current.text("playerPage.next")
        actionEnabled: controls.model ? controls.model.canSkipNext && !controls.busy : false
        onPressed: controls.model.next()
    }

    Loader {
        id: loader
        width: controls.width
        sourceComponent: controls.useDock ? dockForm : blockForm
    }

    Component {
        id: dockForm
        PlayerTransportDock {
            model: controls.model
            compact: controls.dense
            seekSlider: PlayerSeekSlider { model: controls.model }
            auxiliaryActions: [sleep, favorite, download, desktopLyrics, lyrics].filter(
                                  a => (a !== download || download.available)
                                       && (a !== desktopLyrics || controls.showDesktopLyricsToggle))
            previousButton: PreviousButton {}
            playPauseButton: PlayButton {}
            nextButton: NextButton {}
            modeAction: ModeToggle {}
            queueAction: QueueAction {}
            onQualityTapped: controls.qualityRequested()
            property Item sleep: SleepAction {}
            property Item favorite: FavoriteAction {}
            property Item download: DownloadAction {}
            property Item desktopLyrics: DesktopLyricsAction {}
            property Item lyrics: LyricsAction {}
        }
    }

    Component {
        id: blockForm
        Item {
            id: block
            objectName: controls.carded ? "playback-controls-glass" : "playback-controls-borderless"
            implicitHeight: column.implicitHeight + controls.padTop + controls.padBottom
            // Both card forms take the card style's corners (24 when dense).
            readonly property var cardStyle: LiquidGlass.cardStyle(Theme.dark, controls.dense, false)
            Loader {
                anchors.fill: parent
                active: controls.carded && LiquidGlassScope.enabled
                // Empty loaders are walked in every frame too.
                visible: active
                sourceComponent: LiquidGlassCard {
                    objectName: "playback-controls-glass-card"
                    dense: controls.dense
                    borderRadius: block.cardStyle.cornerRadius
                    padding: 0
                }
            }
            // Without glass: the backdrop blurred (sigma 20) inside the card
            // style's corners, under the card decoration.
            Loader {
                anchors.fill: parent
                active: controls.carded && !LiquidGlassScope.enabled
                visible: active
                sourceComponent: Item {
                    id: blurCard
                    objectName: "playback-controls-blur"
                    readonly property var style: block.cardStyle
                    // The blur and the frame with its shadow stand still while
                    // the slider and the times on them move: with OpenGL one
                    // texture, drawn again only when what lies beneath
                    // changes. The software renderer would draw the texture
                    // afresh in every frame and repaint the whole page with
                    // it; there the frame stands alone (its blur of the pixels
                    // beneath would repaint the whole card with every second
                    // of the times), and a frame repaints only what changed.
                    layer.enabled: !softwareRenderer
                    layer.sourceRect: Qt.rect(-frame.shadowExtent, -frame.shadowExtent,
                                              width + 2 * frame.shadowExtent, height + 2 * frame.shadowExtent)
                    readonly property bool softwareRenderer: GraphicsInfo.api === GraphicsInfo.Software
                    // (Out of the card where it does not show: a hidden
                    // item is walked in every frame too.)
                    PlayerBlurLayer {
                        visible: !blurCard.softwareRenderer
                        parent: blurCard.softwareRenderer ? null : blurCard
                        z: -1
                        anchors.fill: parent
                        blurSigma: 20
                        borderRadius: blurCard.style.cornerRadius
                    }
                    BoxDecorationItem {
                        id: frame
                        anchors.fill: parent
                        anchors.margins: -shadowExtent
                        decoration: parent.style.decoration(Theme.dark, true)
                    }
                }
            }
            Column {
                id: column
                x: controls.padH
                y: controls.padTop
                width: parent.width - 2 * controls.padH
                PlayerErrorLine {
                    width: parent.width
                    model: controls.model
                }
                Item {
                    id: timesRow
                    width: parent.width
                    height: 18
                    Text {
                        textFormat: Text.PlainText
                        objectName: "player-position"
                        anchors.left: parent.left
                        text: controls.model ? controls.model.positionText : "0:00"
                        color: Theme.alpha(Theme.onSurface, 0.5)
                        font.pixelSize: 12
                    }
                    SmallSpinner {
                        x: parent ? parent.width - width : 0
                        visible: controls.busy
                        // In the scene only while it turns.
                        parent: controls.busy ? timesRow : null
                        size: 16
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "player-duration"
                        anchors.right: parent.right
                        visible: !controls.busy
                        text: controls.model ? controls.model.durationText : "--:--"
                        color: Theme.alpha(Theme.onSurface, 0.5)
                        font.pixelSize: 12
                    }
                }
                Item { width: 1; height: controls.dense ? 4 : 7; visible: chips.visible }
                PlaybackInfoChips {
                    id: chips
                    withSpeaker: true
                    visible: controls.model ? controls.model.showInfoChips : false
                    width: parent.width
                    compact: controls.compact
                    onTapped: controls.qualityRequested()
                }
                Item { width: 1; height: controls.dense ? 2 : 5; visible: chips.visible }
                PlayerSeekSlider {
                    width: parent.width
                    model: controls.model
                }
                Loader {
                    width: parent.width
                    sourceComponent: controls.compactActions ? twoLines : oneWrap
                }
            }
        }
    }

    Component {
        id: twoLines
        Column {
            objectName: "mobile-player-actions"
            spacing: 6
            CentredWrap {
                width: parent.width
                runSpacing: 2
                ModeToggle {}
                SleepAction {}
                FavoriteAction {}
                DownloadAction {}
                DesktopLyricsAction { visible: controls.showDesktopLyricsToggle }
                LyricsAction {}
                QueueAction {}
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Math.max(8, (parent.width - 2 * controls.skipSize - controls.playSize) / 4)
                PreviousButton { anchors.verticalCenter: parent.verticalCenter }
                PlayButton {}
                NextButton { anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }

    Component {
        id: oneWrap
        Item {
            objectName: controls.compact ? "mobile-player-actions" : "player-actions"
            implicitHeight: Math.max(controls.playSize, 40)
            Row {
                id: wrapRow
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                readonly property int count: visibleChildren.length
                spacing: Math.max(0, (width - childrenWidth()) / Math.max(1, count - 1))
                function childrenWidth() {
                    let w = 0
                    for (let i = 0; i < visibleChildren.length; ++i) w += visibleChildren[i].width
                    return w
                }
                ModeToggle { anchors.verticalCenter: parent.verticalCenter }
                SleepAction { anchors.verticalCenter: parent.verticalCenter }
                PreviousButton { anchors.verticalCenter: parent.verticalCenter }
                PlayButton { anchors.verticalCenter: parent.verticalCenter }
                NextButton { anchors.verticalCenter: parent.verticalCenter }
                FavoriteAction { anchors.verticalCenter: parent.verticalCenter }
                DownloadAction { anchors.verticalCenter: parent.verticalCenter }
                DesktopLyricsAction { anchors.verticalCenter: parent.verticalCenter; visible: controls.showDesktopLyricsToggle }
                LyricsAction { anchors.verticalCenter: parent.verticalCenter }
                QueueAction { anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }
}
