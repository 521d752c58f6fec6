import QtQuick
import Moravine

// The empty queue: an outlined queue glyph over the waiting message.
Item {
    objectName: "queue-empty"
    Column {
        anchors.centerIn: parent
        width: parent.width
        spacing: 10
        PlayerIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "queue"
            size: 42
            color: Theme.alpha(Theme.onSurfaceVariant, 0.7)
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: L10n.current.text("playerBar.emptyQueueMessage")
            color: Theme.onSurfaceVariant
            font.pixelSize: 14
        }
    }
}
