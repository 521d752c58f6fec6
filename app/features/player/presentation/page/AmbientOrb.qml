import QtQuick
import Moravine

// A soft glow: a circle filled with a radial gradient from its colour at the
// centre to nothing at the rim; lets pointers through.
ArcGlyph {
    id: orb
    property real diameter: 400
    color: "white"
    width: diameter
    height: diameter
    stroked: false
    filled: true
    radialFade: true
}
