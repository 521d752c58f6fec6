import QtQuick
import Moravine

// The side panel chosen by the preference (lyrics, visualizer, spectrum or
// info) in the desktop and landscape layouts. Each panel is a slot for its
// own view; see PlayerSidePanelSlot.
Item {
    id: side
    property PlayerPageModel model
    // "desktop" or "landscape".
    property string form: "desktop"
    signal openLyricsRequested()

    readonly property string panel: model ? model.sidePanel : "lyrics"
    readonly property bool desktop: form === "desktop"

    // Landscape lyrics sit in the compact preview (a card when carded; a tap
    // opens the full lyrics); the landscape visualizer is padded 12 across
    // and 8 down.
    readonly property bool preview: !desktop && panel === "lyrics"
    PlayerLyricsPreview {
        id: lyricsPreview
        objectName: "landscape-lyrics-preview"
        anchors.fill: parent
        visible: side.preview
        // Out of the panel unless it shows (a hidden item is walked in every
        // frame too); so is the visualizer's box.
        parent: side.preview ? side : null
        card: side.model ? side.model.carded : false
        onTapped: side.openLyricsRequested()
    }

    // The desktop visualizer sits in a box padded 18 across and 12 down,
    // with the card look for carded styles.
    readonly property bool desktopVisualizer: desktop && panel === "visualizer"
    Rectangle {
        objectName: "desktop-visualizer-box"
        anchors.fill: parent
        visible: side.desktopVisualizer && side.model && side.model.carded
        parent: side.desktopVisualizer && side.model && side.model.carded ? side : null
        z: -1
        radius: 22
        color: Theme.alpha(Theme.surfaceContainerHighest, 0.5)
        border.width: 1
        border.color: Theme.alpha(Theme.outlineVariant, 0.35)
    }

    PlayerSidePanelSlot {
        parent: side.preview ? lyricsPreview.contentItem : side
        anchors.fill: parent
        anchors.leftMargin: side.desktopVisualizer ? 18 : !side.desktop && side.panel === "visualizer" ? 12 : 0
        anchors.rightMargin: side.desktopVisualizer ? 18 : !side.desktop && side.panel === "visualizer" ? 12 : 0
        anchors.topMargin: side.desktopVisualizer ? 12 : !side.desktop && side.panel === "visualizer" ? 8 : 0
        anchors.bottomMargin: side.desktopVisualizer ? 12 : !side.desktop && side.panel === "visualizer" ? 8 : 0
        objectName: side.panel === "lyrics" ? (side.desktop ? "desktop-lyrics-card" : "landscape-lyrics-card")
                  : side.panel === "visualizer" ? (side.desktop ? "desktop-visualizer-card" : "landscape-visualizer-card")
                  : side.panel === "spectrum" ? (side.desktop ? "desktop-spectrum-panel" : "landscape-spectrum-panel")
                  : (side.desktop ? "desktop-info-panel" : "landscape-info-panel")
        viewName: side.panel === "lyrics" ? (side.desktop ? "LyricsCard" : "NowPlayingLyrics")
                : side.panel === "visualizer" ? "LyricPositionVisualizer"
                : side.panel === "spectrum" ? "PlayerSpectrumPanel" : "PlayerInfoPanel"
        trackId: side.model ? side.model.trackId : ""
        carded: side.model ? side.model.carded : false
        compact: !side.desktop
        lyricColor: side.model && !(side.desktop && side.panel === "visualizer") ? side.model.lyricColor : Theme.primary
        onOpenLyricsRequested: side.openLyricsRequested()
    }
}
