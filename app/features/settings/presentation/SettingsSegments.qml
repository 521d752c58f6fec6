import QtQuick
import QtQuick.Controls
import Moravine

// A row of segments, one of them selected. `options` is a list of
// {value, text} with an optional `tip` shown as the segment's tooltip while
// the pointer rests on it; each segment's identifier is the choice's
// identifier followed by "-" and its value.
Rectangle {
    id: root
    property var options: []
    property string selected
    property real maxWidth: 100000
    signal chosen(string value)

    implicitHeight: 36
    implicitWidth: Math.min(maxWidth, segments.implicitWidth)
    width: parent ? Math.min(parent.width, maxWidth) : implicitWidth
    height: implicitHeight
    radius: 10
    color: Theme.segmentedColor
    border.color: Theme.segmentedBorderColor
    border.width: Math.max(1, Theme.segmentedBorderWidth)
    opacity: enabled ? 1 : 0.45

    Row {
        id: segments
        anchors.fill: parent
        anchors.margins: 2
        Repeater {
            model: root.options
            Rectangle {
                id: segment
                required property var modelData
                required property int index
                objectName: root.objectName + "-" + modelData.value
                readonly property bool isSelected: modelData.value === root.selected
                width: segments.width / Math.max(1, root.options.length)
                height: segments.height
                radius: 8
                color: isSelected ? Theme.segmentedSelectedColor : (hit.containsMouse ? Theme.alpha(Theme.onSurface, 0.06) : "transparent")
                Text {
                    anchors.centerIn: parent
                    width: parent.width - 8
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: segment.modelData.text
                    textFormat: Text.PlainText
                    color: segment.isSelected ? Theme.onSecondaryContainer : Theme.onSurface
                    font.pixelSize: 13
                    font.weight: segment.isSelected ? Font.DemiBold : Font.Normal
                }
                MouseArea {
                    id: hit
                    anchors.fill: parent
                    hoverEnabled: true
                    enabled: root.enabled
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (!segment.isSelected) root.chosen(segment.modelData.value)
                }
                ToolTip.visible: hit.containsMouse && (segment.modelData.tip || "") !== ""
                ToolTip.text: segment.modelData.tip || ""
                ToolTip.delay: 500
            }
        }
    }
}
