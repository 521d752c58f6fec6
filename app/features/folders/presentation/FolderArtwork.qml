import QtQuick
import Moravine

// A sub-folder's artwork: the image when there is one and it loads, else a
// tinted square with a folder symbol, both with rounded corners (the
// picture's are cut when it is decoded).
Item {
    id: artwork
    property string url
    property int decodeSize: 128
    property real radius: 12

    Rectangle {
        anchors.fill: parent
        radius: artwork.radius
        color: Theme.alpha(Theme.secondaryContainer, 0.55)
        visible: image.status !== Image.Ready
        LibraryGlyph {
            anchors.centerIn: parent
            name: "folder"
            size: 26
            color: Theme.primary
        }
    }
    Image {
        id: image
        anchors.fill: parent
        visible: status === Image.Ready
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        sourceSize: Qt.size(artwork.decodeSize, artwork.decodeSize)
        // The cache key is the address without its token.
        source: artwork.url === "" ? ""
              : ArtworkImages.rounded(ArtworkImages.source(artwork.url, artwork.url.replace(/([?&])access_token=[^&]*&?/, "$1").replace(/[?&]$/, ""), artwork.decodeSize),
                                      artwork.width > 0 ? artwork.radius / artwork.width : 0)
    }
}
