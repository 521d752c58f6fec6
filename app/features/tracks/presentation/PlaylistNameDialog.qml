import QtQuick
import QtQuick.Controls
import Moravine

// Asks for a playlist name: one field (its whole starting text selected),
// a cancel and a confirm button.
//
// Given a `request` (the track workflow's PlaylistNameRequest), the request
// supplies the texts and decides: the confirm button and the field's submit
// hand it the text, and the dialog closes only when the request accepts;
// closing any other way cancels it. Without a request the dialog uses its
// own properties and reports a changed name, trimmed, through `nameChosen`;
// a blank name closes it with nothing, or, given an `emptyMessage`, keeps it
// open with that message under the field.
Dialog {
    id: dialog
    objectName: "playlist-name-dialog"
    property PlaylistNameRequest request: null
    property string initialName
    property string confirmLabel: request ? request.confirmLabel : L10n.current.text("library.create")
    property string cancelLabel: request ? request.cancelLabel : L10n.current.text("library.cancel")
    property string fieldLabel: request ? request.fieldLabel : L10n.current.text("library.playlistName")
    property string emptyMessage
    property string _error
    readonly property string errorText: request ? request.errorText : _error
    signal nameChosen(string name)

    readonly property string _startText: request ? request.initialValue : initialName

    function submit() {
        if (request) {
            if (request.submit(field.text)) dialog.close()
            return
        }
        const name = field.text.trim()
        if (name.length === 0 && emptyMessage.length > 0) {
            _error = emptyMessage
            return
        }
        dialog.close()
        if (name.length > 0 && name !== initialName) nameChosen(name)
    }

    modal: true
    anchors.centerIn: Overlay.overlay
    width: 360
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onAboutToShow: {
        _error = ""
        field.text = _startText
        field.forceActiveFocus()
        if (field.text.length > 0) field.selectAll()
    }
    onClosed: if (request && !request.answered) request.cancel()

    padding: 20
    topPadding: 8
    background: Rectangle { color: Theme.dialogColor; radius: Theme.dialogRadius }
    header: Text {
        objectName: "playlist-name-title"
        text: dialog.title
        textFormat: Text.PlainText
        leftPadding: 20
        rightPadding: 20
        topPadding: 20
        bottomPadding: 4
        elide: Text.ElideRight
        color: Theme.onSurface
        font.pixelSize: 20
        font.weight: Font.DemiBold
    }

    contentItem: Column {
        spacing: 6
        // An outlined field whose label sits in a gap of its top border, so
        // it stays readable while the field holds text.
        Item {
            width: parent.width
            height: field.height + 8
            TextField {
                id: field
                objectName: "playlist-name-field"
                y: 8
                width: parent.width
                color: Theme.onSurface
                selectionColor: Theme.primary
                selectedTextColor: Theme.onPrimary
                font.pixelSize: 15
                leftPadding: 12
                rightPadding: 12
                topPadding: 12
                bottomPadding: 10
                focus: true
                Accessible.name: dialog.fieldLabel
                onAccepted: dialog.submit()
                background: Rectangle {
                    radius: 8
                    color: "transparent"
                    border.color: dialog.errorText.length > 0 ? Theme.error
                                : field.activeFocus ? Theme.primary : Theme.outline
                    border.width: field.activeFocus ? 2 : 1
                }
            }
            Rectangle {
                x: 8
                width: fieldLabel.implicitWidth + 8
                height: fieldLabel.implicitHeight
                color: Theme.dialogColor
                Text {
                    id: fieldLabel
                    objectName: "playlist-name-label"
                    x: 4
                    text: dialog.fieldLabel
                    textFormat: Text.PlainText
                    color: dialog.errorText.length > 0 ? Theme.error
                         : field.activeFocus ? Theme.primary : Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
            }
        }
        Text {
            objectName: "playlist-name-error"
            visible: dialog.errorText.length > 0
            width: parent.width
            text: dialog.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.error
            font.pixelSize: 12
        }
    }

    footer: Item {
        implicitHeight: 60
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Rectangle {
                objectName: "playlist-name-cancel"
                implicitWidth: cancelText.implicitWidth + 32
                implicitHeight: 40
                radius: height / 2
                color: cancelMouse.containsMouse ? Theme.alpha(Theme.primary, 0.12) : "transparent"
                Text {
                    textFormat: Text.PlainText
                    id: cancelText
                    anchors.centerIn: parent
                    text: dialog.cancelLabel
                    color: Theme.primary
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                MouseArea {
                    id: cancelMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.close()
                }
            }
            FilledButton {
                objectName: "playlist-name-confirm"
                text: dialog.confirmLabel
                onClicked: dialog.submit()
            }
        }
    }
}
