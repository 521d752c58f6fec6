import QtQuick
import Moravine

// A card: the theme's card colour, border and corner (light, dark and glass
// themes each give theirs), with its children laid out inside a padding.
// It is as tall as its children; given a height, its children's area is
// that height less the padding, so they may anchor to it.
//
//   Card { Column { width: parent.width; Heading { text: ... } } }
//   Card { height: 84; padding: 0; Notice { anchors.fill: parent } }
Rectangle {
    id: card
    default property alias body: inner.data
    property real padding: 16

    width: parent ? parent.width : 0
    implicitHeight: inner.childrenRect.height + 2 * padding
    radius: 16
    color: Theme.cardColor
    border.color: Theme.cardBorderColor
    border.width: Theme.cardBorderWidth

    Item {
        id: inner
        x: card.padding
        y: card.padding
        width: Math.max(0, card.width - 2 * card.padding)
        height: Math.max(0, card.height - 2 * card.padding)
    }
}
