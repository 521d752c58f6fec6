import QtQuick
import Moravine

// A rounded box of the player screens with its soft outer shadow, painted
// once and kept until its size or look changes (no redraw per frame). Fill
// it over the box it decorates: the shadow spreads outside its own bounds.
Item {
    id: box
    property real radius: 0
    property color color: "transparent"
    property color borderColor: "transparent"
    property real borderWidth: 0
    property color shadowColor: "transparent"
    property real shadowOffsetY: 0
    property real shadowBlur: 0

    BoxDecorationItem {
        id: painter
        anchors.fill: parent
        anchors.margins: -shadowExtent
        decoration.color: box.color
        decoration.borderColor: box.borderColor
        decoration.borderWidth: box.borderWidth
        decoration.topLeftRadius: box.radius
        decoration.topRightRadius: box.radius
        decoration.bottomRightRadius: box.radius
        decoration.bottomLeftRadius: box.radius
        decoration.hasShadow: box.shadowColor.a > 0
        decoration.shadowColor: box.shadowColor
        decoration.shadowOffsetY: box.shadowOffsetY
        decoration.shadowBlur: box.shadowBlur
    }
}
