import QtQuick
import Moravine

// A rounded button in the secondary container colour, with an optional
// glyph before its plain-text label; faded (and not clickable) when
// disabled, in every theme.
Rectangle {
    id: button
    property string text
    property string glyph
    signal clicked()

    implicitWidth: label.implicitWidth + 40
    implicitHeight: 40
    radius: height / 2
    color: !enabled ? Theme.alpha(Theme.onSurface, 0.12)
         : mouse.pressed ? Qt.darker(Theme.secondaryContainer, 1.12) : Theme.secondaryContainer
    Accessible.role: Accessible.Button
    Accessible.name: text

    PlainLabel {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, button.width - 24)
        elide: Text.ElideRight
        text: (button.glyph !== "" ? button.glyph + "  " : "") + button.text
        color: button.enabled ? Theme.onSecondaryContainer : Theme.alpha(Theme.onSurface, 0.38)
        font.weight: Font.DemiBold
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
