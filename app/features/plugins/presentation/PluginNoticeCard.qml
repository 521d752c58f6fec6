import QtQuick
import Moravine

// A coloured notice on the plug-in pages: an error (error container) or a
// success (primary container), with a round badge and the text.
Rectangle {
    id: notice
    property string text
    property string subtitle
    property bool success: false
    readonly property color foreground: success ? Theme.onPrimaryContainer : Theme.onErrorContainer
    width: parent ? parent.width : 0
    height: Math.max(column.implicitHeight, 24) + 24
    radius: 12
    color: success ? Theme.primaryContainer : Theme.errorContainer
    Rectangle {
        id: badge
        x: 12
        y: 12
        width: 22; height: 22; radius: 11
        color: "transparent"
        border.color: notice.foreground
        border.width: 2
        Text {
            anchors.centerIn: parent
            text: notice.success ? "✓" : "!"
            textFormat: Text.PlainText
            color: notice.foreground
            font.pixelSize: 13
            font.bold: true
        }
    }
    Column {
        id: column
        anchors { left: badge.right; leftMargin: 10; right: parent.right; rightMargin: 12; top: parent.top; topMargin: 12 }
        spacing: 2
        Text {
            objectName: notice.objectName + "-text"
            width: parent.width
            wrapMode: Text.WordWrap
            text: notice.text
            textFormat: Text.PlainText
            color: notice.foreground
            font.pixelSize: 14
            font.weight: notice.subtitle !== "" ? Font.DemiBold : Font.Normal
        }
        Text {
            visible: notice.subtitle !== ""
            width: parent.width
            wrapMode: Text.WordWrap
            text: notice.subtitle
            textFormat: Text.PlainText
            color: notice.foreground
            font.pixelSize: 12
        }
    }
}
