import QtQuick
import QtQuick.Controls
import Moravine

// The plug-ins destination in audiobook mode: download search, the three
// official outputs, casting the current chapter, metadata scraping (for
// administrators with an enabled plug-in) and the configured plug-ins with
// a connection test for administrators.
Rectangle {
    id: page
    objectName: "audiobook-plugins-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: false

    color: Theme.pageBackground

    AudiobookPluginsPageModel {
        id: plugins
        onMessageRequested: (text) => messages.show(text)
    }

    function openCastSheet() {
        // The sheet takes the loaded book's chapters from the current one.
        const url = Router.viewUrl("CastDeviceSheet")
        if (url.toString() === "") return
        const component = Qt.createComponent(url)
        const sheet = component.createObject(page, { source: "audiobook" })
        if (sheet && sheet.open) sheet.open()
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: plugins.status === "loading"
        visible: running
    }
    AudiobookRetryView {
        visible: plugins.status === "error"
        onClicked: plugins.retry()
    }

    component EntryCard: Rectangle {
        id: entry
        property string icon
        property string title
        property string subtitle
        property bool official: false
        signal activated()
        width: parent ? parent.width : 0
        height: 72
        radius: 18
        color: Theme.surfaceContainer
        opacity: enabled ? 1 : 0.5
        PlayerIcon { id: lead; x: 18; anchors.verticalCenter: parent.verticalCenter; name: entry.icon; size: 24; color: Theme.primary }
        Column {
            anchors.left: lead.right
            anchors.leftMargin: 14
            anchors.right: arrow.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Row {
                spacing: 6
                Text { textFormat: Text.PlainText; text: entry.title; color: Theme.onSurface; font.pixelSize: 15; font.weight: Font.DemiBold }
                Rectangle {
                    visible: entry.official
                    anchors.verticalCenter: parent.verticalCenter
                    width: badge.implicitWidth + 8; height: badge.implicitHeight + 2; radius: 4
                    color: Theme.alpha(Theme.primary, 0.10)
                    border.width: 1; border.color: Theme.alpha(Theme.primary, 0.5)
                    Text { id: badge; anchors.centerIn: parent; textFormat: Text.PlainText; text: L10n.current.text("audiobookPages.official"); color: Theme.primary; font.pixelSize: 10; font.bold: true }
                }
            }
            Text { textFormat: Text.PlainText; width: parent.width; text: entry.subtitle; elide: Text.ElideRight; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
        }
        LibraryGlyph { id: arrow; anchors.right: parent.right; anchors.rightMargin: 16; anchors.verticalCenter: parent.verticalCenter; name: "chevronRight"; size: 20; color: Theme.onSurfaceVariant }
        MouseArea { anchors.fill: parent; enabled: entry.enabled; cursorShape: Qt.PointingHandCursor; onClicked: entry.activated() }
    }

    Flickable {
        anchors.fill: parent
        visible: plugins.status === "data"
        contentHeight: column.implicitHeight + 44
        bottomMargin: PageInsets.bottom
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 10

            Row {
                spacing: 12
                PlayerIcon { name: "tune"; size: 30; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                Column {
                    Text { textFormat: Text.PlainText; text: L10n.current.text("audiobookPages.pluginsTitle"); color: Theme.onSurface; font.pixelSize: 22; font.weight: Font.Bold }
                    Text { objectName: "audiobook-plugins-count"; textFormat: Text.PlainText; text: L10n.current.text("audiobookPages.pluginsAvailable", { count: plugins.enabledCount }); color: Theme.onSurfaceVariant; font.pixelSize: 13 }
                }
            }
            EntryCard { icon: "search"; title: L10n.current.text("audiobookPages.downloadEntry"); subtitle: L10n.current.text("audiobookPages.downloadEntryHint"); onActivated: Router.push("/audiobooks/downloads") }
            EntryCard { icon: "speaker"; title: L10n.current.text("audiobookPages.localOutput"); official: true; subtitle: plugins.localOutputSubtitle; onActivated: Router.push("/plugins/local-output") }
            EntryCard { icon: "cast"; title: L10n.current.text("audiobookPages.airPlay"); official: true; subtitle: plugins.airPlaySubtitle; onActivated: Router.push("/plugins/airplay") }
            EntryCard { icon: "speaker"; title: L10n.current.text("audiobookPages.xiaoAi"); official: true; subtitle: plugins.xiaoAiSubtitle; onActivated: Router.push("/plugins/xiaoai") }
            EntryCard { icon: "cast"; title: L10n.current.text("audiobookPages.cast"); subtitle: L10n.current.text("audiobookPages.castHint"); onActivated: page.openCastSheet() }
            EntryCard {
                objectName: "audiobook-plugins-scrape"
                icon: "tune"; title: L10n.current.text("audiobookPages.scrape"); subtitle: plugins.scrapeSubtitle
                enabled: plugins.scrapeEnabled
                onActivated: Router.push("/audiobooks/plugins/scrape")
            }
            Text { textFormat: Text.PlainText; topPadding: 8; text: L10n.current.text("audiobookPages.configured"); color: Theme.onSurface; font.pixelSize: 16; font.weight: Font.Bold }
            Repeater {
                model: plugins.plugins
                delegate: Rectangle {
                    objectName: "audiobook-plugin-" + index
                    width: column.width
                    height: 64
                    radius: 16
                    color: Theme.surfaceContainer
                    Item {
                        id: mark
                        x: 16; width: 22; height: 22
                        anchors.verticalCenter: parent.verticalCenter
                        LibraryGlyph { visible: modelData.enabled; name: "checkCircle"; size: 22; color: Theme.primary }
                        PlayerIcon { visible: !modelData.enabled; name: "pausedCircle"; size: 22; color: Theme.onSurfaceVariant }
                    }
                    Column {
                        anchors.left: mark.right; anchors.leftMargin: 12
                        anchors.right: test.left; anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        Text { textFormat: Text.PlainText; width: parent.width; elide: Text.ElideRight; text: modelData.name; color: Theme.onSurface; font.pixelSize: 14; font.weight: Font.DemiBold }
                        Text { textFormat: Text.PlainText; width: parent.width; elide: Text.ElideRight; text: modelData.line; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                    }
                    PlayerIconButton {
                        id: test
                        objectName: "audiobook-plugin-test-" + index
                        visible: plugins.isAdmin
                        anchors.right: parent.right; anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "bolt"; tooltip: L10n.current.text("audiobookPages.testConnection")
                        onClicked: plugins.testProvider(modelData.id)
                    }
                }
            }
        }
    }

    MessageBar { id: messages }
}
