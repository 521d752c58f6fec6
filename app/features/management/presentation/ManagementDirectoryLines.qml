import QtQuick
import QtQuick.Controls
import Moravine

// The directories of a library, one line each (selectable path, a red note
// for a directory gone from the disk, an optional remove button), or
// the "no folder mounted yet" line when there are none.
Column {
    id: lines
    property var directories: []
    property bool removable: false
    property string keyPrefix: ""
    signal removeRequested(var directory)

    spacing: 4

    Text {
        textFormat: Text.PlainText
        visible: lines.directories.length === 0
        objectName: lines.keyPrefix + "no-directories"
        text: L10n.current.text("management.noDirectories")
        color: Theme.onSurfaceVariant
        font.pixelSize: 13
    }
    Repeater {
        model: lines.directories
        Item {
            required property var modelData
            width: lines.width
            height: Math.max(pathColumn.implicitHeight, removeButton.visible ? removeButton.height : 0) + 4
            Column {
                id: pathColumn
                anchors { left: parent.left; right: removeButton.visible ? removeButton.left : parent.right; verticalCenter: parent.verticalCenter }
                TextEdit {
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    wrapMode: Text.Wrap
                    text: modelData.path
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                    font.pixelSize: 13
                }
                Text {
                    textFormat: Text.PlainText
                    visible: modelData.missing === true
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: "⚠ " + L10n.current.text("management.directoryMissing")
                    color: "#D9534F"
                    font.pixelSize: 12
                }
            }
            ThemedButton {
                id: removeButton
                objectName: lines.keyPrefix + "remove-" + modelData.id
                visible: lines.removable
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                look: "text"
                text: "✕"
                ToolTip.visible: hovered
                ToolTip.text: L10n.current.text("management.catalog.removeDirectory")
                onClicked: lines.removeRequested(modelData)
            }
        }
    }
}
