import QtQuick
import Moravine

// A message in place of the download list: an icon beside its text.
Row {
    id: card
    // A NavigationIcon name.
    property string icon
    property alias text: label.text
    property color textColor: Theme.onSurfaceVariant
    property color iconColor: textColor
    // The object name of the text (kept for the page's readers).
    property string textObjectName

    spacing: 12

    NavigationIcon {
        objectName: card.objectName + "-icon"
        anchors.verticalCenter: parent.verticalCenter
        name: card.icon
        size: 22
        color: card.iconColor
    }
    Text {
        id: label
        objectName: card.textObjectName
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, card.width - 34)
        textFormat: Text.PlainText
        color: card.textColor
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }
}
