import QtQuick
import Moravine

// A choice chip of the player's sheets: outlined, filled while selected.
Rectangle {
    id: chip
    property string text
    property bool selected: false
    signal clicked()

    implicitWidth: label.implicitWidth + 28
    implicitHeight: 34
    radius: Theme.chipFullyRounded ? height / 2 : Theme.chipRadius
    color: selected ? Theme.chipSelectedColor : Theme.chipColor
    border.width: Theme.chipBorderWidth
    border.color: selected ? Theme.primary : Theme.chipBorderColor

    Text {
        textFormat: Text.PlainText
        id: label
        anchors.centerIn: parent
        text: chip.text
        color: chip.selected ? Theme.onSecondaryContainer : Theme.onSurface
        font.pixelSize: 13
        font.weight: chip.selected ? Font.DemiBold : Font.Normal
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.clicked()
    }
    Accessible.role: Accessible.RadioButton
    Accessible.name: chip.text
    Accessible.checked: chip.selected
}
