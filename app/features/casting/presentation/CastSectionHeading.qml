import QtQuick
import Moravine

// A section's heading: an icon, a bold title, an optional indicator and
// buttons at the right end (`actions`).
Item {
    id: heading
    property string icon
    property string title
    default property alias indicator: indicatorRow.data
    property alias actions: actionRow.data

    implicitHeight: Math.max(40, titleText.implicitHeight)
    CastGlyph {
        id: glyph
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        name: heading.icon
        size: 20
        color: Theme.primary
    }
    Row {
        anchors { left: glyph.right; leftMargin: 8; right: actionRow.left; rightMargin: 4; verticalCenter: parent.verticalCenter }
        spacing: 8
        Text {
            id: titleText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - indicatorRow.width - 8)
            text: heading.title
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 15
            font.weight: Font.Bold
            elide: Text.ElideRight
        }
        Row {
            id: indicatorRow
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
        }
    }
    Row {
        id: actionRow
        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
    }
}
