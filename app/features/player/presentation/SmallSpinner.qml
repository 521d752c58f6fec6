import QtQuick
import QtQuick.Shapes
import Moravine

// An indeterminate circular progress indicator: a turning three-quarter arc.
Item {
    id: spinner
    property real size: 19
    property real stroke: 2
    property color color: Theme.primary

    implicitWidth: size
    implicitHeight: size

    Shape {
        id: arc
        anchors.fill: parent
        ShapePath {
            fillColor: "transparent"
            strokeColor: spinner.color
            strokeWidth: spinner.stroke
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: spinner.size / 2
                centerY: spinner.size / 2
                radiusX: (spinner.size - spinner.stroke) / 2
                radiusY: (spinner.size - spinner.stroke) / 2
                startAngle: 0
                sweepAngle: 270
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}
