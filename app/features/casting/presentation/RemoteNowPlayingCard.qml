import QtQuick
import Moravine

// What the output plays: a heading (with an optional note at its end), a
// music-note square, and up to three lines.
RemoteOutputCard {
    id: card
    property string heading
    property string note: ""
    property string first
    property string second
    property string third: ""

    Item {
        width: parent.width
        height: headingText.implicitHeight
        Text {
            id: headingText
            text: card.heading
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "remote-now-note"
            anchors.right: parent.right
            visible: card.note !== ""
            text: card.note
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            font.pixelSize: 12
        }
    }
    Row {
        width: parent.width
        spacing: 12
        Rectangle {
            width: 56; height: 56; radius: 10
            color: Theme.surfaceVariant
            PlayerIcon { anchors.centerIn: parent; name: "musicNote"; size: 26; color: Theme.onSurfaceVariant }
        }
        Column {
            width: parent.width - 68
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                objectName: "remote-now-title"
                width: parent.width
                text: card.first
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 15
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Text {
                objectName: "remote-now-line"
                width: parent.width
                text: card.second
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 12
                elide: Text.ElideRight
            }
            Text {
                visible: card.third !== ""
                width: parent.width
                text: card.third
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 12
                elide: Text.ElideRight
            }
        }
    }
}
