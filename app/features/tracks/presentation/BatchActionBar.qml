import QtQuick
import QtQuick.Controls
import Moravine

// The bar of selection mode: exit, the selected count, select all and the
// batch actions on the selection. Each button starts its action without
// waiting for it; nothing disables the bar while an action runs.
Rectangle {
    id: bar
    property var controller
    property bool canSelectAll: true
    property bool offerPushToXiaoAi: true
    property bool offerDownload: true
    // The local files section: upload the selection to the server.
    property bool offerUpload: false
    // The downloads: delete the selection's downloads (the page confirms).
    property bool offerDeleteDownloads: false
    signal deleteDownloadsRequested()
    readonly property bool _any: controller.selectedCount > 0

    height: 52
    radius: 20
    color: Theme.secondaryContainer
    Behavior on color { ColorAnimation { duration: 200 } }

    component BarButton: Rectangle {
        id: button
        property string glyph
        property string tip
        property bool enabled_: true
        signal clicked()
        width: 40
        height: 40
        radius: 20
        color: m.containsMouse && enabled_ ? Qt.rgba(0, 0, 0, 0.08) : "transparent"
        opacity: enabled_ ? 1 : 0.38
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        LibraryGlyph { anchors.centerIn: parent; name: button.glyph; size: 20; color: Theme.onSecondaryContainer }
        MouseArea { id: m; anchors.fill: parent; hoverEnabled: true; enabled: button.enabled_; onClicked: button.clicked() }
        ToolTip.visible: m.containsMouse
        ToolTip.text: tip
        ToolTip.delay: 600
    }

    BarButton {
        id: exitButton
        objectName: "all_tracks_exit_selection"
        x: 4
        glyph: "close"
        tip: L10n.current.text("library.exitSelection")
        onClicked: bar.controller.exitSelection()
    }
    Text {
        textFormat: Text.PlainText
        objectName: "all-tracks-selected-count"
        anchors.left: exitButton.right
        anchors.leftMargin: 4
        anchors.right: actions.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: L10n.current.text("library.selectedTracks", { count: bar.controller.selectedCount })
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Theme.onSecondaryContainer
        font.pixelSize: 15
        font.weight: Font.Medium
    }
    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 4
        height: parent.height
        BarButton {
            objectName: "all_tracks_select_all"
            glyph: "selectAll"
            tip: L10n.current.text("library.selectAll")
            enabled_: bar.canSelectAll
            onClicked: bar.controller.selectAll()
        }
        BarButton {
            objectName: "all_tracks_add_to_queue"
            glyph: "addQueue"
            tip: L10n.current.text("allTracks.addToQueue")
            enabled_: bar._any
            onClicked: bar.controller.batchAddToQueue()
        }
        BarButton {
            objectName: "all_tracks_push_xiaoai"
            visible: bar.offerPushToXiaoAi
            glyph: "speaker"
            tip: L10n.current.text("libraryPage.pushToXiaoAi")
            enabled_: bar._any
            onClicked: bar.controller.batchPushToXiaoAi()
        }
        BarButton {
            objectName: "all_tracks_add_to_playlist"
            glyph: "playlistAdd"
            tip: L10n.current.text("libraryPage.addToPlaylist")
            enabled_: bar._any
            onClicked: bar.controller.batchAddToPlaylist()
        }
        BarButton {
            objectName: "selected_tracks_add_favorite"
            glyph: "heart"
            tip: L10n.current.text("allTracks.addToFavorites")
            enabled_: bar._any
            onClicked: bar.controller.batchAddToFavorites()
        }
        BarButton {
            objectName: "selected_tracks_upload_nas"
            visible: bar.offerUpload
            glyph: "cloudUp"
            tip: L10n.current.text("libraryPage.uploadToNas")
            enabled_: bar._any
            onClicked: bar.controller.batchUploadToNas()
        }
        BarButton {
            objectName: "downloaded_tracks_delete"
            visible: bar.offerDeleteDownloads
            glyph: "delete"
            tip: L10n.current.text("library.deleteDownloadedTrack")
            enabled_: bar._any
            onClicked: bar.deleteDownloadsRequested()
        }
        BarButton {
            objectName: "all_tracks_download"
            visible: bar.offerDownload
            glyph: "download"
            tip: L10n.current.text("library.downloadSelectedTracks")
            enabled_: bar._any
            onClicked: bar.controller.batchDownload()
        }
    }
}
