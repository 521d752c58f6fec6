import QtQuick
import Moravine

// The audiobook pages' retry view: a centred filled button with a refresh
// icon and the reload label.
Rectangle {
    id: retry
    objectName: "audiobook-retry"
    signal clicked()
    anchors.centerIn: parent
    width: row.implicitWidth + 40
    height: 40
    radius: 20
    color: mouse.pressed ? Qt.darker(Theme.primary, 1.15) : Theme.primary
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        LibraryGlyph { name: "refresh"; size: 18; color: Theme.onPrimary; anchors.verticalCenter: parent.verticalCenter }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.current.text("audiobookPages.reload")
            color: Theme.onPrimary
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: retry.clicked()
    }
}
