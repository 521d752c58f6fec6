import QtQuick
import Moravine

// A full-width button of the player's sheets: filled in the primary colour,
// or outlined; an optional glyph before the label.
Rectangle {
    id: button
    property string text
    property bool outlined: false
    property string icon: ""
    signal clicked()

    implicitWidth: row.implicitWidth + 40
    implicitHeight: 44
    radius: height / 2
    color: outlined ? "transparent" : (mouse.pressed ? Qt.darker(Theme.primary, 1.15) : Theme.primary)
    border.width: outlined ? 1 : 0
    border.color: Theme.outline

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        PlayerIcon {
            visible: button.icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: button.icon
            size: 18
            color: button.outlined ? Theme.primary : Theme.onPrimary
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: button.outlined ? Theme.primary : Theme.onPrimary
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    Accessible.role: Accessible.Button
    Accessible.name: button.text
}
