import QtQuick
import Moravine

// A one-pixel rule across its parent.
Rectangle {
    width: parent ? parent.width : 0
    height: 1
    implicitHeight: 1
    color: Theme.outlineVariant
}
