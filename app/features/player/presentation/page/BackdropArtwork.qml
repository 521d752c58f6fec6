import QtQuick
import Moravine

// The current cover for the backdrop: a "file" URL at once, else through the
// artwork cache at 1024 (keyed by the track id). A new track's backdrop is
// empty until its cover is there (while it is looked up and loaded, and
// when the lookup fails, finds nothing or the file does not decode), never
// the track before's cover; the same track's picture stays while a new
// request for it (a fresh token) loads.
Item {
    id: layer
    property string url
    property string sourceKey

    readonly property string source: url.trim() === "" ? ""
                                     : PlayerArtwork.isFileUrl(url) ? url
                                     : ArtworkImages.source(PlayerArtwork.requestUrl(url, 1024), sourceKey, 1024)
    property string shownSource
    // Which track's picture is shown: its source key, else its URL.
    property string shownIdentity
    function identity() { return sourceKey !== "" ? sourceKey : url }

    Image {
        id: loader
        visible: false
        asynchronous: true
        source: layer.source
        sourceSize.width: 1024
        sourceSize.height: 1024
        onStatusChanged: {
            if (status === Image.Ready) {
                layer.shownSource = source
                layer.shownIdentity = layer.identity()
            } else if (status === Image.Error) {
                layer.shownSource = ""
            }
        }
    }
    onSourceChanged: if (source === "" || identity() !== shownIdentity) shownSource = ""
    // What the layer draws: the picture and whether it is decoded yet.
    readonly property string look: shownSource + "|" + picture.status
    Image {
        id: picture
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
