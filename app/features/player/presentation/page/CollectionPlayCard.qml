import QtQuick
import QtQuick.Controls
import Moravine

// One playable collection of the collections sheet: an icon box, the title
// and subtitle, and a play button; the row and the button play it, both
// disabled without a play action.
Rectangle {
    id: card
    property string icon: "heart"
    property color accent: "#FF91B6"
    property string title
    property string subtitle
    property bool playable: false
    signal play()

    implicitHeight: 68
    radius: 20
    color: Theme.alpha(Theme.onSurface, 0.05)
    opacity: playable ? 1 : 0.6

    MouseArea {
        anchors.fill: parent
        enabled: card.playable
        cursorShape: Qt.PointingHandCursor
        onClicked: card.play()
    }
    Rectangle {
        id: box
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        radius: 14
        color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.16)
        PlayerIcon {
            anchors.centerIn: parent
            name: card.icon
            size: 22
            color: card.accent
        }
    }
    Column {
        anchors.left: box.right
        anchors.leftMargin: 12
        anchors.right: playButton.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: card.title
            color: Theme.onSurface
            font.pixelSize: 15
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            textFormat: Text.PlainText
            objectName: "collection-card-subtitle"
            width: parent.width
            text: card.subtitle
            color: Theme.alpha(Theme.onSurface, 0.6)
            font.pixelSize: 13
        }
    }
    PlayerIconButton {
        id: playButton
        objectName: "collection-play-button"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        enabled: card.playable
        icon: "playCircle"
        tooltip: L10n.current.text("playerPage.playCollection")
        onClicked: card.play()
    }
}
