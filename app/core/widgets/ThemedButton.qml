import QtQuick
import QtQuick.Controls
import Moravine

// A text button in the theme's colours, for the places where a stock
// control would be drawn in the platform's light style: `look` is "filled"
// (primary), "tonal" (secondary container), "outlined" or "text". While
// disabled it is drawn in the theme's disabled ink on a faint fill, so its
// label stays readable in both themes. "danger" is filled in the error
// colour, for a destructive confirmation. `busy` shows a small spinner in
// front of the label.
Rectangle {
    id: button
    property string text
    property string look: "tonal"
    property bool busy: false
    readonly property bool hovered: mouse.containsMouse
    readonly property bool pressed: mouse.pressed
    signal clicked()

    readonly property bool _plain: look === "outlined" || look === "text"
    readonly property color _ink: !enabled ? Theme.alpha(Theme.onSurface, 0.38)
                                 : look === "filled" ? Theme.onPrimary
                                 : look === "danger" ? Theme.onError
                                 : look === "tonal" ? Theme.onSecondaryContainer : Theme.primary

    implicitWidth: row.implicitWidth + (look === "text" ? 20 : 32)
    implicitHeight: 36
    radius: height / 2
    activeFocusOnTab: true
    color: _plain ? (mouse.pressed ? Theme.alpha(Theme.primary, 0.14) : mouse.containsMouse && enabled ? Theme.alpha(Theme.primary, 0.08) : "transparent")
         : !enabled ? Theme.alpha(Theme.onSurface, 0.12)
         : look === "filled" ? (mouse.pressed ? Qt.darker(Theme.primary, 1.15) : Theme.primary)
         : look === "danger" ? (mouse.pressed ? Qt.darker(Theme.error, 1.15) : Theme.error)
         : (mouse.pressed ? Qt.darker(Theme.secondaryContainer, 1.1) : Theme.secondaryContainer)
    border.width: look === "outlined" ? 1 : (activeFocus ? 2 : 0)
    border.color: activeFocus ? Theme.primary : enabled ? Theme.outline : Theme.alpha(Theme.onSurface, 0.12)

    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onSpacePressed: if (enabled) button.clicked()
    Keys.onReturnPressed: if (enabled) button.clicked()

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        BusyIndicator {
            visible: button.busy
            running: visible
            width: 16; height: 16
            anchors.verticalCenter: parent.verticalCenter
            palette.dark: button._ink
            palette.text: button._ink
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
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
