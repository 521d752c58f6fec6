import QtQuick
import Moravine

// A volume row: low icon, a slider from 0 to 100, high icon and the value.
// The slider sends when it is let go, or with `live` on every change.
Item {
    id: row
    property int volume: 0
    property bool showIcons: true
    property bool live: false
    // The value shown: the one being dragged, else `volume`.
    readonly property int shownValue: Math.round(slider.pressed ? slider.value : row.volume)
    signal commit(int value)

    implicitHeight: 40
    PlayerIcon {
        id: low
        visible: row.showIcons
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        width: row.showIcons ? 20 : 0
        name: "volumeDown"; size: 20; color: Theme.onSurfaceVariant
    }
    CastSlider {
        id: slider
        objectName: row.objectName + "-slider"
        anchors { left: low.right; leftMargin: 8; right: high.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        from: 0; to: 100; stepSize: 1
        enabled: row.enabled
        sendsWhileDragged: row.live
        shownValue: row.volume
        onCommit: (value) => row.commit(Math.round(value))
    }
    PlayerIcon {
        id: high
        visible: row.showIcons
        anchors { right: label.left; rightMargin: row.showIcons ? 8 : 0; verticalCenter: parent.verticalCenter }
        width: row.showIcons ? 20 : 0
        name: "volumeUp"; size: 20; color: Theme.onSurfaceVariant
    }
    Text {
        id: label
        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
        width: 44
        horizontalAlignment: Text.AlignRight
        text: row.shownValue + "%"
        textFormat: Text.PlainText
        color: row.enabled ? Theme.onSurface : Theme.alpha(Theme.onSurface, 0.38)
        font.pixelSize: 13
    }
}
