import QtQuick
import QtQuick.Controls
import Moravine

// Which of a song's linked videos to play: the primary one starred.
// Dismissing it plays nothing.
MvSheet {
    id: sheet
    objectName: "mv-version-sheet"
    property var entries: []
    signal chosen(string mvId)
    alwaysSheet: true
    height: Math.min((parent ? parent.height : 600) * 0.7, list.contentHeight + 80)

    contentItem: Column {
        topPadding: 24
        spacing: 6
        Text {
            x: 20
            text: L10n.current.text("mv.versions")
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        ListView {
            id: list
            width: parent.width
            height: sheet.height - 70
            clip: true
            model: sheet.entries
            delegate: Item {
                objectName: "mv-version-" + modelData.mvId
                width: list.width
                height: 56
                Row {
                    anchors.fill: parent
                    anchors.leftMargin: 20
                    spacing: 14
                    MvIcon { anchors.verticalCenter: parent.verticalCenter; name: modelData.primary ? "star" : "movie"; size: 22; color: modelData.primary ? Theme.primary : Theme.onSurface }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 60
                        Text { width: parent.width; text: modelData.title; textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 15; elide: Text.ElideRight; maximumLineCount: 1 }
                        Text { width: parent.width; visible: text !== ""; text: modelData.subtitle; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12; elide: Text.ElideRight; maximumLineCount: 1 }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        const id = modelData.mvId
                        sheet.close()
                        sheet.chosen(id)
                    }
                }
            }
        }
    }
}
