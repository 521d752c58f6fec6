import QtQuick
import QtQuick.Controls
import Moravine

// An entry with a title and subtitle that shows its body when expanded;
// `actions` holds controls shown at the right of the header.
Column {
    id: entry
    property string title
    property string subtitle
    property bool expanded: false
    default property alias body: bodyColumn.data
    property alias actions: actionRow.data

    spacing: 4

    Item {
        width: entry.width
        height: Math.max(headerText.implicitHeight, actionRow.height) + 12
        MouseArea {
            objectName: entry.objectName + "-header"
            anchors { left: parent.left; right: actionRow.left; top: parent.top; bottom: parent.bottom }
            onClicked: entry.expanded = !entry.expanded
        }
        Text {
            textFormat: Text.PlainText
            id: arrow
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            text: entry.expanded ? "▾" : "▸"
            color: Theme.onSurfaceVariant
            font.pixelSize: 14
        }
        Column {
            id: headerText
            anchors { left: arrow.right; leftMargin: 8; right: actionRow.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            Text {
                objectName: entry.objectName + "-title"
                width: parent.width
                elide: Text.ElideRight
                text: entry.title
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                objectName: entry.objectName + "-subtitle"
                width: parent.width
                elide: Text.ElideRight
                text: entry.subtitle
                color: Theme.onSurfaceVariant
                font.pixelSize: 13
            }
        }
        Row {
            id: actionRow
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            spacing: 2
        }
    }
    Column {
        id: bodyColumn
        visible: entry.expanded
        x: 22
        width: entry.width - 22
        spacing: 4
    }
}
