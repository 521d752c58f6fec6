import QtQuick
import Moravine

// A book's cover through the artwork cache (decoded at `decodeSize` pixels),
// drawn inside the rounded outline (`radius`); the title stands in while
// there is no image.
Rectangle {
    id: cover
    property string url
    property string cacheKey
    property string title
    property int decodeSize: 256

    color: Theme.surfaceContainerHigh

    Text {
        textFormat: Text.PlainText
        anchors.fill: parent
        anchors.margins: 8
        visible: !art.ready
        text: cover.title
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Theme.onSurfaceVariant
        font.pixelSize: Math.max(10, Math.min(18, cover.width / 8))
        font.weight: Font.DemiBold
    }
    TrackArtworkImage {
        id: art
        anchors.fill: parent
        visible: ready
        radius: cover.radius
        title: cover.title
        url: cover.url !== "" ? ArtworkImages.source(cover.url, cover.cacheKey, cover.decodeSize) : ""
    }
}
