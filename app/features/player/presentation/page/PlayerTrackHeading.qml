import QtQuick
import Moravine

// The left-aligned title and detail line (artist · album · size) of the
// portrait and landscape layouts, with the favourite button after them. A
// tap on the texts calls `tapped()`.
Item {
    id: heading
    property PlayerPageModel model
    signal tapped()
    signal favoriteToggled()

    implicitHeight: Math.max(texts.implicitHeight, 40)

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: videoSlot.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5
        Text {
            textFormat: Text.PlainText
            objectName: "mobile-track-title"
            width: parent.width
            text: heading.model ? heading.model.title : ""
            color: Theme.onSurface
            font.pixelSize: 25
            font.weight: Font.Black
            font.letterSpacing: -0.2
            lineHeight: 1.1
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            textFormat: Text.PlainText
            objectName: "mobile-track-detail"
            width: parent.width
            text: heading.model ? heading.model.headingLine : ""
            color: Theme.alpha(Theme.onSurface, 0.54)
            // 12.5 pixels (at 96 dots per inch).
            font.pointSize: 9.375
            font.weight: Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        TapHandler { onTapped: heading.tapped() }
    }
    // The song's music videos (music mode only; no width otherwise).
    NamedViewSlot {
        id: videoSlot
        anchors.right: favorite.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: view ? view.implicitWidth : 0
        viewName: "MusicVideoActionButton"
        Binding { when: videoSlot.view !== null; target: videoSlot.view; property: "trackId"; value: heading.model ? heading.model.trackId : "" }
        Binding { when: videoSlot.view !== null; target: videoSlot.view; property: "trackTitle"; value: heading.model ? heading.model.title : "" }
        Binding { when: videoSlot.view !== null; target: videoSlot.view; property: "trackArtist"; value: heading.model ? heading.model.artist : "" }
    }
    PlayerHeadingFavoriteButton {
        id: favorite
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        isFavorite: heading.model ? heading.model.isFavorite : false
        onTapped: heading.favoriteToggled()
    }
}
