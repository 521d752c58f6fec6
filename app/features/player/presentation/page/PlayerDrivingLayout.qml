import QtQuick
import Moravine

// The driving player, shown at any size while driving mode is on: large
// transport, a large title, the current lyric lines in large type and a few
// big actions; no time row nor seek slider, the lyrics take that height. Wide (560 and more) puts the cover, the texts and the
// controls side by side; narrow stacks them.
Item {
    id: layout
    objectName: model && model.carded ? "driving-player-card" : "driving-player-hud"
    property PlayerPageModel model
    signal closeRequested()
    signal queueRequested()
    signal detailsRequested()
    signal openLyricsRequested()

    readonly property bool hasTrack: model ? model.hasTrack : false
    readonly property bool busy: model ? model.busy : false
    readonly property bool carded: model ? model.carded : false

    // The card (carded styles) or the bare insets. The card is glass while
    // the glass effect is on, else a faint rounded box with a thin rim.
    Item {
        id: card
        anchors.fill: parent
        anchors.leftMargin: layout.carded ? 12 : 16
        anchors.rightMargin: layout.carded ? 12 : 16
        anchors.topMargin: 8
        anchors.bottomMargin: 12
        Loader {
            anchors.fill: parent
            active: layout.carded
            sourceComponent: LiquidGlassScope.enabled ? glassCard : plainCard
        }
        Component {
            id: glassCard
            LiquidGlassCard {
                objectName: "driving-player-glass"
                borderRadius: 28
                padding: 0
            }
        }
        Component {
            id: plainCard
            Rectangle {
                objectName: "driving-player-plain-card"
                radius: 28
                color: Theme.dark ? Qt.rgba(1, 1, 1, 0.07) : Qt.rgba(1, 1, 1, 0.62)
                border.width: 0.8
                border.color: Theme.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.08)
            }
        }
    }
    Item {
        id: content
        objectName: "driving-content"
        anchors.fill: card
        anchors.leftMargin: layout.carded ? 18 : 0
        anchors.rightMargin: layout.carded ? 18 : 0
        anchors.topMargin: layout.carded ? 8 : 0
        anchors.bottomMargin: layout.carded ? 14 : 0
        readonly property bool wide: width >= 560

        Item {
            id: topRow
            width: parent.width
            height: 44
            PlayerRoundAction {
                objectName: "player-close"
                anchors.left: parent.left
                icon: "chevronDown"
                tooltip: L10n.current.text("playerPage.close")
                onPressed: layout.closeRequested()
            }
            PlayerRoundAction {
                objectName: "player-queue"
                anchors.right: parent.right
                icon: "queue"
                tooltip: L10n.current.text("playerPage.queue")
                onPressed: layout.queueRequested()
            }
        }
        EmptyPlayerStage {
            anchors.top: topRow.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            visible: !layout.hasTrack
        }
        Loader {
            anchors.top: topRow.bottom
            anchors.topMargin: 4
            anchors.bottom: parent.bottom
            width: parent.width
            active: layout.hasTrack
            sourceComponent: content.wide ? wideForm : narrowForm
        }
    }

    component Artwork: Item {
        id: art
        objectName: "driving-track-artwork"
        property real side: 0
        width: side
        height: side
        Loader {
            anchors.fill: parent
            sourceComponent: layout.model.vinyl ? vinylArt : squareArt
        }
        Component {
            id: vinylArt
            PlayerVinylStage {
                objectName: "driving-track-artwork-inner"
                size: art.side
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
                url: layout.model.artworkUrl
                trackId: layout.model.trackId
                title: layout.model.title
                cornerRadius: 24
                withShadow: true
                pixelSize: 1024
            }
        }
        TapHandler { onTapped: layout.detailsRequested() }
    }
    component TitleBlock: Column {
        spacing: 4
        Text {
            textFormat: Text.PlainText
            objectName: "driving-track-title"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: layout.model.title
            color: Theme.onSurface
            font.pixelSize: 30
            font.weight: Font.Black
            lineHeight: 1.1
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: layout.model.artist
            color: Theme.alpha(Theme.onSurface, 0.6)
            font.pixelSize: 17
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    component LyricArea: PlayerSidePanelSlot {
        id: lyricArea
        objectName: "driving-lyrics"
        // The active line: H / 1.5 clamped to 18..46, weight 900; the others
        // 0.62 of it, weight 700, at 0.4 opacity; line height 1.25. Each
        // line keeps to one row (a long sung line slides as it is sung).
        readonly property real activeSize: Math.max(18, Math.min(46, height / 1.5))
        enabled: false
        viewName: "NowPlayingLyrics"
        trackId: layout.model.trackId
        lyricColor: layout.model.lyricColor
        compact: true
        viewSettings: ({
            activePixelSize: lyricArea.activeSize,
            inactivePixelSize: lyricArea.activeSize * 0.62,
            activeWeight: Font.Black,
            inactiveWeight: Font.Bold,
            activeLineHeight: 1.25,
            inactiveLineHeight: 1.25,
            inactiveColor: Theme.alpha(lyricArea.shownLyricColor, 0.4)
        })
    }
    // A row whose items stand spread evenly: equal space before, between and
    // after them. Where the items are wider than the row, the row is drawn
    // smaller as a whole so that it still fits.
    component EvenRow: Item {
        id: even
        default property alias items: row.data
        readonly property real itemsWidth: {
            let sum = 0
            for (let i = 0; i < row.children.length; ++i)
                if (row.children[i].visible) sum += row.children[i].width
            return sum
        }
        readonly property int itemCount: {
            let n = 0
            for (let i = 0; i < row.children.length; ++i)
                if (row.children[i].visible) ++n
            return n
        }
        readonly property real fit: itemsWidth > width && itemsWidth > 0 ? width / itemsWidth : 1
        readonly property real gap: Math.max(0, (width - itemsWidth) / (itemCount + 1))
        implicitHeight: row.height * fit
        Row {
            id: row
            x: 0
            y: 0
            spacing: even.gap
            leftPadding: even.gap
            transformOrigin: Item.TopLeft
            scale: even.fit
        }
    }
    component TransportRow: EvenRow {
        objectName: "driving-transport-actions"
        MediaTransportButton {
            objectName: "driving-previous"
            anchors.verticalCenter: parent.verticalCenter
            size: 72
            iconSize: 34
            icon: "skipPrevious"
            tooltip: L10n.current.text("playerPage.previous")
            actionEnabled: layout.model.canSkipPrevious && !layout.busy
            onPressed: layout.model.previous()
        }
        MediaTransportButton {
            objectName: "driving-play-pause"
            anchors.verticalCenter: parent.verticalCenter
            size: 96
            iconSize: 48
            primary: true
            icon: layout.model.playing ? "pause" : "play"
            tooltip: L10n.current.text(layout.model.playing ? "playerPage.pause" : "playerPage.play")
            actionEnabled: !layout.busy
            onPressed: layout.model.togglePlay()
        }
        MediaTransportButton {
            objectName: "driving-next"
            anchors.verticalCenter: parent.verticalCenter
            size: 72
            iconSize: 34
            icon: "skipNext"
            tooltip: L10n.current.text("playerPage.next")
            actionEnabled: layout.model.canSkipNext && !layout.busy
            onPressed: layout.model.next()
        }
    }
    component ActionRow: EvenRow {
        objectName: "driving-small-actions"
        FavoriteButton {
            objectName: "driving-favorite-toggle"
            anchors.verticalCenter: parent.verticalCenter
            favorite: layout.model.isFavorite
            // Sized like the other small actions (icon 20).
            implicitWidth: 38
            implicitHeight: 38
            heartSize: 20
            outlineColor: Theme.alpha(Theme.onSurface, 0.62)
            tooltip: L10n.current.text(favorite ? "playerPage.removeFavorite" : "playerPage.addFavorite")
            onClicked: layout.model.toggleFavorite()
        }
        PlayerInlineAction {
            objectName: "driving-mode-toggle"
            anchors.verticalCenter: parent.verticalCenter
            readonly property string mode: layout.model.playbackMode
            icon: mode === "repeatOne" ? "repeatOne" : mode === "shuffle" ? "shuffle" : "repeat"
            active: mode !== "sequential"
            tooltip: layout.model.modeLabel
            onClicked: layout.model.cycleMode()
        }
        PlayerInlineAction {
            objectName: "driving-view-lyrics"
            anchors.verticalCenter: parent.verticalCenter
            icon: "lyrics"
            tooltip: L10n.current.text("playerPage.viewLyrics")
            onClicked: layout.openLyricsRequested()
        }
        SleepTimerButton {
            anchors.verticalCenter: parent.verticalCenter
            iconSize: 20
            color: Theme.alpha(Theme.onSurface, 0.7)
        }
    }

    Component {
        id: wideForm
        Item {
            id: wide
            objectName: "driving-wide-arrangement"
            // W and H are the content's: the cover only above 220 high.
            readonly property real artSide: content.height > 220 ? Math.min(0.48 * content.height, 0.18 * content.width) : 0
            Artwork {
                id: wideArt
                visible: wide.artSide > 0
                side: wide.artSide
                anchors.verticalCenter: parent.verticalCenter
            }
            readonly property real rest: width - (wideArt.visible ? wideArt.width + 14 : 0) - 20
            Column {
                id: texts
                x: wideArt.visible ? wideArt.width + 14 : 0
                width: wide.rest * 0.6
                height: parent.height
                spacing: 16
                TitleBlock { id: titleBlock; width: parent.width }
                LyricArea { width: parent.width; height: Math.max(0, texts.height - titleBlock.height - 16) }
            }
            Column {
                x: texts.x + texts.width + 20
                width: wide.rest * 0.4
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                TransportRow { id: wideTransport; width: parent.width }
                ActionRow { id: wideActions; width: parent.width }
            }
        }
    }
    Component {
        id: narrowForm
        Column {
            id: narrow
            objectName: "driving-narrow-arrangement"
            readonly property real artSide: Math.min(0.62 * content.width, Math.max(0, content.height - 330))
            Artwork {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: narrow.artSide > 60
                side: visible ? narrow.artSide : 0
            }
            Item { width: 1; height: 12 }
            TitleBlock { id: narrowTitle; width: parent.width }
            Item { width: 1; height: 12 }
            LyricArea {
                width: parent.width
                height: Math.max(0, narrow.height - (narrow.artSide > 60 ? narrow.artSide : 0) - 24 - narrowTitle.height - 8 - narrowTransport.height - 4 - narrowActions.height)
            }
            Item { width: 1; height: 8 }
            TransportRow { id: narrowTransport; width: parent.width }
            Item { width: 1; height: 4 }
            ActionRow { id: narrowActions; width: parent.width }
        }
    }
}
