import QtQuick
import Moravine

// The current cover for the backdrop: a "file" URL at once, else through the
// artwork cache at 1024 (keyed by the track id). It keeps the previous
// picture until the new one is ready; when the new track has none (the
// lookup fails, finds nothing or the file does not decode) the backdrop is
// empty, never the track before's cover.
Item {
    id: layer
    property string url
    property string sourceKey

    readonly property string source: url.trim() === "" ? ""
                                     : PlayerArtwork.isFileUrl(url) ? url
                                     : ArtworkImages.source(PlayerArtwork.requestUrl(url, 1024), sourceKey, 1024)
    property string shownSource

    Image {
        id: loader
        visible: false
        asynchronous: true
        source: layer.source
        sourceSize.width: 1024
        sourceSize.height: 1024
        onStatusChanged: {
            if (status === Image.Ready) layer.shownSource = source
            else if (status === Image.Error) layer.shownSource = ""
        }
    }
    onSourceChanged: if (source === "") shownSource = ""
    Image {
        objectName: "backdrop-artwork-image"
        anchors.fill: parent
        visible: layer.shownSource !== ""
        source: layer.shownSource
        // Decoded at a few dozen pixels and stretched: a wide, even blur.
        sourceSize.width: 24
        sourceSize.height: 24
        fillMode: Image.PreserveAspectCrop
        smooth: true
        asynchronous: true
    }
}
