import QtQuick
import Moravine

// A small button of the cast screens: "filled" in the primary colour,
// "tonal" on the secondary container, or "outlined"; dimmed while disabled.
Rectangle {
    id: button
    property string text
    property string icon: ""
    property string look: "tonal"
    signal clicked()

    readonly property color _ink: !enabled ? Theme.alpha(Theme.onSurface, 0.38)
                                 : look === "filled" ? Theme.onPrimary
                                 : look === "tonal" ? Theme.onSecondaryContainer : Theme.primary
    implicitWidth: row.implicitWidth + 28
    implicitHeight: 34
    radius: height / 2
    color: look === "outlined" ? "transparent"
         : !enabled ? Theme.alpha(Theme.onSurface, 0.12)
         : look === "filled" ? (mouse.pressed ? Qt.darker(Theme.primary, 1.15) : Theme.primary)
         : (mouse.pressed ? Qt.darker(Theme.secondaryContainer, 1.1) : Theme.secondaryContainer)
    border.width: look === "outlined" ? 1 : 0
    border.color: enabled ? Theme.outline : Theme.alpha(Theme.onSurface, 0.12)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        PlayerIcon {
            visible: button.icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: button.icon
            size: 16
            color: button._ink
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            textFormat: Text.PlainText
            color: button._ink
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
