import QtQuick
import QtQuick.Controls
import Moravine

// The music download search (/plugins/downloads): search the server's
// download sources, queue a hit in a chosen quality, follow the jobs.
// Chinese only. Covers come from the sources' own hosts through the
// artwork cache, which sends them no credentials.
PluginPageFrame {
    id: page
    objectName: "music-download-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation

    readonly property alias controller: downloads
    title: L10n.current.text("plugins.download.pageTitle")
    onPulled: downloads.refresh()

    trailing: [
        ThemedButton {
            objectName: "download-refresh"
            look: "text"
            text: "⟳"
            onClicked: downloads.refresh()
        }
    ]

    MusicDownloadPageController {
        id: downloads
        onMessageRequested: (text) => page.showMessage(text)
    }
    Component.onCompleted: downloads.refresh()

    ActivityIndicator {
        objectName: "download-loading"
        parent: page
        anchors.centerIn: parent
        running: downloads.loading
        visible: running
        z: 4
    }

    PluginCard {
        visible: !downloads.loading
        Column {
            width: parent.width
            spacing: 10
            Text { textFormat: Text.PlainText; text: L10n.current.text("plugins.download.title"); color: Theme.onSurface; font.pixelSize: 17; font.weight: Font.DemiBold }
            Text { textFormat: Text.PlainText; width: parent.width; wrapMode: Text.WordWrap; text: L10n.current.text("plugins.download.note"); color: Theme.onSurfaceVariant; font.pixelSize: 13 }
            Row {
                width: parent.width
                spacing: 8
                ThemedTextField {
                    id: query
                    objectName: "download-query"
                    width: parent.width - searchButton.width - 8
                    height: searchButton.height
                    placeholderText: L10n.current.text("plugins.download.searchPlaceholder")
                    onAccepted: downloads.search(text)
                }
                FilledButton {
                    id: searchButton
                    objectName: "download-search"
                    text: downloads.searching ? "" : L10n.current.text("plugins.download.search")
                    enabled: !downloads.searching
                    onClicked: downloads.search(query.text)
                    ActivityIndicator { anchors.centerIn: parent; running: downloads.searching; visible: running; width: 20; height: 20 }
                }
            }
            Text { textFormat: Text.PlainText; text: L10n.current.text("plugins.download.source"); color: Theme.onSurfaceVariant; font.pixelSize: 12 }
            ThemedComboBox {
                objectName: "download-source"
                width: Math.min(parent.width, 320)
                model: downloads.providers
                textRole: "name"
                valueRole: "id"
                currentIndex: indexOfValue(downloads.selectedProvider)
                onActivated: downloads.selectedProvider = currentValue
            }
        }
    }

    PluginCard {
        objectName: "download-no-providers"
        visible: !downloads.loading && !downloads.hasProviders
        Text { width: parent.width; wrapMode: Text.WordWrap; textFormat: Text.PlainText; text: L10n.current.text("plugins.download.noPlugin"); color: Theme.onSurfaceVariant; font.pixelSize: 14 }
    }

    Rectangle {
        objectName: "download-error"
        visible: !downloads.loading && downloads.errorText !== ""
        width: parent.width
        height: errorLabel.implicitHeight + 24
        radius: 12
        color: Theme.errorContainer
        Text { id: errorLabel; objectName: "download-error-text"; x: 12; y: 12; width: parent.width - 24; wrapMode: Text.WordWrap; textFormat: Text.PlainText; text: downloads.errorText; color: Theme.onErrorContainer; font.pixelSize: 14 }
    }

    Text { visible: !downloads.loading && downloads.results.length > 0; textFormat: Text.PlainText; text: L10n.current.text("plugins.download.results"); color: Theme.onSurface; font.pixelSize: 16; font.weight: Font.DemiBold }
    Repeater {
        model: downloads.loading ? [] : downloads.results
        delegate: PluginCard {
            id: hit
            required property var modelData
            required property int index
            objectName: "download-hit-" + index
            padding: 12
            Item {
                width: parent.width
                height: 48
                Rectangle {
                    id: cover
                    width: 48; height: 48; radius: 8
                    clip: true
                    color: Theme.surfaceContainerHighest
                    Text { anchors.centerIn: parent; visible: art.status !== Image.Ready; text: "♪"; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 22 }
                    Image {
                        id: art
                        objectName: "download-cover-" + hit.index
                        anchors.fill: parent
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        sourceSize: Qt.size(96, 96)
                        source: ArtworkImages.source(hit.modelData.coverUrl, "download-hit:" + hit.modelData.coverUrl, 96)
                        visible: status === Image.Ready
                    }
                }
                Column {
                    anchors { left: cover.right; leftMargin: 12; right: get.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    Text { width: parent.width; elide: Text.ElideRight; maximumLineCount: 1; textFormat: Text.PlainText; text: hit.modelData.title; color: Theme.onSurface; font.pixelSize: 14 }
                    Text { objectName: "download-hit-detail-" + hit.index; width: parent.width; wrapMode: Text.WordWrap; maximumLineCount: 2; elide: Text.ElideRight; textFormat: Text.PlainText; text: hit.modelData.detail; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                }
                ThemedButton {
                    id: get
                    objectName: "download-get-" + hit.index
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    look: "text"
                    text: "⤓"
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.current.text("plugins.download.chooseQuality")
                    onClicked: page.chooseQuality(hit.index)
                }
            }
        }
    }

    Text { visible: !downloads.loading && downloads.jobs.length > 0; textFormat: Text.PlainText; text: L10n.current.text("plugins.download.queue"); color: Theme.onSurface; font.pixelSize: 16; font.weight: Font.DemiBold }
    Repeater {
        model: downloads.loading ? [] : downloads.jobs
        delegate: PluginCard {
            id: job
            required property var modelData
            objectName: "download-job-" + modelData.id
            padding: 12
            Item {
                width: parent.width
                height: Math.max(jobColumn.implicitHeight, 40)
                Column {
                    id: jobColumn
                    anchors { left: parent.left; right: jobAction.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    Text { width: parent.width; elide: Text.ElideRight; textFormat: Text.PlainText; text: job.modelData.title; color: Theme.onSurface; font.pixelSize: 14 }
                    Text { objectName: "download-job-status-" + job.modelData.id; width: parent.width; wrapMode: Text.WordWrap; textFormat: Text.PlainText; text: job.modelData.status; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                }
                ThemedButton {
                    id: jobAction
                    objectName: (job.modelData.running ? "download-cancel-" : "download-remove-") + job.modelData.id
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    look: "text"
                    text: job.modelData.running ? "✕" : "⌫"
                    ToolTip.visible: hovered
                    ToolTip.text: job.modelData.running ? L10n.current.text("plugins.download.cancel") : L10n.current.text("plugins.download.remove")
                    onClicked: job.modelData.running ? downloads.cancel(job.modelData.id) : downloads.remove(job.modelData.id)
                }
            }
        }
    }

    // The quality sheet of one hit.
    function chooseQuality(index) {
        const qualities = downloads.qualitiesOf(index)
        if (qualities.length === 0) return
        qualitySheet.qualities = qualities
        qualitySheet.open()
    }

    PlayerBottomSheet {
        id: qualitySheet
        objectName: "download-quality-sheet"
        property var qualities: []
        Column {
            width: qualitySheet.width
            topPadding: 8
            bottomPadding: 12
            Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 32; height: 4; radius: 2; color: Theme.alpha(Theme.onSurfaceVariant, 0.4) }
            Repeater {
                model: qualitySheet.qualities
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    objectName: "download-quality-" + index
                    width: qualitySheet.width
                    leftPadding: 24
                    rightPadding: 24
                    background: Rectangle { color: parent.hovered ? Theme.alpha(Theme.onSurface, 0.08) : "transparent" }
                    contentItem: Text { textFormat: Text.PlainText; text: modelData.label; color: Theme.onSurface; font.pixelSize: 15 }
                    onClicked: {
                        qualitySheet.close()
                        downloads.download(index)
                    }
                }
            }
        }
    }
}
