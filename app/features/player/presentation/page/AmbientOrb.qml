import QtQuick
import Moravine

// A soft glow: a circle filled with a radial gradient from its colour at the
// centre to nothing at the rim; lets pointers through.
//
// The software renderer draws a glyph afresh, the whole of it, whenever any
// part of it lies under something that changed (the times, the slider): there
// the glow is painted once into an image of its own, and a frame copies only
// the part of it that was covered.
Item {
    id: orb
    property real diameter: 400
    property color color: "white"
    width: diameter
    height: diameter
    // Whether the glow on screen is of the colour asked (the painted form
    // paints later, in a frame of its own).
    readonly property bool drawn: glyph.item !== null && (glyph.item.paintedGlow === undefined
                                                          || Qt.colorEqual(glyph.item.paintedGlow, orb.color))

    Loader {
        id: glyph
        anchors.fill: parent
        sourceComponent: GraphicsInfo.api === GraphicsInfo.Software ? painted : drawn
    }

    Component {
        id: drawn
        ArcGlyph {
            color: orb.color
            stroked: false
            filled: true
            radialFade: true
        }
    }

    Component {
        id: painted
        Canvas {
            readonly property color glow: orb.color
            property color paintedGlow: "transparent"
            onGlowChanged: requestPaint()
            onPainted: paintedGlow = glow
            onPaint: {
                const ctx = getContext("2d")
                const r = orb.diameter / 2
                ctx.reset()
                const gradient = ctx.createRadialGradient(r, r, 0, r, r, r)
                gradient.addColorStop(0, glow)
                gradient.addColorStop(1, "transparent")
                ctx.fillStyle = gradient
                ctx.beginPath()
                ctx.arc(r, r, r, 0, 2 * Math.PI)
                ctx.fill()
            }
        }
    }
}
