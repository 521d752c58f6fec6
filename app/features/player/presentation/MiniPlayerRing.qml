import QtQuick
import Moravine

// The mini player's progress ring: a faint full circle, then the played part
// (progress from 0 to 1, clamped) from the top, clockwise, with round ends;
// no arc at all at 0.
Item {
    id: ring
    objectName: "mini-player-ring"
    property real progress: 0
    property color trackColor: Theme.alpha(Theme.outlineVariant, 0.3)
    property color progressColor: Theme.primary
    readonly property real strokeWidth: 2.8
    // Half the stroke and 1.5 inside the edge.
    readonly property real radius: width / 2 - strokeWidth / 2 - 1.5
    readonly property real played: Math.max(0, Math.min(1, progress))

    ArcGlyph {
        anchors.fill: parent
        radius: ring.radius
        strokeWidth: ring.strokeWidth
        color: ring.trackColor
        capStyle: Qt.SquareCap
    }
    ArcGlyph {
        anchors.fill: parent
        visible: ring.played > 0
        radius: ring.radius
        strokeWidth: ring.strokeWidth
        color: ring.progressColor
        startAngle: -90
        // In 2° steps (under a pixel of the ring): a report that moves
        // it by less changes nothing on screen.
        sweepAngle: 2 * Math.round(180 * ring.played)
    }
}
