import QtQuick
import Moravine

// A rounded card of a remote output page.
Rectangle {
    id: card
    default property alias body: column.data
    property alias spacing: column.spacing
    width: parent ? parent.width : 0
    implicitHeight: column.implicitHeight + 32
    radius: Theme.cardRadius
    color: Theme.cardColor
    border.width: Theme.cardBorderWidth
    border.color: Theme.cardBorderColor
    Column {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 8
    }
}
