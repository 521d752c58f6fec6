import QtQuick
import Moravine

// The seek slider in milliseconds: the played part, the buffered part (never
// behind the thumb, never past the end) and the thumb. A drag moves only the
// thumb; the player seeks once, at release. A change of track or length, or
// losing `seekEnabled`, drops a running drag without seeking.
Item {
    id: slider
    objectName: "player-progress-slider"
    property PlayerPageModel model
    property bool seekEnabled: model ? model.seekable : false

    readonly property real maximum: model && model.durationMs > 0 ? Math.round(model.durationMs) : 1
    readonly property real playbackValue: model ? Math.max(0, Math.min(Math.round(model.positionMs), model.durationMs > 0 ? Math.round(model.durationMs) : 0)) : 0
    property var dragValue: null
    property bool dragging: false
    readonly property real value: Math.max(0, Math.min(maximum, dragValue !== null ? dragValue : playbackValue))
    readonly property real bufferedValue: model ? Math.max(value, Math.min(maximum, Math.round(model.bufferMs))) : 0

    implicitHeight: 22

    function dropDrag() { dragValue = null; dragging = false }
    readonly property string dragKey: model ? model.trackId + "|" + model.durationMs : ""
    onDragKeyChanged: dropDrag()
    onSeekEnabledChanged: if (!seekEnabled) dropDrag()

    // Lengths on screen are whole pixels: a position report that moves the
    // played part by less than a pixel changes nothing on screen.
    function pixels(fraction, length) { return Math.round(Math.max(0, Math.min(1, fraction)) * length) }

    function valueAt(x) { return Math.max(0, Math.min(maximum, (x - track.x) / Math.max(1, track.width) * maximum)) }

    Rectangle {
        id: track
        x: 8
        width: parent.width - 16
        height: 3
        radius: 1.5
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.surfaceContainerHighest
        Rectangle {
            height: parent.height
            radius: parent.radius
            width: slider.pixels(slider.bufferedValue / slider.maximum, parent.width)
            color: Theme.alpha(Theme.primary, 0.35)
        }
        Rectangle {
            objectName: "player-progress-played"
            height: parent.height
            radius: parent.radius
            width: slider.pixels(slider.value / slider.maximum, parent.width)
            color: Theme.primary
        }
    }
    // The touch halo around the thumb while it is held; in the slider only
    // then (a hidden item keeps its nodes in the scene graph, walked in
    // every frame), over the track and under the thumb.
    Rectangle {
        objectName: "player-progress-overlay"
        width: 28
        height: 28
        radius: 14
        y: Math.round((slider.height - height) / 2)
        x: thumb.x + thumb.width / 2 - width / 2
        color: Theme.alpha(Theme.primary, 0.27)
        visible: touch.pressed
        parent: touch.pressed ? slider : null
    }
    Rectangle {
        id: thumb
        objectName: "player-progress-thumb"
        width: 12
        height: 12
        radius: 6
        anchors.verticalCenter: parent.verticalCenter
        x: track.x + slider.pixels(slider.value / slider.maximum, track.width) - width / 2
        z: 1
        color: Theme.onSurface
        visible: slider.seekEnabled || slider.value > 0
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: slider.seekEnabled
        preventStealing: true
        onPressed: mouse => {
            slider.dragValue = slider.valueAt(mouse.x)
            slider.dragging = true
        }
        onPositionChanged: mouse => { if (slider.dragging) slider.dragValue = slider.valueAt(mouse.x) }
        onReleased: mouse => {
            if (!slider.dragging) return
            const end = Math.max(0, Math.min(slider.maximum, slider.valueAt(mouse.x)))
            slider.dropDrag()
            slider.model.seek(Math.round(end))
        }
        onCanceled: slider.dropDrag()
    }
}
