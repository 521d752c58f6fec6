import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// The QR sign-in dialog: start() offers this device's sign-in to a signed-in device
// on the LAN and shows the QR code with its confirmation code. Failures of
// the start, and of the sign-in after another device answered, come out of
// failed() for the login page's error box.
Item {
    id: root

    signal failed(string message)

    readonly property alias offer: offer
    readonly property alias dialog: dialog

    function start() { offer.start() }

    QrLoginOffer {
        id: offer
        onFailed: (message) => root.failed(message)
        onChanged: {
            if (offer.open && !dialog.visible) dialog.open()
            else if (!offer.open && dialog.visible) dialog.close()
        }
    }

    Popup {
        id: dialog
        objectName: "qrLoginDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 20
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        palette.buttonText: Theme.onSurface
        palette.button: Theme.surfaceContainerHigh
        background: Rectangle { color: Theme.surfaceContainer; radius: 16; border.color: Theme.alpha(Theme.onSurface, 0.12) }
        // Close, a press outside or a received session: the offer ends.
        onClosed: if (offer.open) offer.close()

        contentItem: ColumnLayout {
            spacing: 10
            Label {
                text: L10n.current.text("qr.offerDialogTitle")
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            ColumnLayout {
                Layout.preferredWidth: 260
                Layout.maximumWidth: 260
                spacing: 8
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 236
                    implicitHeight: 236
                    radius: 12
                    color: "white"
                    QrCodeView {
                        objectName: "qrCodeView"
                        anchors.centerIn: parent
                        width: 220
                        height: 220
                        text: offer.qrText
                    }
                }
                Row {
                    Layout.alignment: Qt.AlignHCenter
                    Label {
                        text: L10n.current.text("qr.confirmCodeLabel")
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                    }
                    Label {
                        objectName: "qrConfirmCode"
                        text: offer.confirmCode
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        font.bold: true
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: L10n.current.text("qr.offerInstruction")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                }
                Label {
                    objectName: "qr-callback-address"
                    Layout.fillWidth: true
                    text: offer.callbackAddress
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
                Label {
                    Layout.fillWidth: true
                    text: L10n.current.text("qr.offerValidity")
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
            }
            ThemedPushButton {
                objectName: "qrLoginClose"
                Layout.alignment: Qt.AlignRight
                text: L10n.current.text("qr.close")
                flat: true
                onClicked: dialog.close()
            }
        }
    }
}
