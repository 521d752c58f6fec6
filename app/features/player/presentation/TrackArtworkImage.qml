import QtQuick
import Moravine

// A track's cover from a ready URL, decoded at most at `pixelSize`, over a
// placeholder with a note glyph while it loads or when it fails.
Rectangle {
    id: artwork
    property string url
    property int pixelSize: 128
    property string title

    color: Theme.surfaceContainerHigh
    clip: true

    PlayerIcon {
        anchors.centerIn: parent
        visible: image.status !== Image.Ready
        name: "musicNote"
        size: Math.min(artwork.width, artwork.height) * 0.45
        color: Theme.alpha(Theme.onSurfaceVariant, 0.7)
    }
    Image {
        id: image
        anchors.fill: parent
        source: artwork.url
        sourceSize.width: artwork.pixelSize
        sourceSize.height: artwork.pixelSize
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: true
        visible: status === Image.Ready
    }
    Accessible.role: Accessible.Graphic
    Accessible.name: artwork.title
}
