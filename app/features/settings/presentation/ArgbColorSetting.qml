import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// A colour setting: five presets and a field for a custom "#AARRGGBB"
// value. A text that does not read as eight hexadecimal digits shows the
// error text and changes nothing.
Column {
    id: root
    property var pageModel
    property string label
    property string fieldName
    property real value: 0xFFFFFFFF
    property string customLabel
    property string errorText
    property string shownError: ""
    signal changeRequested(real value)

    readonly property var presets: [0xFFFFFFFF, 0xFF80DEEA, 0xFFFFD166, 0xFFFF8A80, 0xFFB39DDB]

    width: parent ? parent.width : 0
    spacing: 8
    opacity: enabled ? 1 : 0.5

    function argbColor(v) {
        const a = Math.floor(v / 16777216) % 256, r = Math.floor(v / 65536) % 256, g = Math.floor(v / 256) % 256, b = v % 256
        return Qt.rgba(r / 255, g / 255, b / 255, a / 255)
    }
    function applyColor(v) {
        const shown = root.pageModel.formatArgb(v)
        if (field.text !== shown) { field.text = shown; field.cursorPosition = shown.length }
        shownError = ""
        changeRequested(v)
    }
    function commit() {
        const v = root.pageModel.parseArgb(field.text)
        if (v < 0) { shownError = errorText; return }
        applyColor(v)
    }
    onValueChanged: {
        if (root.pageModel) field.text = root.pageModel.formatArgb(value)
        shownError = ""
    }

    Text { text: root.label; textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 14 }
    Flow {
        width: parent.width
        spacing: 10
        Repeater {
            model: root.presets
            Rectangle {
                required property var modelData
                required property int index
                objectName: root.fieldName + "-preset-" + index
                readonly property bool selected: modelData === root.value
                width: 36; height: 36; radius: 18
                color: root.argbColor(modelData)
                border.width: selected ? 3 : 1
                border.color: selected ? Theme.primary : Theme.outlineVariant
                Behavior on border.width { NumberAnimation { duration: 150 } }
                MouseArea {
                    anchors.fill: parent
                    enabled: root.enabled
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.applyColor(parent.modelData)
                }
            }
        }
    }
    // The field's own label, above it (its hint shows the form to type).
    Text {
        objectName: root.fieldName + "-label"
        text: root.customLabel
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
        font.pixelSize: 12
    }
    RowLayout {
        width: parent.width
        spacing: 6
        Rectangle { width: 20; height: 20; radius: 10; color: root.argbColor(root.value); border.color: Theme.outlineVariant }
        ThemedTextField {
            id: field
            objectName: root.fieldName
            Layout.fillWidth: true
            placeholderText: "#FFFFFFFF"
            text: root.pageModel ? root.pageModel.formatArgb(root.value) : ""
            inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            font.capitalization: Font.AllUppercase
            onAccepted: root.commit()
            Accessible.name: root.customLabel
        }
        ThemedToolButton {
            objectName: root.fieldName + "-apply"
            text: "✓"
            onClicked: root.commit()
            ToolTip.visible: hovered
            ToolTip.text: root.customLabel
            contentItem: Text { text: "✓"; textFormat: Text.PlainText; color: Theme.primary; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
        }
    }
    Text {
        objectName: root.fieldName + "-error"
        visible: root.shownError !== ""
        width: parent.width
        wrapMode: Text.Wrap
        text: root.shownError
        textFormat: Text.PlainText
        color: Theme.error
        font.pixelSize: 12
    }
}
