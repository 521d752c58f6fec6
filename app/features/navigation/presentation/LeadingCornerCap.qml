import QtQuick
import QtQuick.Shapes

// The part of a left-hand corner square outside its quarter circle, filled
// in `color`: laid over a box's top left (or, with `atBottom`, bottom left)
// corner it rounds that corner against a ground of that colour.
Shape {
    id: cap
    property real radius: 24
    property color color: "black"
    property bool atBottom: false

    width: radius
    height: radius
    antialiasing: true

    ShapePath {
        strokeWidth: -1
        fillColor: cap.color
        // From the corner itself, along one edge, round the curve, back.
        startX: 0
        startY: cap.atBottom ? cap.radius : 0
        PathLine { x: cap.radius; y: cap.atBottom ? cap.radius : 0 }
        PathArc {
            x: 0
            y: cap.atBottom ? 0 : cap.radius
            radiusX: cap.radius
            radiusY: cap.radius
            direction: cap.atBottom ? PathArc.Clockwise : PathArc.Counterclockwise
        }
        PathLine { x: 0; y: cap.atBottom ? cap.radius : 0 }
    }
}
