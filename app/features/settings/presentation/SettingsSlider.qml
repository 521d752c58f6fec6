import QtQuick
import QtQuick.Controls
import Moravine

// A slider in the theme's colours.
Slider {
    id: control
    padding: 0
    implicitHeight: 32
    background: Rectangle {
        x: control.leftPadding
        y: control.topPadding + control.availableHeight / 2 - height / 2
        width: control.availableWidth
        height: Math.max(4, Theme.sliderTrackHeight)
        radius: height / 2
        color: Theme.alpha(Theme.primary, 0.24)
        opacity: control.enabled ? 1 : 0.38
        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: Theme.primary
        }
    }
    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + control.availableHeight / 2 - height / 2
        width: 18
        height: 18
        radius: 9
        color: control.enabled ? Theme.primary : Theme.onSurfaceVariant
        border.color: Theme.alpha(Theme.onPrimary, 0.6)
    }
}
