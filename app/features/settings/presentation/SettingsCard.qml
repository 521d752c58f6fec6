import QtQuick
import Moravine

// A card of the settings screens: its content stacked top to bottom.
Rectangle {
    id: card
    default property alias content: column.data
    property alias spacing: column.spacing
    property int padding: 16

    width: parent ? parent.width : 0
    implicitHeight: column.implicitHeight + padding * 2
    height: implicitHeight
    radius: Theme.cardRadius > 0 ? Theme.cardRadius : 16
    color: Theme.cardColor
    border.color: Theme.cardBorderColor
    border.width: Theme.cardBorderWidth

    Column {
        id: column
        x: card.padding
        y: card.padding
        width: card.width - card.padding * 2
        spacing: 8
    }
}
