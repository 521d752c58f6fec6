import QtQuick
import QtQuick.Controls
import Moravine

// The desktop music volume control: a mute toggle and a 0..100 slider. The
// model throttles what reaches the engine and delays the preference write.
Row {
    id: control
    objectName: "desktop-volume-control"
    property real sliderWidth: 90
    property real iconSize: 20
    readonly property alias model: volume

    spacing: 2

    DesktopVolumeModel { id: volume }

    PlayerIconButton {
        objectName: "desktop-volume-toggle"
        anchors.verticalCenter: parent.verticalCenter
        icon: volume.iconName
        iconSize: control.iconSize
        tooltip: volume.tooltip
        onClicked: volume.toggleMute()
    }

    Slider {
        id: slider
        objectName: "desktop-volume-slider"
        anchors.verticalCenter: parent.verticalCenter
        width: control.sliderWidth
        height: 28
        from: 0
        to: 100
        stepSize: 0
        live: true
        onMoved: volume.handleChanged(value)
        onPressedChanged: if (!pressed) volume.handleChangeEnd(value)

        // The model's value while the pointer is not on the slider (a
        // user's drag would otherwise cut a plain binding).
        Binding on value {
            when: !slider.pressed
            value: volume.shownVolume
            restoreMode: Binding.RestoreNone
        }

        background: Item {
            x: slider.leftPadding
            y: slider.topPadding + slider.availableHeight / 2 - 1.5
            width: slider.availableWidth
            height: 3
            Rectangle {
                anchors.fill: parent
                radius: 1.5
                color: Theme.alpha(Theme.onSurface, 0.16)
            }
            Rectangle {
                width: slider.visualPosition * parent.width
                height: parent.height
                radius: 1.5
                color: Theme.primary
            }
        }
        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: 12
            height: 12
            radius: 6
            color: Theme.primary
            Rectangle {
                anchors.centerIn: parent
                width: 24
                height: 24
                radius: 12
                color: Theme.alpha(Theme.primary, slider.pressed || slider.hovered ? 0.16 : 0)
            }
        }
    }
}
