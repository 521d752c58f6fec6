import QtQuick
import QtQuick.Controls
import Moravine

// A drop-down of names from devices and servers: the chosen name and every
// entry of the list are plain text, cut with an ellipsis.
ComboBox {
    id: box
    implicitHeight: 36
    // A glyph drawn before every entry of the list ("speaker" …), or none.
    property string entryIcon: ""
    contentItem: Text {
        objectName: box.objectName !== "" ? box.objectName + "-text" : ""
        leftPadding: 12
        rightPadding: box.indicator ? box.indicator.width + 8 : 8
        text: box.displayText
        textFormat: Text.PlainText
        color: Theme.onSurface
        font.pixelSize: 13
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    delegate: ItemDelegate {
        id: entry
        required property var modelData
        required property int index
        width: box.popup ? box.popup.width : box.width
        highlighted: box.highlightedIndex === index
        contentItem: Row {
            spacing: 8
            PlayerIcon {
                visible: box.entryIcon !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: box.entryIcon
                size: 18
                color: Theme.onSurfaceVariant
            }
            Text {
                width: parent.width - (box.entryIcon !== "" ? 26 : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: box.textRole !== "" && entry.modelData ? String(entry.modelData[box.textRole] ?? "") : String(entry.modelData ?? "")
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 13
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
