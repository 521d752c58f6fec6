import QtQuick
import QtQuick.Controls
import Moravine

// Sends the music player's queue to the output: its length, and a button
// (a progress ring while it is being sent).
RemoteOutputCard {
    id: card
    property int queueLength: 0
    property bool busy: false
    property string buttonText
    signal send()

    Item {
        width: parent.width
        height: 44
        PlayerIcon { id: glyph; anchors.verticalCenter: parent.verticalCenter; name: "cast"; size: 24; color: Theme.primary }
        Column {
            anchors { left: glyph.right; leftMargin: 12; right: action.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            Text {
                width: parent.width
                text: L10n.current.text("castScreen.queueCardTitle")
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 15
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Text {
                objectName: "remote-queue-line"
                width: parent.width
                text: card.queueLength === 0 ? L10n.current.text("castScreen.queueEmpty")
                                             : L10n.current.text("castScreen.queueLength", { count: card.queueLength })
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 12
                elide: Text.ElideRight
            }
        }
        Item {
            id: action
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            width: sendButton.implicitWidth
            height: sendButton.implicitHeight
            BusyIndicator { anchors.centerIn: parent; width: 24; height: 24; visible: card.busy; running: visible }
            CastButton {
                id: sendButton
                objectName: "remote-queue-send"
                visible: !card.busy
                look: "tonal"
                text: card.buttonText
                enabled: card.queueLength > 0
                onClicked: card.send()
            }
        }
    }
}
