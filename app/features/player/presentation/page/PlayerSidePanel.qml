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

    PlayerSidePanelSlot {
        anchors.fill: parent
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
        TapHandler {
            enabled: !side.desktop && side.panel === "lyrics"
            onTapped: side.openLyricsRequested()
        }
    }
}
