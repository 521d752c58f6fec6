import QtQuick
import QtQuick.Shapes
import Moravine

// The mini player's progress ring: a faint full circle, then the played part
// (progress from 0 to 1, clamped) from the top, clockwise, with round ends;
// no arc at all at 0.
Shape {
    id: ring
    objectName: "mini-player-ring"
    property real progress: 0
    property color trackColor: Theme.alpha(Theme.outlineVariant, 0.3)
    property color progressColor: Theme.primary
    readonly property real strokeWidth: 2.8
    // Half the stroke and 1.5 inside the edge.
    readonly property real radius: width / 2 - strokeWidth / 2 - 1.5
    readonly property real played: Math.max(0, Math.min(1, progress))

    ShapePath {
        fillColor: "transparent"
        strokeColor: ring.trackColor
        strokeWidth: ring.strokeWidth
        PathAngleArc {
            centerX: ring.width / 2; centerY: ring.height / 2
            radiusX: ring.radius; radiusY: ring.radius
            startAngle: 0; sweepAngle: 360
        }
    }
    ShapePath {
        fillColor: "transparent"
        strokeColor: ring.played > 0 ? ring.progressColor : "transparent"
        strokeWidth: ring.strokeWidth
        capStyle: ShapePath.RoundCap
        PathAngleArc {
            centerX: ring.width / 2; centerY: ring.height / 2
            radiusX: ring.radius; radiusY: ring.radius
            startAngle: -90
            // In 2° steps (under a pixel of the ring): a report that moves
            // it by less changes nothing on screen.
            sweepAngle: 2 * Math.round(180 * ring.played)
        }
    }
}
