import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// A drop-down in the theme's colours. `options` is a list of {value, text};
// it shows `value` and asks through `chosen`.
ComboBox {
    id: control
    property var options: []
    property string value
    signal chosen(string value)

    model: options
    textRole: "text"
    valueRole: "value"
    // As wide as its longest entry, so that no choice is cut; a row with
    // less room narrows it (and the text then ends in an ellipsis).
    implicitWidth: {
        let widest = 0
        for (let i = 0; i < options.length; ++i) widest = Math.max(widest, metrics.advanceWidth(String(options[i].text)))
        return Math.max(96, Math.ceil(widest) + 12 + 28 + 2 + leftPadding + rightPadding)
    }
    // In a row, a long title gives way before the drop-down does.
    Layout.minimumWidth: Math.min(implicitWidth, 240)
    implicitHeight: 36
    FontMetrics { id: metrics; font.pixelSize: 14 }
    currentIndex: {
        for (let i = 0; i < options.length; ++i) if (options[i].value === value) return i
        return -1
    }
    onActivated: (index) => {
        const picked = index >= 0 && index < options.length ? options[index].value : ""
        currentIndex = Qt.binding(() => {
            for (let i = 0; i < control.options.length; ++i) if (control.options[i].value === control.value) return i
            return -1
        })
        if (picked !== "" && picked !== control.value) control.chosen(picked)
    }
    // Selects a value as a user would (tests, keyboard helpers).
    function choose(v) {
        for (let i = 0; i < options.length; ++i) if (options[i].value === v) { activated(i); return }
    }
    contentItem: Text {
        leftPadding: 12
        rightPadding: 28
        text: control.displayText
        textFormat: Text.PlainText
        color: Theme.onSurface
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.pixelSize: 14
    }
    indicator: Text {
        x: control.width - width - 10
        anchors.verticalCenter: parent.verticalCenter
        text: "▾"
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
    }
    background: Rectangle {
        radius: 8
        color: Theme.alpha(Theme.onSurface, control.hovered ? 0.08 : 0.05)
        border.color: Theme.outlineVariant
        opacity: control.enabled ? 1 : 0.45
    }
    popup: Popup {
        y: control.height + 2
        width: Math.max(control.width, 180)
        padding: 4
        contentItem: ListView {
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            clip: true
        }
        background: Rectangle { radius: 10; color: Theme.menuColor; border.color: Theme.outlineVariant }
    }
    delegate: ItemDelegate {
        required property var modelData
        required property int index
        width: control.popup.width - 8
        highlighted: control.highlightedIndex === index
        contentItem: Text {
            text: modelData.text
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 14
        }
        background: Rectangle { radius: 6; color: highlighted ? Theme.alpha(Theme.primary, 0.16) : "transparent" }
    }
}
