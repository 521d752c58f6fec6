import QtQuick
import Moravine

// A small plate on a video's cover: the theme's primary colour for the
// accent tone, translucent black otherwise.
Rectangle {
    id: badge
    property string text
    property bool accent: false
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    width: visible ? implicitWidth : 0
    radius: 5
    color: accent ? Theme.primary : Qt.rgba(0, 0, 0, 0.55)
    Text {
        id: label
        anchors.centerIn: parent
        text: badge.text
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }
}
