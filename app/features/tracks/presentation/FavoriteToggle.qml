import QtQuick
import Moravine

// The favourite button of a track row (album and artist pages): the shared
// favourite button, named after its track.
FavoriteButton {
    id: toggle
    property string trackId
    signal toggled()
    objectName: "favorite-toggle-" + trackId
    tooltip: L10n.current.text("library.favorites")
    onClicked: toggle.toggled()
}
