import QtQuick
import QtQuick.Shapes

// A soft glow: a circle filled with a radial gradient from its colour at the
// centre to nothing at the rim; lets pointers through.
Shape {
    id: orb
    property real diameter: 400
    property color color: "white"
    width: diameter
    height: diameter
    ShapePath {
        strokeColor: "transparent"
        fillGradient: RadialGradient {
            centerX: orb.diameter / 2
            centerY: orb.diameter / 2
            centerRadius: orb.diameter / 2
            focalX: centerX
            focalY: centerY
            GradientStop { position: 0; color: orb.color }
            GradientStop { position: 1; color: "transparent" }
        }
        PathAngleArc {
            centerX: orb.diameter / 2
            centerY: orb.diameter / 2
            radiusX: orb.diameter / 2
            radiusY: orb.diameter / 2
            startAngle: 0
            sweepAngle: 360
        }
    }
}
