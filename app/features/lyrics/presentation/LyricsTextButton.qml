import QtQuick
import Moravine

// A flat text button of the lyric views, in the primary colour; dimmed and
// inert while disabled. An optional glyph before the label.
Item {
    id: button
    property string text
    property string icon: ""
    signal clicked()

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 36

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        // Shown only while it tints: every frame walks each shown item.
        visible: color.a > 0
        color: Theme.alpha(Theme.primary, mouse.pressed ? 0.16 : mouse.containsMouse ? 0.08 : 0)
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        LyricsIcon {
            visible: button.icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: button.icon
            size: 16
            color: label.color
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            textFormat: Text.PlainText
            color: button.enabled ? Theme.primary : Theme.alpha(Theme.onSurface, 0.38)
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    Accessible.role: Accessible.Button
    Accessible.name: button.text
}
