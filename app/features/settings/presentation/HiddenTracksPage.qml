import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// The user's hidden tracks, restored one at a time or all at once.
Rectangle {
    id: page
    objectName: "hidden-tracks-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    readonly property alias model: hidden

    color: Theme.pageBackground

    function t(key) { return L10n.current.text(key) }

    HiddenTracksPageModel {
        id: hidden
        onMessage: (text) => { snack.text = ""; snack.show(text) }
    }


    Item {
        id: appBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        AdaptiveAppBarLeading {
            id: leading
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            fallbackLocation: "/tracks"
        }
        Text {
            anchors { left: leading.right; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: page.t("hiddenTracks.title")
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        ThemedButton {
            objectName: "hidden-tracks-restore-all"
            visible: hidden.status === "data" && hidden.rows.length > 0
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            look: "text"
            text: "⟲ " + page.t("hiddenTracks.restoreAll")
            onClicked: confirm.open()
        }
    }

    BusyIndicator { anchors.centerIn: parent; visible: hidden.status === "loading"; running: visible }
    Column {
        visible: hidden.status === "error"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 12
        Text { objectName: "hidden-tracks-error"; width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; text: hidden.errorText; textFormat: Text.PlainText; color: Theme.error }
        TonalButton { objectName: "hidden-tracks-retry"; anchors.horizontalCenter: parent.horizontalCenter; text: "⟳ " + page.t("hiddenTracks.retry"); onClicked: hidden.retry() }
    }
    Column {
        objectName: "hidden-tracks-empty"
        visible: hidden.status === "data" && hidden.rows.length === 0
        anchors.centerIn: parent
        spacing: 8
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "⊘"; textFormat: Text.PlainText; color: Theme.outline; font.pixelSize: 64 }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: page.t("hiddenTracks.empty"); textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 16 }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: page.t("hiddenTracks.emptyHint"); textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 13 }
    }
    ListView {
        objectName: "hidden-tracks-list"
        visible: hidden.status === "data" && hidden.rows.length > 0
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        clip: true
        model: hidden.rows
        delegate: Item {
            id: row
            required property var modelData
            required property int index
            objectName: "hidden-track-" + modelData.id
            width: ListView.view.width
            height: 64
            RowLayout {
                anchors { fill: parent; leftMargin: 16; rightMargin: 16 }
                spacing: 12
                TrackArtworkImage {
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 44
                    radius: 8
                    pixelSize: 128
                    url: row.modelData.artworkUrl
                    sourceKey: row.modelData.id
                    title: row.modelData.title
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text { Layout.fillWidth: true; elide: Text.ElideRight; text: row.modelData.title; textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 15 }
                    Text { objectName: "hidden-track-subtitle-" + row.modelData.id; Layout.fillWidth: true; elide: Text.ElideRight; text: row.modelData.subtitle; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                }
                TonalButton { objectName: "hidden-track-restore-" + row.modelData.id; text: page.t("hiddenTracks.restore"); onClicked: hidden.restore(row.modelData.id, row.modelData.title) }
            }
            Rectangle { x: 72; anchors.bottom: parent.bottom; width: parent.width - 72; height: 1; color: Theme.outlineVariant }
        }
    }

    Dialog {
        id: confirm
        objectName: "hidden-tracks-confirm"
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        width: 380
        modal: true
        title: page.t("hiddenTracks.restoreAll")
        background: Rectangle { color: Theme.dialogColor; radius: 16 }
        Text { width: parent.width; wrapMode: Text.Wrap; text: page.t("hiddenTracks.restoreAllQuestion"); textFormat: Text.PlainText; color: Theme.onSurface }
        footer: DialogButtonBox {
            background: Item {}
            ThemedPushButton { objectName: "hidden-tracks-confirm-cancel"; text: page.t("hiddenTracks.cancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            ThemedPushButton { objectName: "hidden-tracks-confirm-ok"; text: page.t("hiddenTracks.restoreAll"); DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: hidden.restoreAll()
    }

    MessageBar { id: snack; textObjectName: "hidden-tracks-snack" }
}
