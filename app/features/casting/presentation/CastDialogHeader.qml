import QtQuick
import Moravine

// The title row of a remote output's dialog: its glyph and its title.
Item {
    id: header
    property string icon
    property string text
    property color iconColor: Theme.primary

    implicitHeight: title.implicitHeight + 24
    implicitWidth: 20 + glyph.width + 10 + title.implicitWidth + 20

    CastGlyph {
        id: glyph
        objectName: "cast-dialog-header-icon"
        anchors { left: parent.left; leftMargin: 20; verticalCenter: title.verticalCenter }
        name: header.icon
        size: 22
        color: header.iconColor
    }
    // A long title wraps: the dialog is narrower than some languages' titles.
    Text {
        id: title
        objectName: "cast-dialog-title"
        anchors {
            left: glyph.right; leftMargin: 10; right: parent.right; rightMargin: 20
            top: parent.top; topMargin: 20
        }
        text: header.text
        textFormat: Text.PlainText
        color: Theme.onSurface
        font.pixelSize: 18
        font.weight: Font.Bold
        wrapMode: Text.WordWrap
    }
}
