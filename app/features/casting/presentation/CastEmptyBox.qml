import QtQuick
import Moravine

// A bordered box with an icon, a line and a centred hint; `extra` holds
// optional buttons below.
Rectangle {
    id: box
    property string icon
    property string line
    property string hint
    default property alias extra: extraRow.data

    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: "transparent"
    border.width: 1
    border.color: Theme.alpha(Theme.outlineVariant, 0.8)
    Column {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 6
        PlayerIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: box.icon
            size: 28
            color: Theme.onSurfaceVariant
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: box.line
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            text: box.hint
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
        Row {
            id: extraRow
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            visible: children.length > 0
        }
    }
}
