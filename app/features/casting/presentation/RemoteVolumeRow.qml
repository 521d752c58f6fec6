import QtQuick
import Moravine

// A volume row: low icon, a slider from 0 to 100 that sends on release
// (and at most every 200 ms while dragged), high icon and the value.
Row {
    id: row
    property int volume: 0
    signal commit(int value)

    spacing: 8
    PlayerIcon { anchors.verticalCenter: parent.verticalCenter; name: "volumeDown"; size: 20; color: Theme.onSurfaceVariant }
    CastSlider {
        id: slider
        objectName: row.objectName + "-slider"
        anchors.verticalCenter: parent.verticalCenter
        width: row.width - 20 * 2 - label.width - row.spacing * 3
        from: 0; to: 100; stepSize: 1
        enabled: row.enabled
        shownValue: row.volume
        onCommit: (value) => row.commit(Math.round(value))
    }
    PlayerIcon { anchors.verticalCenter: parent.verticalCenter; name: "volumeUp"; size: 20; color: Theme.onSurfaceVariant }
    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        text: Math.round(slider.pressed ? slider.value : row.volume) + "%"
        textFormat: Text.PlainText
        color: row.enabled ? Theme.onSurface : Theme.alpha(Theme.onSurface, 0.38)
        font.pixelSize: 13
    }
}
