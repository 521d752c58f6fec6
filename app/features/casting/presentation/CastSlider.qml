import QtQuick
import QtQuick.Controls
import Moravine

// A slider of the cast screens. With `sendsWhileDragged` it sends its value
// on every change while it is dragged (`commit`); otherwise only when it is
// let go.
// It follows `shownValue` when nobody holds it.
Slider {
    id: slider
    property real shownValue: 0
    property bool sendsWhileDragged: false
    signal commit(real value)

    implicitWidth: 200
    implicitHeight: 32
    value: shownValue
    background: Rectangle {
        x: slider.leftPadding
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: slider.availableWidth
        height: 4
        radius: 2
        color: Theme.alpha(Theme.onSurface, slider.enabled ? 0.16 : 0.08)
        Rectangle {
            width: slider.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: slider.enabled ? Theme.primary : Theme.alpha(Theme.onSurface, 0.3)
        }
    }
    handle: Rectangle {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: 16
        height: 16
        radius: 8
        visible: slider.enabled
        color: Theme.primary
        border.width: slider.pressed ? 3 : 0
        border.color: Theme.alpha(Theme.primary, 0.35)
    }
    // One value is sent once: the press and the release of a click, or the
    // last step of a drag and its release, may both report the same move.
    property real _sent: NaN
    function _send(v) {
        if (v === slider._sent) return
        slider._sent = v
        slider.commit(v)
    }
    onMoved: if (slider.sendsWhileDragged) slider._send(slider.value)
    onPressedChanged: {
        if (pressed) {
            slider._sent = NaN
            return
        }
        if (!slider.sendsWhileDragged) slider._send(slider.value)
        value = Qt.binding(() => slider.shownValue)
    }
}
