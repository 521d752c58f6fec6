import QtQuick
import QtQuick.Controls
import Moravine

// A slider that sends its value when it is let go, and at most every
// 200 ms while it is dragged (`commit`); it follows `value` otherwise.
Slider {
    id: slider
    property real shownValue: 0
    signal commit(real value)
    property real _lastSent: -1
    function _send() {
        if (slider.value === _lastSent) return
        _lastSent = slider.value
        slider.commit(slider.value)
    }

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
    onMoved: {
        if (!throttle.running) {
            slider._send()
            throttle.start()
        } else {
            throttle.pending = true
        }
    }
    onPressedChanged: {
        if (pressed) { _lastSent = -1; return }
        throttle.stop()
        throttle.pending = false
        slider._send()
        _lastSent = -1
        value = Qt.binding(() => slider.shownValue)
    }
    Timer {
        id: throttle
        property bool pending: false
        interval: 200
        onTriggered: {
            if (!pending || !slider.pressed) return
            pending = false
            slider._send()
            restart()
        }
    }
}
