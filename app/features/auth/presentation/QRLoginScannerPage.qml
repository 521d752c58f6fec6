import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// The scan-to-sign-in page, opened from the login page. There is no camera here: the user
// pastes the text of a QR code or a server address. The page ends with
// finished(result): the server address for the login page's LAN field, or
// null. Transient messages and the move to /discover after a token sign-in
// are asked of the host, since the page may be gone by then.
Rectangle {
    id: page

    signal finished(var result)
    signal transientMessage(string text, int durationMs)
    signal navigateRequested(string location)

    readonly property alias model: flow

    color: Theme.pageBackground
    implicitWidth: 640
    implicitHeight: 560

    QrLoginScannerModel {
        id: flow
        onFinished: (result) => page.finished(result)
        onTransientMessage: (text, durationMs) => page.transientMessage(text, durationMs)
        onNavigateRequested: (location) => page.navigateRequested(location)
    }

    QrConfirmDialog { model: flow }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8
            ThemedToolButton {
                objectName: "qrScannerBack"
                text: "←"
                font.pixelSize: 20
                onClicked: page.finished(null)
            }
            Label {
                text: L10n.current.text("qr.scannerTitle")
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(420, parent.width - 32)
                spacing: 14

                // A scanner frame: four corners and a scan line.
                Item {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 72
                    implicitHeight: 72
                    Repeater {
                        model: 4
                        delegate: Item {
                            required property int index
                            width: 22; height: 22
                            x: index % 2 === 0 ? 0 : 50
                            y: index < 2 ? 0 : 50
                            Rectangle { width: 22; height: 4; color: Theme.onSurfaceVariant; y: index < 2 ? 0 : 18 }
                            Rectangle { width: 4; height: 22; color: Theme.onSurfaceVariant; x: index % 2 === 0 ? 0 : 18 }
                        }
                    }
                    Rectangle { x: 10; y: 34; width: 52; height: 3; radius: 1.5; color: Theme.onSurfaceVariant }
                }
                Label {
                    objectName: "qrNoCameraLine"
                    Layout.fillWidth: true
                    text: L10n.current.text("qr.noCamera")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurface
                }
                ScrollView {
                    Layout.fillWidth: true
                    // Up to four lines.
                    Layout.maximumHeight: 4 * codeField.font.pixelSize * 1.4 + codeField.topPadding + codeField.bottomPadding
                    ThemedTextArea {
                        id: codeField
                        objectName: "qrScannerField"
                        wrapMode: TextEdit.Wrap
                        placeholderText: L10n.current.text("qr.scannerHint")
                    }
                }
                ThemedPushButton {
                    objectName: "qrParseButton"
                    Layout.fillWidth: true
                    text: "➜ " + L10n.current.text("qr.parseAndLogin")
                    enabled: !flow.busy
                    onClicked: flow.submit(codeField.text)
                }
            }
        }

        // The status strip.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: strip.implicitHeight + 24
            color: flow.errorText !== "" && !flow.busy ? Theme.errorContainer : "transparent"
            RowLayout {
                id: strip
                anchors.fill: parent
                anchors.margins: 12
                spacing: 10
                QrSpinner {
                    running: flow.busy
                    implicitWidth: 20
                    implicitHeight: 20
                }
                Label {
                    visible: !flow.busy && flow.errorText !== ""
                    text: "⚠"
                    textFormat: Text.PlainText
                    color: Theme.onErrorContainer
                }
                Label {
                    objectName: "qrScannerStatus"
                    Layout.fillWidth: true
                    text: flow.busy ? L10n.current.text("qr.scannerBusy")
                                    : (flow.errorText !== "" ? flow.errorText : L10n.current.text("qr.scannerIdleHint"))
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: flow.busy || flow.errorText !== "" ? Text.AlignLeft : Text.AlignHCenter
                    color: flow.errorText !== "" && !flow.busy ? Theme.onErrorContainer : Theme.onSurfaceVariant
                    font.pixelSize: flow.busy || flow.errorText !== "" ? 14 : 12
                }
            }
        }
    }
}
