import QtQuick
import Moravine

// A card: the theme's card colour, border and corner (light, dark and glass
// themes each give theirs), with its children laid out inside a padding.
//
//   Card { Column { width: parent.width; Heading { text: ... } } }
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
        height: childrenRect.height
    }
}
