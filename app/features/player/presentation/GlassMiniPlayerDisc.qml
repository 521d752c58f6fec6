import QtQuick
import QtQuick.Controls
import Moravine

// The round mini player beside the glass navigation capsule of narrow
// windows: the cover in a circle inside a progress ring, with a small play
// or pause button; in landscape (music only) a capsule that also shows the
// current lyric line. A tap on the button toggles playback, anywhere else
// opens the player. In audiobook mode it shows the audiobook player's
// chapter and opens the audiobook player. Absent while nothing is loaded.
//
// Glass on: a glass round (or capsule). Off: a translucent surface over a
// blur of what lies beneath, with a soft shadow; both are painted once and
// kept while nothing beneath them changes.
Item {
    id: disc
    objectName: "glass-mini-player"

    readonly property bool audiobook: Navigation.playerMode === "audiobook"
    // The audiobook player's view, made only in audiobook mode.
    readonly property var book: bookLoader.item ? bookLoader.item.model : null
    readonly property bool active: audiobook ? (book !== null && book.hasChapter) : Player.hasTrack
    readonly property var window: Window.window
    readonly property bool landscape: !audiobook && window ? window.width > window.height : false
    readonly property bool glass: LiquidGlassScope.enabled
    readonly property bool dark: Theme.dark

    // What the disc shows, from the music or the audiobook player.
    readonly property string title: audiobook ? (book ? book.chapterTitle : "") : Player.title
    readonly property real progress: Math.max(0, Math.min(1, audiobook ? (book ? book.progress : 0) : Player.progress))
    readonly property bool playing: audiobook ? (book ? book.isPlaying : false) : Player.playing
    readonly property bool busy: audiobook ? (book ? book.isLoading : false) : Player.busy

    function toggle() { if (audiobook) { if (book) book.togglePlayback() } else Player.togglePlay() }
    function open() {
        if (audiobook) {
            if (book) book.openPlayer()
        } else {
            hero.depart()
            Router.push("/player")
        }
    }

    implicitWidth: active ? frame.width + 10 : 0
    implicitHeight: active ? 56 : 0
    visible: active

    MiniLyricLineModel {
        id: lyric
        trackId: disc.active && disc.landscape ? Player.trackId : ""
    }
    Loader {
        id: bookLoader
        active: disc.audiobook
        sourceComponent: Item {
            readonly property alias model: bookModel
            AudiobookBarModel {
                id: bookModel
                view: disc
            }
        }
    }

    Item {
        id: frame
        objectName: disc.landscape ? "glass-mini-player-capsule" : "glass-mini-player-disc"
        width: disc.landscape ? row.width + 16 + 6 : 56
        height: 56

        // A soft shadow 6 units down.
        PlayerShadowBox {
            anchors.fill: parent
            radius: 28
            shadowColor: Qt.rgba(0, 0, 0, disc.dark ? 0.35 : 0.12)
            shadowOffsetY: 6
            shadowBlur: 20
        }
        Loader {
            anchors.fill: parent
            sourceComponent: disc.glass ? (disc.landscape ? glassCapsule : glassRound) : plainSurface
        }
        Component {
            id: glassRound
            LiquidGlassRound {
                objectName: "glass-mini-player-glass"
                diameter: 56
            }
        }
        Component {
            id: glassCapsule
            LiquidGlassCapsule {
                objectName: "glass-mini-player-glass"
                padding: 0
            }
        }
        Component {
            id: plainSurface
            Item {
                objectName: "glass-mini-player-blur"
                // What lies beneath, blurred (sigma 18), under the surface.
                PlayerBlurLayer {
                    anchors.fill: parent
                    blurSigma: 18
                    borderRadius: 28
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 28
                    color: Theme.alpha(Theme.surface, disc.dark ? 0.62 : 0.72)
                    border.width: 1
                    border.color: Theme.alpha(Theme.outlineVariant, 0.4)
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: disc.open()
        }

        Row {
            id: row
            x: disc.landscape ? 16 : 0
            height: parent.height
            spacing: 10
            // The current lyric line. A new line cross-fades in over the
            // one before (320 ms, ease-out cubic); both stay centred while
            // the box is as wide as the wider of them.
            Item {
                id: lyricLine
                objectName: "glass-mini-player-lyric"
                visible: disc.landscape
                anchors.verticalCenter: parent.verticalCenter
                readonly property string text: lyric.line
                property bool firstFront: true
                readonly property Text front: firstFront ? lineOne : lineTwo
                readonly property Text back: firstFront ? lineTwo : lineOne
                width: Math.max(front.width, back.opacity > 0 ? back.width : 0)
                height: Math.max(lineOne.implicitHeight, lineTwo.implicitHeight)

                Component.onCompleted: lineOne.text = text
                onTextChanged: {
                    crossFade.stop()
                    firstFront = !firstFront
                    front.text = text
                    front.opacity = 0
                    crossFade.restart()
                }

                ParallelAnimation {
                    id: crossFade
                    NumberAnimation {
                        target: lyricLine.front; property: "opacity"; to: 1
                        duration: 320; easing.type: Easing.OutCubic
                    }
                    NumberAnimation {
                        target: lyricLine.back; property: "opacity"; to: 0
                        duration: 320; easing.type: Easing.OutCubic
                    }
                }

                Text {
                    id: lineOne
                    objectName: "glass-mini-player-lyric-text"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.verticalCenter: parent.verticalCenter
                    opacity: 1
                    visible: opacity > 0
                    width: Math.min(implicitWidth, 260)
                    textFormat: Text.PlainText
                    // 12.5 pixels (at 96 dots per inch).
                    font.pointSize: 9.375
                    font.weight: Font.Bold
                    color: Theme.alpha(Theme.onSurface, 0.82)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    id: lineTwo
                    objectName: "glass-mini-player-lyric-text"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.verticalCenter: parent.verticalCenter
                    opacity: 0
                    visible: opacity > 0
                    width: Math.min(implicitWidth, 260)
                    textFormat: Text.PlainText
                    // 12.5 pixels (at 96 dots per inch).
                    font.pointSize: 9.375
                    font.weight: Font.Bold
                    color: Theme.alpha(Theme.onSurface, 0.82)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            Item {
                width: 56
                height: 56
                anchors.verticalCenter: parent.verticalCenter

                MiniPlayerRing {
                    anchors.fill: parent
                    progress: disc.progress
                }
                // The round disc's cover flies to the player page's and back.
                ArtworkHero {
                    id: hero
                    target: discArtwork
                    active: !disc.landscape && !disc.audiobook
                    url: Player.artworkUrl
                    trackId: Player.trackId
                    title: Player.title
                }
                // The player page's cover (the made-up one too), in a circle.
                PlayerTrackArtwork {
                    id: discArtwork
                    objectName: "glass-mini-player-artwork"
                    visible: !disc.audiobook
                    anchors.centerIn: parent
                    width: 44
                    height: 44
                    cornerRadius: 22
                    url: disc.audiobook ? "" : Player.artworkUrl
                    trackId: Player.trackId
                    pixelSize: 128
                    title: Player.title
                }
                AudiobookScreenCover {
                    objectName: "glass-mini-player-book-cover"
                    visible: disc.audiobook
                    anchors.centerIn: parent
                    width: 44
                    height: 44
                    radius: 22
                    url: disc.book ? disc.book.coverUrl : ""
                    cacheKey: disc.book ? disc.book.coverKey : ""
                    title: ""
                    decodeSize: 128
                }
                Rectangle {
                    objectName: "glass-mini-player-toggle-btn"
                    anchors.centerIn: parent
                    width: 26
                    height: 26
                    radius: 13
                    color: Qt.rgba(0, 0, 0, 0.52)
                    border.width: 0.8
                    border.color: Qt.rgba(1, 1, 1, 0.25)
                    SmallSpinner {
                        objectName: "glass-mini-player-spinner"
                        anchors.centerIn: parent
                        visible: disc.busy
                        size: 12
                        stroke: 1.8
                        color: "white"
                    }
                    PlayerIcon {
                        anchors.centerIn: parent
                        visible: !disc.busy
                        name: disc.playing ? "pause" : "play"
                        size: 16
                        color: "white"
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: disc.toggle()
                    }
                }
            }
        }
    }

    ToolTip.visible: hover.hovered
    ToolTip.delay: 500
    ToolTip.text: disc.title
    HoverHandler { id: hover }
    Accessible.role: Accessible.Button
    Accessible.name: disc.title + ", " + L10n.current.text(disc.playing ? "playerBar.pause" : "playerBar.play")
}
