import QtQuick
import Moravine

// A small rounded badge: a text on a translucent tint of its colour, or
// outlined.
Rectangle {
    id: badge
    property string text
    property color tint: Theme.primary
    property bool outlined: false
    property bool bold: true
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    width: implicitWidth
    height: implicitHeight
    radius: 6
    color: outlined ? "transparent" : Theme.alpha(tint, 0.16)
    border.color: outlined ? tint : "transparent"
    border.width: outlined ? 1 : 0
    Text {
        id: label
        anchors.centerIn: parent
        text: badge.text
        textFormat: Text.PlainText
        color: badge.tint
        font.pixelSize: 11
        font.bold: badge.bold
    }
}
