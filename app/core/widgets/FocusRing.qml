import QtQuick
import Moravine

// The ring around the row, card or tile the keyboard is on: laid over its
// parent, drawn while `shown` is true. Give it the parent's corner radius.
Rectangle {
    property bool shown: false
    objectName: "focus-ring"
    anchors.fill: parent
    visible: shown
    z: 10
    color: "transparent"
    border.color: Theme.primary
    border.width: 2
}
