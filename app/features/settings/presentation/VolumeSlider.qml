import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Moravine

// One volume row: label, mute button, slider and percentage. While the
// user drags, the value is stored 300 ms after the last movement; a release
// or a mute press stores at once. The chosen value shows until the stored
// value catches up with it.
Item {
    id: row
    property string label
    // 0..100
    property real storedValue: 0
    property string sliderName
    // The label column; the card gives every row the width of its longest
    // label so that the sliders line up.
    property real labelWidth: 72
    // Called with the value to store.
    signal persist(real value)

    property var pending: undefined
    readonly property real shown: Math.max(0, Math.min(100, pending !== undefined ? pending : storedValue))

    width: parent ? parent.width : 0
    implicitHeight: 44
    height: implicitHeight

    onStoredValueChanged: {
        if (pending !== undefined && Math.abs(storedValue - pending) < 0.001) pending = undefined
    }

    function handleChanged(value) {
        pending = value
        debounce.restart()
    }
    function handleChangeEnd(value) {
        debounce.stop()
        pending = value
        persistNow()
    }
    function persistNow() {
        if (pending !== undefined) row.persist(pending)
    }

    Timer {
        id: debounce
        interval: 300
        onTriggered: row.persistNow()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 8
        Text {
            objectName: row.sliderName + "-label"
            Layout.preferredWidth: row.labelWidth
            Layout.maximumWidth: row.labelWidth
            elide: Text.ElideRight
            text: row.label
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 14
        }
        Rectangle {
            id: mute
            objectName: row.sliderName + "-mute"
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            radius: 16
            color: muteMouse.containsMouse ? Theme.alpha(Theme.onSurface, 0.08) : "transparent"
            Text {
                anchors.centerIn: parent
                text: row.shown === 0 ? "◁×" : (row.shown < 50 ? "◁)" : "◁))")
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 16
            }
            MouseArea {
                id: muteMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: row.handleChangeEnd(row.shown > 0 ? 0 : 50)
            }
            ToolTipArea { text: L10n.current.text(row.shown > 0 ? "settings.sound.mute" : "settings.sound.unmute"); hovered: muteMouse.containsMouse }
        }
        ThemedSlider {
            id: slider
            objectName: row.sliderName
            Layout.fillWidth: true
            from: 0
            to: 100
            stepSize: 5
            snapMode: Slider.SnapAlways
            value: row.shown
            onMoved: row.handleChanged(value)
            onPressedChanged: if (!pressed) row.handleChangeEnd(value)
        }
        Text {
            objectName: row.sliderName + "-percent"
            Layout.preferredWidth: 44
            horizontalAlignment: Text.AlignRight
            text: Math.round(row.shown) + "%"
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            font.pixelSize: 13
        }
    }
}
