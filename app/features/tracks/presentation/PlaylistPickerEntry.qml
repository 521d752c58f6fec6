import QtQuick
import Moravine

// One row of the playlist sheet: a glyph, a title and an optional subtitle.
Rectangle {
    id: entry
    property string glyph
    property bool accent: false
    property string title
    property string subtitle
    signal clicked()

    implicitHeight: subtitle.length > 0 ? 64 : 56
    color: mouse.pressed ? Theme.alpha(Theme.onSurface, 0.12)
         : mouse.containsMouse ? Theme.alpha(Theme.onSurface, 0.06) : "transparent"

    LibraryGlyph {
        id: icon
        anchors { left: parent.left; leftMargin: 24; verticalCenter: parent.verticalCenter }
        name: entry.glyph
        size: 24
        color: entry.accent ? Theme.primary : Theme.onSurfaceVariant
    }
    Column {
        anchors { left: icon.right; leftMargin: 18; right: parent.right; rightMargin: 24; verticalCenter: parent.verticalCenter }
        spacing: 2
        Text {
            width: parent.width
            text: entry.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.onSurface
            font.pixelSize: 15
        }
        Text {
            visible: entry.subtitle.length > 0
            width: parent.width
            text: entry.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.onSurfaceVariant
            font.pixelSize: 12
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: entry.clicked()
    }
}
