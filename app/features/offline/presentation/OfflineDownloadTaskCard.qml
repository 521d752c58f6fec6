import QtQuick
import QtQuick.Controls
import Moravine

// One download on the downloads page: artwork, title, details, progress,
// the status line, pause or continue, delete, and the error when there is
// one. A completed card plays its track when tapped.
Rectangle {
    id: card
    objectName: "offline-task-card-" + (card.card ? card.card.trackId : "")
    property var card
    signal pauseRequested()
    signal resumeRequested()
    signal deleteRequested()
    signal playRequested()

    height: content.implicitHeight + 28
    radius: 16
    color: Theme.cardColor
    border.color: Theme.cardBorderColor
    border.width: Theme.cardBorderWidth

    MouseArea {
        anchors.fill: parent
        enabled: card.card && card.card.status === "completed"
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: card.playRequested()
    }

    Column {
        id: content
        x: 14; y: 14
        width: parent.width - 28
        spacing: 8

        Item {
            width: parent.width
            height: 42
            Rectangle {
                id: artwork
                width: 42; height: 42
                radius: 10
                color: Theme.secondaryContainer
                clip: true
                Image {
                    objectName: "offline-task-artwork"
                    anchors.fill: parent
                    visible: card.card && card.card.artworkUrl !== ""
                    // A downloaded cover is a file; a server's comes through
                    // the artwork cache at the size drawn.
                    source: {
                        const url = card.card ? card.card.artworkUrl : ""
                        if (url === "" || /^(image|file|qrc|data):/.test(url)) return url
                        return ArtworkImages.source(Player.artworkVariant(url, 128), card.card.trackId, 128)
                    }
                    sourceSize: Qt.size(128, 128)
                    fillMode: Image.PreserveAspectCrop
                }
                LibraryGlyph {
                    anchors.centerIn: parent
                    visible: !card.card || card.card.artworkUrl === ""
                    name: "music"; size: 22; color: Theme.onSurfaceVariant
                }
            }
            Column {
                anchors { left: artwork.right; leftMargin: 12; right: deleteButton.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: card.card ? card.card.title : ""
                    color: Theme.onSurface
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    visible: card.card && card.card.details !== ""
                    text: card.card ? card.card.details : ""
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 13
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            ThemedToolButton {
                id: deleteButton
                objectName: "offline-task-delete"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                ToolTip.visible: hovered
                ToolTip.text: L10n.current.text("offline.deleteFile")
                contentItem: LibraryGlyph { name: "delete"; size: 20; color: Theme.onSurfaceVariant }
                onClicked: card.deleteRequested()
            }
        }

        OfflineProgressBar {
            objectName: "offline-task-progress"
            width: parent.width
            indeterminate: !!card.card && card.card.progress < 0
            value: card.card && card.card.progress >= 0 ? card.card.progress : 0
        }

        Item {
            width: parent.width
            height: Math.max(statusLine.implicitHeight, actionButton.visible ? actionButton.implicitHeight : 0)
            Text {
                textFormat: Text.PlainText
                id: statusLine
                objectName: "offline-task-status"
                anchors { left: parent.left; right: actionButton.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                text: card.card ? card.card.statusLine : ""
                color: Theme.onSurfaceVariant
                font.pixelSize: 13
                elide: Text.ElideRight
            }
            ThemedPushButton {
                id: actionButton
                objectName: "offline-task-action"
                flat: true
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                visible: !!card.card && card.card.action !== ""
                text: card.card && card.card.action === "pause" ? L10n.current.text("offline.pause") : L10n.current.text("offline.resume")
                contentItem: Row {
                    spacing: 4
                    PlayerIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: card.card && card.card.action === "pause" ? "pause" : "play"
                        size: 16
                        color: Theme.primary
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: actionButton.text
                        color: Theme.primary
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                }
                onClicked: card.card.action === "pause" ? card.pauseRequested() : card.resumeRequested()
            }
        }

        Text {
            textFormat: Text.PlainText
            width: parent.width
            visible: card.card && card.card.errorMessage !== ""
            text: card.card ? card.card.errorMessage : ""
            color: Theme.error
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }
}
