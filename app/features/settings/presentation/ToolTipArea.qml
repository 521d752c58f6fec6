import QtQuick
import QtQuick.Controls

// A tool tip for a plain item: shown while `hovered`.
Item {
    property string text
    property bool hovered: false
    anchors.fill: parent
    ToolTip.visible: hovered && text !== ""
    ToolTip.delay: 500
    ToolTip.text: text
}
