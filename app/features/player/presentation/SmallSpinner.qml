import QtQuick
import Moravine

// An indeterminate circular progress indicator: a turning three-quarter arc.
Item {
    id: spinner
    property real size: 19
    property real stroke: 2
    property color color: Theme.primary

    implicitWidth: size
    implicitHeight: size

    ArcGlyph {
        id: arc
        anchors.fill: parent
        radius: (spinner.size - spinner.stroke) / 2
        strokeWidth: spinner.stroke
        color: spinner.color
        sweepAngle: 270
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}
