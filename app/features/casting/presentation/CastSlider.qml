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
