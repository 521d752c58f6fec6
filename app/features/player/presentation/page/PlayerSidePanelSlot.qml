import QtQuick
import Moravine

// Where a side panel of the player goes (lyrics card, visualizer, spectrum
// panel, information panel, now-playing lyrics). The panel is the view
// component named `viewName`; until its QML file exists the slot shows an
// empty panel of the same frame, so the layouts keep their shape. Views
// placed here receive `trackId`, `carded`, `lyricColor`, `compact` and the
// entries of `viewSettings` when they declare them, and may emit
// `openLyricsRequested()`.
Item {
    id: slot
    property string viewName
    property string trackId
    property bool carded: false
    property color lyricColor: Theme.onSurface
    // The lyric colour as drawn: in the light theme the default opaque
    // white gives way to the on-surface colour, so lyrics stay readable.
    readonly property color shownLyricColor: LyricsLayout.lyricColorFor(lyricColor, !Theme.dark, Theme.onSurface)
    property bool compact: false
    // Whether the slot is in view; handed to a view that asks.
    property bool shown: true
    // Further properties handed to the view when it declares them (name to
    // value, kept bound), such as the driving layout's large lyric type.
    property var viewSettings: ({})
    signal openLyricsRequested()

    readonly property url viewUrl: viewName !== "" ? Router.viewUrl(viewName) : ""
    readonly property bool bound: viewUrl.toString() !== ""

    Rectangle {
        objectName: "player-empty-side-panel"
        anchors.fill: parent
        visible: !slot.bound
        // (Out of the slot while a view fills it: a hidden item is walked in
        // every frame too.)
        parent: slot.bound ? null : slot
        radius: 22
        color: slot.carded ? Theme.alpha(Theme.surfaceContainerHighest, 0.5) : "transparent"
        border.width: slot.carded ? 1 : 0
        border.color: Theme.alpha(Theme.outlineVariant, 0.35)
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: "—"
            color: Theme.alpha(Theme.onSurface, 0.46)
            font.pixelSize: 22
        }
    }
    Loader {
        id: loader
        anchors.fill: parent
        active: slot.bound
        source: slot.viewUrl
        // The view's `name` bound to the slot's own property, or to the
        // entry of `viewSettings`. Functions of their own, so that no binding
        // is made inside a loop's body: Qt 6.4's compiled JavaScript could
        // crash the garbage collector when a closure took a loop's own
        // variable.
        function bindToSlot(view, name) { view[name] = Qt.binding(() => slot[name]) }
        function bindToSetting(view, name) { view[name] = Qt.binding(() => slot.viewSettings[name]) }
        onLoaded: {
            const view = item
            const shared = ["shown", "trackId", "carded", "compact"]
            for (let i = 0; i < shared.length; ++i) {
                if (shared[i] in view) loader.bindToSlot(view, shared[i])
            }
            // The lyric views name the colour and the compact form their own way.
            if ("lyricColor" in view) view.lyricColor = Qt.binding(() => slot.shownLyricColor)
            else if ("lyricsColor" in view) view.lyricsColor = Qt.binding(() => slot.shownLyricColor)
            else if ("activeColor" in view) view.activeColor = Qt.binding(() => slot.shownLyricColor)
            if (!("compact" in view) && "fullList" in view) view.fullList = Qt.binding(() => !slot.compact)
            const settings = Object.keys(slot.viewSettings)
            for (let i = 0; i < settings.length; ++i) {
                if (settings[i] in view) loader.bindToSetting(view, settings[i])
            }
            if (view.openLyricsRequested) view.openLyricsRequested.connect(slot.openLyricsRequested)
            else if (view.openLyrics) view.openLyrics.connect(slot.openLyricsRequested)
        }
    }
}
