import QtQuick
import QtQuick.Controls
import Moravine

// The desktop stage's centred title (two lines at most) and artist · album,
// with a favourite button.
Item {
    id: identity
    property PlayerPageModel model
    signal favoriteToggled()

    implicitHeight: Math.max(column.implicitHeight, 40)

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: favoriteButton.left
        anchors.rightMargin: 8
        spacing: 6
        Text {
            textFormat: Text.PlainText
            objectName: "desktop-track-title"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: identity.model ? identity.model.title : ""
            color: Theme.onSurface
            font.pixelSize: 24
            font.weight: Font.Black
            lineHeight: 1.08
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: identity.model ? identity.model.identityLine : ""
            color: Theme.alpha(Theme.onSurface, 0.54)
            font.pixelSize: 14
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    FavoriteButton {
        id: favoriteButton
        objectName: "desktop-favorite-toggle"
        anchors.right: parent.right
        anchors.top: parent.top
        favorite: identity.model ? identity.model.isFavorite : false
        outlineColor: Theme.alpha(Theme.onSurface, 0.72)
        tooltip: L10n.current.text(favoriteButton.favorite ? "playerPage.removeFavorite" : "playerPage.addFavorite")
        onClicked: identity.favoriteToggled()
    }
}
