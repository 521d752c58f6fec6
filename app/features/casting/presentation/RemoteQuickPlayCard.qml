import QtQuick
import QtQuick.Controls
import Moravine

// Looks a track up in the library by the typed text and plays it on the
// output. Only the button is held while a search runs.
RemoteOutputCard {
    id: card
    property string lead
    property bool searching: false
    signal search(string text)

    Text {
        text: L10n.current.text("castScreen.quickPlay")
        textFormat: Text.PlainText
        color: Theme.onSurface
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
    Text {
        width: parent.width
        text: card.lead
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
    Row {
        width: parent.width
        spacing: 8
        CastTextField {
            id: field
            objectName: "remote-quick-field"
            width: parent.width - go.width - 8
            placeholderText: L10n.current.text("castScreen.quickHint")
            color: Theme.onSurface
            placeholderTextColor: Theme.onSurfaceVariant
            onAccepted: card.search(text)
        }
        Item {
            id: go
            anchors.verticalCenter: parent.verticalCenter
            width: goButton.implicitWidth
            height: goButton.implicitHeight
            BusyIndicator { anchors.centerIn: parent; width: 22; height: 22; visible: card.searching; running: visible }
            CastButton {
                id: goButton
                objectName: "remote-quick-go"
                visible: !card.searching
                enabled: !card.searching
                look: "filled"; icon: "play"
                text: L10n.current.text("castScreen.quickGo")
                onClicked: card.search(field.text)
            }
        }
    }
}
