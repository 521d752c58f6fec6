import QtQuick
import QtQuick.Controls
import Moravine

// A filled, rounded button of the audiobook screens: an icon before its
// words, or a progress ring in their place while `busy`.
Rectangle {
    id: button
    property string text
    property string icon
    property bool busy: false
    signal clicked()

    implicitWidth: Math.max(row.implicitWidth + 40, 96)
    implicitHeight: 40
    radius: height / 2
    color: mouse.pressed ? Qt.darker(Theme.primary, 1.15) : Theme.primary
    opacity: enabled ? 1 : 0.5

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        visible: !button.busy
        AudiobookScreenIcon {
            visible: button.icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: button.icon
            size: 18
            color: Theme.onPrimary
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            color: Theme.onPrimary
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }
    BusyIndicator {
        anchors.centerIn: parent
        width: 24
        height: 24
        running: button.busy
        visible: running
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
