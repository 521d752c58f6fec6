import QtQuick
import QtQuick.Controls
import Moravine

// A stock slider drawn in the theme's colours (light, dark and glass), with
// every Slider's API kept (`value`, `moved()`, `pressed`, the keys): a track
// in a pale primary, filled in the primary colour up to the round handle;
// faded while disabled. A screen with a look of its own (the video deck's
// thin white track) gives its colours and sizes.
//
//   ThemedSlider { from: 0; to: 100; value: page.volume; onMoved: page.setVolume(value) }
Slider {
    id: control
    property real trackHeight: Math.max(4, Theme.sliderTrackHeight)
    property color trackColor: Theme.alpha(Theme.primary, 0.24)
    property color fillColor: Theme.primary
    property real handleSize: 18
    property color handleColor: enabled ? Theme.primary : Theme.onSurfaceVariant
    property color handleBorderColor: Theme.alpha(Theme.onPrimary, 0.6)

    padding: 0
    implicitHeight: 32
    background: Rectangle {
        x: control.leftPadding
        y: control.topPadding + control.availableHeight / 2 - height / 2
        width: control.availableWidth
        height: control.trackHeight
        radius: height / 2
        color: control.trackColor
        opacity: control.enabled ? 1 : 0.38
        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: control.fillColor
        }
    }
    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + control.availableHeight / 2 - height / 2
        width: control.handleSize
        height: control.handleSize
        radius: width / 2
        color: control.handleColor
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? Theme.onSurface : control.handleBorderColor
    }
}
