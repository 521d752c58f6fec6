import QtQuick
import QtQuick.Controls
import Moravine

// A compact row with a title, a subtitle and a switch; `toggled` carries
// the new value (the owner stores it, the row shows what it is given).
// With `icon`, a glyph leads the row, in the primary colour while on.
Item {
    id: row
    property string title
    property string subtitle
    property string icon: ""
    property bool checked: false
    signal toggled(bool value)

    implicitHeight: Math.max(texts.implicitHeight, toggle.implicitHeight) + 8
    CastGlyph {
        id: leading
        objectName: row.objectName + "-icon"
        visible: row.icon !== ""
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        name: row.icon
        size: 24
        color: row.checked ? Theme.primary : Theme.onSurfaceVariant
    }
    Column {
        id: texts
        anchors {
            left: leading.visible ? leading.right : parent.left; leftMargin: leading.visible ? 12 : 0
            right: toggle.left; rightMargin: 8; verticalCenter: parent.verticalCenter
        }
        spacing: 2
        Text {
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 14
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            text: row.subtitle
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }
    Switch {
        id: toggle
        objectName: row.objectName + "-switch"
        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
        checked: row.checked
        indicator: Rectangle {
            implicitWidth: 44
            implicitHeight: 24
            x: toggle.leftPadding
            y: (toggle.height - height) / 2
            radius: height / 2
            color: toggle.checked ? Theme.switchTrackOnColor : Theme.switchTrackOffColor
            border.width: Theme.switchOutlineWidth
            border.color: toggle.checked ? Theme.switchOutlineOnColor : Theme.switchOutlineOffColor
            Rectangle {
                width: toggle.checked ? 18 : 14
                height: width
                radius: width / 2
                anchors.verticalCenter: parent.verticalCenter
                x: toggle.checked ? parent.width - width - 3 : 5
                color: toggle.checked ? Theme.switchThumbOnColor : Theme.switchThumbOffColor
            }
        }
        onToggled: {
            const value = checked
            checked = Qt.binding(() => row.checked)
            row.toggled(value)
        }
    }
}
