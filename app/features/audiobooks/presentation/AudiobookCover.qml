import QtQuick
import Moravine

// A book's cover through the artwork cache (asked at 128 pixels, keyed by
// the book and its cover source), with the title's first letter while it
// loads or when there is none.
Item {
    id: cover
    property string url
    property string cacheKey
    property string title
    property real radius: 12
    // The image is drawn (not the placeholder).
    readonly property bool ready: art.ready

    TrackArtworkImage {
        id: art
        anchors.fill: parent
        url: cover.url
        sourceKey: cover.cacheKey
        pixelSize: 128
        radius: cover.radius
        title: cover.title
    }
}
