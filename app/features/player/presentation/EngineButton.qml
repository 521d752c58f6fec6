import QtQuick
import Moravine

// One of the quality sheet's two engine buttons: glyph over a one-line label,
// in the accent colour while selected.
Rectangle {
    id: button
    property string label
    property string icon
    property bool selected: false
    property color accentColor: Theme.primary
    signal tapped()

    implicitHeight: column.implicitHeight + 20
    radius: 12
    color: selected ? Theme.alpha(accentColor, 0.16) : Theme.alpha(Theme.onSurface, 0.06)
    border.width: 1
    border.color: selected ? Theme.alpha(accentColor, 0.7) : "transparent"

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width - 20
        spacing: 4
        PlayerIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: button.icon
            size: 15
            color: button.selected ? button.accentColor : Theme.alpha(Theme.onSurface, 0.6)
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: button.label
            elide: Text.ElideRight
            maximumLineCount: 1
            // 11.5 pixels (at 96 dots per inch).
            font.pointSize: 8.625
            font.weight: button.selected ? Font.ExtraBold : Font.DemiBold
            color: button.selected ? button.accentColor : Theme.alpha(Theme.onSurface, 0.66)
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tapped()
    }
    Accessible.role: Accessible.Button
    Accessible.name: button.label
    Accessible.checked: button.selected
}
