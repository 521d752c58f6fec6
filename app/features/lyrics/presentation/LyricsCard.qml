import QtQuick
import QtQuick.Controls
import Moravine

// The lyrics side panel of the player page: a "LYRICS" header with a
// "View lyrics" action above the now-playing lyric list, framed as a card
// when `carded`, bare otherwise. The action is an icon on narrow screens
// (below 480) or when the header is narrower than 240.
//
//   LyricsCard { trackId: Player.trackId; carded: true
//                onOpenLyrics: Router.push("/player/lyrics/" + encodeURIComponent(Player.trackId)) }
Item {
    id: card
    objectName: "lyrics-card"
    property string trackId
    property bool carded: true
    // The in-app lyric colour (ARGB preference) and alignment, as drawn.
    property color lyricsColor: LyricsLayout.lyricColorFor(preferences.lyricsColor, !Theme.dark, Theme.onSurface)
    property int textAlign: preferences.textAlign
    readonly property bool narrow: (Window.window ? Window.window.width : width) < 480
    readonly property alias lyrics: lyricsView
    signal openLyrics()

    LyricsDisplayPreferences { id: preferences }

    // Carded: a glass card while the glass effect is on, else the plain card
    // of the card style; both painted once per size.
    readonly property var cardStyle: LiquidGlass.cardStyle(Theme.dark, false, false)
    Loader {
        anchors.fill: parent
        active: card.carded
        sourceComponent: LiquidGlassScope.enabled ? glassFrame : plainFrame
    }
    Component {
        id: glassFrame
        LiquidGlassCard {
            objectName: "lyrics-card-glass"
            borderRadius: card.cardStyle.cornerRadius
            padding: 0
        }
    }
    Component {
        id: plainFrame
        Item {
            objectName: "lyrics-card-frame"
            BoxDecorationItem {
                anchors.fill: parent
                anchors.margins: -shadowExtent
                decoration: card.cardStyle.decoration(Theme.dark, true)
            }
        }
    }

    Column {
        id: column
        anchors.fill: parent
        anchors.margins: 34
        spacing: 12

        Row {
            id: header
            width: parent.width
            height: Math.max(title.implicitHeight, action.height)
            Text {
                id: title
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - action.width
                text: L10n.current.text("lyrics.cardHeader")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.alpha(Theme.onSurface, 0.52)
                font.pixelSize: 14
                font.weight: Font.ExtraBold
                font.letterSpacing: 1.2
                horizontalAlignment: LyricsLayout.crossAxisFor(card.textAlign)
            }
            Loader {
                id: action
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: card.narrow || header.width < 240 ? iconAction : textAction
            }
        }

        NowPlayingLyrics {
            id: lyricsView
            width: parent.width
            height: parent.height - header.height - 12
            trackId: card.trackId
            textAlign: card.textAlign
            activeColor: card.lyricsColor
            inactiveColor: Theme.alpha(card.lyricsColor, 0.46)
            // The sung line 6 above the in-app lyric size, weight 800; the
            // others at that size; each with its own line height.
            activePixelSize: preferences.fontSize + 6
            activeWeight: Font.ExtraBold
            activeLineHeight: 1.25
            inactivePixelSize: preferences.fontSize
            inactiveLineHeight: 1.45
            fullList: true
        }
    }

    Component {
        id: iconAction
        LyricsIconButton {
            objectName: "lyrics-card-open"
            icon: "openInFull"
            tooltip: L10n.current.text("lyrics.cardView")
            onClicked: card.openLyrics()
        }
    }
    Component {
        id: textAction
        LyricsTextButton {
            objectName: "lyrics-card-open"
            icon: "openInFull"
            text: L10n.current.text("lyrics.cardView")
            onClicked: card.openLyrics()
        }
    }
}
