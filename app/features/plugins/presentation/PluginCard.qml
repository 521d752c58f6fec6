import QtQuick
import Moravine

// A card of the plug-in pages: the theme's card surface with 16 px inside.
Rectangle {
    default property alias body: inner.data
    property real padding: 16
    width: parent ? parent.width : 0
    height: inner.childrenRect.height + padding * 2
    radius: 16
    color: Theme.cardColor
    border.color: Theme.cardBorderColor
    border.width: Theme.cardBorderWidth
    Item {
        id: inner
        x: parent.padding
        y: parent.padding
        width: parent.width - parent.padding * 2
    }
}
