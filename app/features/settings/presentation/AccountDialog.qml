import QtQuick
import QtQuick.Controls
import Moravine

// A dialog of the account page, centred over the window: its title in the
// dialog's own padding (not the stock title strip with square corners), the
// content, and "Cancel" then the confirming button at the end of its last
// row. The confirming button accepts the dialog; a `destructive` one is
// drawn in the error colour.
//
//   AccountDialog { title: page.t("account.changePassword"); confirmText: page.t("account.save"); onAccepted: ... }
Dialog {
    id: dialog
    property string confirmText
    property string confirmName
    property bool destructive: false

    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    modal: true
    padding: 20
    topPadding: 8
    background: Rectangle { color: Theme.dialogColor; radius: 16 }
    header: Text {
        text: dialog.title
        textFormat: Text.PlainText
        leftPadding: 20
        rightPadding: 20
        topPadding: 20
        bottomPadding: 4
        elide: Text.ElideRight
        color: Theme.onSurface
        font.pixelSize: 18
        font.weight: Font.DemiBold
    }
    footer: Item {
        implicitHeight: buttons.implicitHeight + 28
        Row {
            id: buttons
            anchors { right: parent.right; rightMargin: 16; top: parent.top }
            spacing: 8
            ThemedButton {
                objectName: dialog.objectName + "-cancel"
                look: "text"
                text: L10n.current.text("account.cancel")
                onClicked: dialog.reject()
            }
            ThemedButton {
                objectName: dialog.confirmName
                look: dialog.destructive ? "danger" : "filled"
                text: dialog.confirmText
                onClicked: dialog.accept()
            }
        }
    }
}
