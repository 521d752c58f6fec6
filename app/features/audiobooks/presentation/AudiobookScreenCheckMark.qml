import QtQuick
import Moravine

// A check box's box in the theme's colours: outlined while off, filled with
// the primary colour and a tick while on.
Rectangle {
    id: box
    property bool checked: false
    implicitWidth: 20
    implicitHeight: 20
    radius: 5
    color: checked ? Theme.primary : "transparent"
    border.width: checked ? 0 : 2
    border.color: Theme.onSurfaceVariant
    AudiobookScreenIcon {
        anchors.centerIn: parent
        visible: box.checked
        name: "check"
        size: 16
        color: Theme.onPrimary
    }
}
