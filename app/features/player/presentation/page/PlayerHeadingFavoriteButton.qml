import QtQuick
import Moravine

// The round favourite button beside the track heading.
FavoriteButton {
    id: button
    objectName: "portrait-heading-favorite"
    property bool isFavorite: false
    signal tapped()

    favorite: isFavorite
    grounded: true
    ripple: true
    heartSize: 20
    filledColor: "#FF6B9A"
    outlineColor: Theme.alpha(Theme.onSurface, 0.62)
    tooltip: L10n.current.text(isFavorite ? "playerPage.removeFavorite" : "playerPage.addFavorite")
    onClicked: button.tapped()
}
