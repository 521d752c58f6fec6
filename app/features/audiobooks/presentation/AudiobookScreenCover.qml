import QtQuick
import Moravine

// A book's cover through the artwork cache (decoded at `decodeSize` pixels),
// rounded by `radius`; the title stands in while there is no image.
Rectangle {
    id: cover
    property string url
    property string cacheKey
    property string title
    property int decodeSize: 256

    color: Theme.surfaceContainerHigh
    clip: true

    Text {
        textFormat: Text.PlainText
        anchors.fill: parent
        anchors.margins: 8
        visible: image.status !== Image.Ready
        text: cover.title
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Theme.onSurfaceVariant
        font.pixelSize: Math.max(10, Math.min(18, cover.width / 8))
        font.weight: Font.DemiBold
    }
    Image {
        id: image
        anchors.fill: parent
        visible: status === Image.Ready
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false
        sourceSize.width: cover.decodeSize
        sourceSize.height: cover.decodeSize
        source: cover.url !== "" ? ArtworkImages.source(cover.url, cover.cacheKey, cover.decodeSize) : ""
    }
}
