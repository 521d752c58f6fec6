import QtQuick
import Moravine

// A label on the left and its value on the right; the value can be
// selected for copying when `selectable` is set.
Item {
    id: row
    property string label
    property string value
    property bool selectable: false

    width: parent ? parent.width : 0
    height: Math.max(labelText.implicitHeight, valueText.implicitHeight) + 8

    Text {
        textFormat: Text.PlainText
        id: labelText
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        text: row.label
        color: Theme.onSurfaceVariant
        font.pixelSize: 14
    }
    TextEdit {
        id: valueText
        objectName: row.objectName + "-value"
        anchors { left: labelText.right; leftMargin: 16; right: parent.right; verticalCenter: parent.verticalCenter }
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.Wrap
        readOnly: true
        selectByMouse: row.selectable
        activeFocusOnPress: row.selectable
        text: row.value
        textFormat: Text.PlainText
        color: Theme.onSurface
        font.pixelSize: 14
    }
}
