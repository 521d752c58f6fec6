import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// The question a QR flow waits on (authorise a new device, allow a web sign-in,
// allow a device sign-in), shown while model.dialogOpen. Closing it in any other way
// than with its two actions answers no.
Popup {
    id: dialog
    objectName: "qrConfirmDialog"

    // A QrLoginScannerModel or QrLoginConfirmationModel.
    property QtObject model

    property color textColor: Theme.onSurface
    property color mutedColor: Theme.onSurfaceVariant
    property color primaryColor: Theme.primary

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    palette.buttonText: Theme.onSurface
    palette.button: Theme.surfaceContainerHigh
    palette.highlight: Theme.primary
    palette.highlightedText: Theme.onPrimary
    background: Rectangle { color: Theme.surfaceContainer; radius: 16; border.color: Theme.alpha(Theme.onSurface, 0.12) }

    function sync() {
        if (!model) return
        if (model.dialogOpen && !dialog.visible) dialog.open()
        else if (!model.dialogOpen && dialog.visible) dialog.close()
    }
    Connections {
        target: dialog.model
        function onChanged() { dialog.sync() }
    }
    Component.onCompleted: sync()
    onClosed: if (model && model.dialogOpen) model.answerDialog(false)

    contentItem: ColumnLayout {
        spacing: 10
        Label {
            objectName: "qrDialogTitle"
            text: dialog.model ? dialog.model.dialogTitle : ""
            textFormat: Text.PlainText
            color: dialog.textColor
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        Repeater {
            model: dialog.model ? dialog.model.dialogLines : []
            delegate: Label {
                required property var modelData
                Layout.maximumWidth: 360
                text: modelData.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: dialog.textColor
                font.bold: modelData.emphasis
                font.pixelSize: modelData.emphasis ? 18 : 14
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 6
            spacing: 8
            ThemedPushButton {
                objectName: "qrDialogCancel"
                text: dialog.model ? dialog.model.dialogCancelText : ""
                flat: true
                onClicked: dialog.model.answerDialog(false)
            }
            ThemedPushButton {
                objectName: "qrDialogConfirm"
                text: dialog.model ? dialog.model.dialogConfirmText : ""
                highlighted: true
                onClicked: dialog.model.answerDialog(true)
            }
        }
    }
}
