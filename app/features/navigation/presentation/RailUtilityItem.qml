import QtQuick
import QtQuick.Controls
import Moravine

// A utility entry at the foot of the side rail: a 20-pixel icon and, unless
// compact, its label; compact shows the label as a tooltip.
//
// The item is its own pointer area, and the icon and the label are placed
// in it directly: every frame walks each item of the rail.
MouseArea {
    id: item
    property string icon
    property string label
    property bool compact: false
    signal tapped()

    implicitHeight: 40
    hoverEnabled: true
    cursorShape: Qt.PointingHandCursor
    onClicked: item.tapped()

    Rectangle {
        anchors.fill: parent
        radius: 14
        // Shown, and in the item, only while it tints: every frame walks
        // each item in the scene, hidden ones too. Below the glyph.
        visible: color.a > 0
        parent: color.a > 0 ? item : null
        z: -1
        color: Theme.alpha(Theme.onSurface, item.containsMouse ? 0.06 : 0)
    }
    // The icon, then 12 to its right the label, both centred down the item.
    NavigationIcon {
        id: glyph
        x: item.compact ? (item.width - glyph.width) / 2 : 12
        anchors.verticalCenter: parent.verticalCenter
        name: item.icon
        size: 20
        color: Theme.onSurfaceVariant
    }
    Text {
        textFormat: Text.PlainText
        objectName: "rail-utility-label"
        visible: !item.compact
        x: glyph.x + glyph.width + 12
        anchors.verticalCenter: parent.verticalCenter
        width: item.width - 12 - glyph.width - 12 - 4
        text: item.label
        color: Theme.onSurfaceVariant
        // The longer labels ("Download management") take a second line
        // rather than lose their end; elision is the last resort.
        font.pixelSize: 14
        font.weight: Font.Medium
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
    Accessible.role: Accessible.Button
    Accessible.name: item.label
    ToolTip.visible: item.compact && item.containsMouse
    ToolTip.delay: 500
    ToolTip.text: item.label
}
