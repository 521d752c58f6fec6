import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// Confirming a web sign-in: the signed-in user pastes the text of a QR code to approve
// a web page's or TV's sign-in request on the server, or to hand this
// device's session to a device that offers a LAN QR code. The page never
// changes the session; it ends with the back button (finished()).
Rectangle {
    id: page

    signal finished()

    readonly property alias model: flow

    color: Theme.pageBackground
    implicitWidth: 640
    implicitHeight: 640

    QrLoginConfirmationModel { id: flow }

    QrConfirmDialog { model: flow }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8
            ThemedToolButton {
                objectName: "qrConfirmBack"
                text: "←"
                font.pixelSize: 20
                onClicked: page.finished()
            }
            Label {
                text: L10n.current.text("qr.confirmPageTitle")
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
        }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth

            ColumnLayout {
                width: scroll.availableWidth
                spacing: 14

                // The account that would be handed over or used.
                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    implicitHeight: account.implicitHeight + 28
                    radius: 14
                    color: Theme.surfaceContainer
                    RowLayout {
                        id: account
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 12
                        Rectangle {
                            implicitWidth: 40; implicitHeight: 40; radius: 20
                            color: Theme.primary
                            Label {
                                anchors.centerIn: parent
                                text: flow.accountName.charAt(0).toUpperCase()
                                textFormat: Text.PlainText
                                color: Theme.onPrimary
                                font.pixelSize: 18
                                font.weight: Font.DemiBold
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                objectName: "qrAccountName"
                                text: flow.accountName
                                textFormat: Text.PlainText
                                color: Theme.onSurface
                                font.weight: Font.DemiBold
                            }
                            Label {
                                objectName: "qrAccountServer"
                                Layout.fillWidth: true
                                text: flow.serverLine
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                color: Theme.onSurfaceVariant
                            }
                        }
                    }
                }

                Label {
                    Layout.leftMargin: 16
                    text: L10n.current.text("qr.pasteLine")
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                }

                ThemedTextArea {
                    id: payloadField
                    objectName: "qr-login-payload-field"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    // Four to eight lines.
                    Layout.minimumHeight: 4 * font.pixelSize * 1.4 + topPadding + bottomPadding
                    Layout.maximumHeight: 8 * font.pixelSize * 1.4 + topPadding + bottomPadding
                    wrapMode: TextEdit.Wrap
                    placeholderText: L10n.current.text("qr.pasteHint")
                }

                ThemedPushButton {
                    objectName: "qrViewRequestButton"
                    Layout.leftMargin: 16
                    text: L10n.current.text("qr.viewRequest")
                    enabled: !flow.busy
                    onClicked: flow.submit(payloadField.text)
                }

                QrSpinner {
                    Layout.alignment: Qt.AlignHCenter
                    running: flow.busy
                }

                Label {
                    objectName: "qrConfirmMessage"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    visible: flow.message !== ""
                    text: flow.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.onSurface
                }
            }
        }
    }
}
