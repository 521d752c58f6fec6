import QtQuick
import QtQuick.Controls
import Moravine

// The plug-in centre (/plugins), a primary destination without a title
// bar: the plug-in count, the download / playlist / lyric services, the
// three outputs, the official sidecars and the library clean-up tools.
// Chinese only, but for the lyric services sheet.
Rectangle {
    id: page
    objectName: "plugin-center-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: false

    readonly property alias model: center
    color: Theme.pageBackground

    PluginCenterPageModel { id: center }
    // The page is kept alive between visits: every visit (the page shown
    // again) reloads counts that are 15 s old or older.
    Component.onCompleted: Qt.callLater(center.pageShown)
    onVisibleChanged: if (visible) Qt.callLater(center.pageShown)

    Flickable {
        id: scroller
        objectName: "plugin-center-content"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 16 + 28
        bottomMargin: PageInsets.bottom
        clip: true
        ScrollBar.vertical: ScrollBar {}
        onDragEnded: if (contentY < -72) center.refresh()

        Column {
            id: column
            x: Math.max(16, (scroller.width - width) / 2)
            y: 16
            width: Math.min(scroller.width - 32, 960)
            spacing: 12

            PluginCard {
                objectName: "plugin-center-header"
                Row {
                    spacing: 14
                    NavigationIcon { objectName: "plugin-center-header-icon"; name: "plugins"; solid: true; size: 44; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        Text { textFormat: Text.PlainText; text: L10n.current.text("plugins.center.title"); color: Theme.onSurface; font.pixelSize: 22; font.bold: true }
                        Text { objectName: "plugin-center-count"; textFormat: Text.PlainText; text: center.headerLine; color: Theme.onSurfaceVariant; font.pixelSize: 14 }
                    }
                }
            }

            PluginActionCard {
                objectName: "plugin-card-downloads"
                icon: "⤓"; title: L10n.current.text("plugins.center.download")
                subtitle: center.downloadSubtitle
                enabled: center.downloadEnabled
                onTapped: Router.push("/plugins/downloads")
            }
            PluginActionCard {
                objectName: "plugin-card-playlists"
                icon: "≣"; title: L10n.current.text("plugins.center.playlistImport")
                subtitle: center.playlistSubtitle
                onTapped: Router.push("/plugins/playlists/import")
            }
            PluginActionCard {
                objectName: "plugin-card-lyrics"
                icon: "♫"; title: L10n.current.text("plugins.center.lyrics")
                subtitle: center.lyricsSubtitle
                onTapped: lyricsSheet.show()
            }
            PluginActionCard {
                objectName: "plugin-card-local-output"
                icon: "♪"; title: L10n.current.text("plugins.center.localOutput"); official: true
                subtitle: center.localOutputSubtitle
                enabled: center.localOutputOnline
                onTapped: Router.push("/plugins/local-output")
            }
            PluginActionCard {
                objectName: "plugin-card-airplay"
                icon: "▭"; title: L10n.current.text("plugins.center.airPlay"); official: true
                subtitle: center.airPlaySubtitle
                onTapped: Router.push("/plugins/airplay")
            }
            PluginActionCard {
                objectName: "plugin-card-xiaoai"
                icon: "◉"; title: L10n.current.text("plugins.center.xiaoai"); official: true
                subtitle: center.xiaoAiSubtitle
                onTapped: Router.push("/plugins/xiaoai")
            }

            OfficialSidecarSection { width: parent.width }

            PluginActionCard {
                objectName: "plugin-card-deduplicate"
                icon: "⌕"; title: L10n.current.text("plugins.center.dedup")
                subtitle: L10n.current.text("plugins.center.dedupSubtitle")
                onTapped: Router.push("/plugins/deduplicate")
            }
            PluginActionCard {
                objectName: "plugin-card-encrypted"
                icon: "✧"; title: L10n.current.text("plugins.center.encrypted")
                subtitle: L10n.current.text("plugins.center.encryptedSubtitle")
                onTapped: Router.push("/plugins/encrypted-cleaner")
            }
            PluginNoticeCard {
                objectName: "plugin-center-error"
                visible: center.hasError
                text: L10n.current.text("plugins.center.partialFailure")
                subtitle: L10n.current.text("plugins.center.partialFailureHint")
            }
        }
    }

    PlayerBottomSheet {
        id: lyricsSheet
        objectName: "plugin-lyrics-sheet"
        property var data: ({})
        function show() { data = center.lyricsSheet(); open() }
        Column {
            objectName: "plugin-lyrics-sheet-content"
            width: lyricsSheet.width
            topPadding: 8
            bottomPadding: 16
            spacing: 8
            Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 32; height: 4; radius: 2; color: Theme.alpha(Theme.onSurfaceVariant, 0.4) }
            Text { x: 20; width: parent.width - 40; textFormat: Text.PlainText; text: lyricsSheet.data.title || ""; color: Theme.onSurface; font.pixelSize: 18; font.weight: Font.DemiBold }
            Text { x: 20; width: parent.width - 40; wrapMode: Text.WordWrap; textFormat: Text.PlainText; text: lyricsSheet.data.note || ""; color: Theme.onSurfaceVariant; font.pixelSize: 13 }
            Text { objectName: "plugin-lyrics-error"; x: 20; width: parent.width - 40; visible: !!lyricsSheet.data.error; wrapMode: Text.WordWrap; textFormat: Text.PlainText; text: lyricsSheet.data.error || ""; color: Theme.error; font.pixelSize: 13 }
            Text { x: 20; width: parent.width - 40; visible: !lyricsSheet.data.error && !!lyricsSheet.data.empty; wrapMode: Text.WordWrap; textFormat: Text.PlainText; text: lyricsSheet.data.empty || ""; color: Theme.onSurfaceVariant; font.pixelSize: 13 }
            Repeater {
                model: lyricsSheet.data.error ? [] : (lyricsSheet.data.rows || [])
                delegate: Row {
                    required property var modelData
                    x: 20
                    spacing: 10
                    Text { text: modelData.healthy ? "✓" : "?"; textFormat: Text.PlainText; color: modelData.healthy ? Theme.primary : Theme.onSurfaceVariant; font.pixelSize: 16; anchors.verticalCenter: parent.verticalCenter }
                    Column {
                        Text { textFormat: Text.PlainText; text: modelData.name; color: Theme.onSurface; font.pixelSize: 14 }
                        Text { textFormat: Text.PlainText; text: modelData.detail; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                    }
                }
            }
        }
    }
}
