import QtQuick
import QtQuick.Controls
import Moravine

// The 40-unit round favourite button beside the track heading.
Rectangle {
    id: button
    objectName: "portrait-heading-favorite"
    property bool isFavorite: false
    signal tapped()

    implicitWidth: 40
    implicitHeight: 40
    radius: 20
    color: Theme.alpha(Theme.onSurface, tap.pressed ? 0.14 : 0.07)
    PlayerIcon {
        anchors.centerIn: parent
        name: button.isFavorite ? "heart" : "heartOutline"
        size: 20
        color: button.isFavorite ? "#FF6B9A" : Theme.alpha(Theme.onSurface, 0.62)
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tapped()
    }
    ToolTip.visible: tap.containsMouse
    ToolTip.delay: 500
    ToolTip.text: L10n.current.text(isFavorite ? "playerPage.removeFavorite" : "playerPage.addFavorite")
}
