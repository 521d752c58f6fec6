import QtQuick
import Moravine

// A tinted box with an error mark, a bold title and a message (server text,
// shown as plain text).
Rectangle {
    id: panel
    property string title
    property string message

    width: parent ? parent.width : 0
    height: content.implicitHeight + 24
    radius: 12
    color: Theme.errorContainer

    Text {
        textFormat: Text.PlainText
        id: mark
        x: 12; y: 12
        text: "⚠"
        color: Theme.error
        font.pixelSize: 18
    }
    Column {
        id: content
        anchors { left: mark.right; leftMargin: 10; right: parent.right; rightMargin: 12; top: parent.top; topMargin: 12 }
        spacing: 4
        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.WordWrap
            text: panel.title
            color: Theme.onErrorContainer
            font.pixelSize: 14
            font.weight: Font.Bold
        }
        Text {
            objectName: panel.objectName + "-message"
            width: parent.width
            wrapMode: Text.WordWrap
            text: panel.message
            textFormat: Text.PlainText
            color: Theme.onErrorContainer
            font.pixelSize: 13
        }
    }
}
