import QtQuick
import Moravine

// The part of a left-hand corner square outside its quarter circle, filled
// in `color`: laid over a box's top left (or, with `atBottom`, bottom left)
// corner it rounds that corner against a ground of that colour.
PathGlyph {
    id: cap
    property real radius: 24
    property bool atBottom: false

    width: radius
    height: radius
    color: "black"
    viewSize: 0
    stroked: false
    filled: true
    // From the corner itself, along one edge, round the curve, back.
    path: atBottom ? `M0 ${radius} H${radius} A${radius} ${radius} 0 0 1 0 0 Z`
                   : `M0 0 H${radius} A${radius} ${radius} 0 0 0 0 ${radius} Z`
}
