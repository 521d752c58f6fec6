import QtQuick
import QtQuick.Controls
import Moravine

// A menu row drawn in the theme's colours. A checkable row shows a tick in
// a column of its own at the left while checked; the label always starts
// after that column, so the tick never covers it. It behaves as the stock
// menu item: `checked`, `triggered()`.
MenuItem {
    id: control
    implicitHeight: 40
    leftPadding: 12
    rightPadding: 16
    spacing: 10
    readonly property real tickColumn: control.checkable ? 18 : 0

    indicator: Text {
        objectName: "menu-item-tick"
        x: control.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        width: control.tickColumn
        visible: control.checkable && control.checked
        text: "✓"
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        color: Theme.primary
        font.pixelSize: 15
        font.bold: true
    }
    contentItem: Text {
        leftPadding: control.tickColumn > 0 ? control.tickColumn + control.spacing : 0
        text: control.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: !control.enabled ? Theme.alpha(Theme.onSurface, 0.38)
             : control.checked ? Theme.primary : Theme.onSurface
        font.pixelSize: 14
        font.weight: control.checked ? Font.DemiBold : Font.Normal
    }
    background: Rectangle {
        implicitWidth: 160
        radius: 8
        color: control.highlighted || control.down ? Theme.alpha(Theme.onSurface, control.down ? 0.12 : 0.08) : "transparent"
    }
}
