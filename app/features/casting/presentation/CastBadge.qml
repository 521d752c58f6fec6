import QtQuick
import Moravine

// A small bold label on a tinted background.
Rectangle {
    id: badge
    property string text
    property color tint: Theme.primary
    property bool solid: false
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: 6
    color: solid ? tint : Theme.alpha(tint, 0.14)
    Text {
        id: label
        anchors.centerIn: parent
        text: badge.text
        textFormat: Text.PlainText
        color: badge.solid ? Theme.onPrimary : badge.tint
        font.pixelSize: 11
        font.weight: Font.Bold
    }
}
