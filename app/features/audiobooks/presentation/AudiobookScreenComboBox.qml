import QtQuick
import QtQuick.Controls
import Moravine

// A drop-down field in the theme's colours, with an optional label above
// its value. `model` is a list of texts.
ThemedComboBox {
    id: box
    property string label: ""
    implicitHeight: label !== "" ? 56 : 40
    // The field lays out its own label and value.
    leftPadding: 0
    rightPadding: 0
    font.pixelSize: 14
    background: Rectangle {
        radius: 12
        color: Theme.surfaceContainerHigh
        border.width: box.activeFocus ? 1.5 : 1
        border.color: box.activeFocus ? Theme.primary : Theme.alpha(Theme.outlineVariant, 0.8)
    }
    contentItem: Column {
        leftPadding: 14
        rightPadding: 36
        topPadding: box.label !== "" ? 7 : 10
        Text {
            textFormat: Text.PlainText
            visible: box.label !== ""
            text: box.label
            color: Theme.onSurfaceVariant
            font.pixelSize: 11
        }
        Text {
            textFormat: Text.PlainText
            width: box.width - 50
            text: box.displayText
            elide: Text.ElideRight
            color: Theme.onSurface
            font.pixelSize: 14
        }
    }
    indicator: AudiobookScreenIcon {
        x: box.width - width - 10
        anchors.verticalCenter: parent.verticalCenter
        name: "chevronDown"
        size: 18
        color: Theme.onSurfaceVariant
    }
}
