import QtQuick
import Moravine

// The ring over a list that is pulled down past its top: it fills as the
// list is pulled (a release past `threshold` asks for a reload) and turns
// while `refreshing` is true. Laid over the list's top edge; it takes no
// input.
Item {
    id: indicator
    property Flickable view
    property bool refreshing: false
    property real threshold: 64
    readonly property real pull: view ? Math.max(0, view.originY - view.contentY) : 0
    readonly property bool pulling: pull > 4
    visible: pulling || refreshing
    width: 40
    height: 40
    y: refreshing ? 16 : Math.min(pull, threshold + 16) - height / 2
    Behavior on y { enabled: !indicator.pulling; NumberAnimation { duration: 160 } }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.surfaceContainerHigh
        border.color: Theme.outlineVariant
        border.width: 1
    }
    ArcGlyph {
        id: ring
        objectName: "pull-refresh-ring"
        anchors.centerIn: parent
        width: 22
        height: 22
        radius: 9
        strokeWidth: 2.5
        color: Theme.primary
        startAngle: -90
        sweepAngle: indicator.refreshing ? 270 : 300 * Math.min(1, indicator.pull / indicator.threshold)
        RotationAnimator on rotation {
            running: indicator.refreshing && indicator.visible
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
        }
    }
}
