import QtQuick
import Moravine

// The favourite heart, the same shape on every screen: filled in the
// favourite pink while the track is a favourite, an outline otherwise. A
// place may give its own size, fill and outline colour. One item: the heart
// is drawn `size` wide, centred in it.
//
//   FavoriteHeart { favorite: model.isFavorite }
PathGlyph {
    id: heart
    objectName: "favorite-heart"
    property bool favorite: false
    property real size: 22
    // The outline of a track that is not a favourite.
    property color outlineColor: Theme.onSurfaceVariant
    // The fill of a favourite.
    property color filledColor: "#FF91B6"

    implicitWidth: size
    implicitHeight: size
    glyphSize: size
    path: "M12 20 L4.5 12.6 A4.4 4.4 0 0 1 12 6.8 A4.4 4.4 0 0 1 19.5 12.6 Z"
    color: favorite ? filledColor : outlineColor
    filled: favorite
}
