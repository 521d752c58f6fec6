import QtQuick
import QtQuick.Controls
import Moravine

// A stock button drawn in the theme's colours (light, dark and glass)
// instead of the window palette, with every Button's API kept (click(), a
// dialog button box's roles, `flat`, `highlighted`). Filled in the
// secondary container colour; a flat one has no fill until hovered; a
// highlighted one is filled in the primary colour, a `destructive` one (the
// confirmation of a removal) in the error colour. The label is plain text
// in `labelColor`; while disabled, the theme's disabled ink on a faint fill.
//
//   ThemedPushButton { text: L10n.current.text("account.save"); onClicked: ... }
Button {
    id: control
    property bool destructive: false
    property color labelColor: !enabled ? Theme.alpha(Theme.onSurface, 0.38)
                             : destructive ? Theme.onError
                             : highlighted ? Theme.onPrimary
                             : flat ? Theme.primary : Theme.onSecondaryContainer

    leftPadding: 16
    rightPadding: 16
    topPadding: 6
    bottomPadding: 6

    contentItem: PlainLabel {
        text: control.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: control.labelColor
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 36
        radius: height / 2
        color: control.flat ? (control.down ? Theme.alpha(Theme.primary, 0.14)
                                            : control.hovered && control.enabled ? Theme.alpha(Theme.primary, 0.08) : "transparent")
             : !control.enabled ? Theme.alpha(Theme.onSurface, 0.12)
             : control.destructive ? (control.down ? Qt.darker(Theme.error, 1.15) : Theme.error)
             : control.highlighted ? (control.down ? Qt.darker(Theme.primary, 1.15) : Theme.primary)
             : control.down ? Qt.darker(Theme.secondaryContainer, 1.1) : Theme.secondaryContainer
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.primary
    }
}
