import QtQuick
import Moravine

// The portrait header: close, the product name centred, then cast (when
// offered), collections and queue.
Item {
    id: bar
    property bool showCast: false
    signal closeRequested()
    signal castRequested()
    signal collectionsRequested()
    signal queueRequested()

    implicitHeight: 44

    PlayerRoundAction {
        id: close
        objectName: "player-close"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        icon: "chevronDown"
        tooltip: L10n.current.text("playerPage.close")
        onPressed: bar.closeRequested()
    }
    Text {
        textFormat: Text.PlainText
        anchors.left: close.right
        anchors.right: actions.left
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignHCenter
        text: L10n.current.text("playerPage.productName")
        color: Theme.alpha(Theme.onSurface, 0.66)
        font.letterSpacing: 1.6
        font.weight: Font.ExtraBold
        font.pixelSize: 13
        elide: Text.ElideRight
    }
    Row {
        id: actions
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        PlayerRoundAction {
            objectName: "player-cast"
            visible: bar.showCast
            icon: "speaker"
            tooltip: L10n.current.text("playerPage.cast")
            onPressed: bar.castRequested()
        }
        PlayerRoundAction {
            objectName: "player-collections"
            icon: "heartOutline"
            tooltip: L10n.current.text("playerPage.collections")
            onPressed: bar.collectionsRequested()
        }
        PlayerRoundAction {
            objectName: "player-queue"
            icon: "queue"
            tooltip: L10n.current.text("playerPage.queue")
            onPressed: bar.queueRequested()
        }
    }
}
