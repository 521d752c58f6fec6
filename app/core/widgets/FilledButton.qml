import QtQuick
import Moravine

// A filled, rounded text button in the primary colour.
Rectangle {
    id: button
    property string text
    signal clicked()

    implicitWidth: label.implicitWidth + 40
    implicitHeight: 40
    radius: height / 2
    color: mouse.pressed ? Qt.darker(Theme.primary, 1.15) : Theme.primary
    opacity: enabled ? 1 : 0.5

    Text {
        textFormat: Text.PlainText
        id: label
        anchors.centerIn: parent
        text: button.text
        color: Theme.onPrimary
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
