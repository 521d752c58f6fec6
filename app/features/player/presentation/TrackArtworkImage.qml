import QtQuick
import QtQuick.Window
import Moravine

// A track's cover with rounded corners (`radius`; half the side gives a
// circle), over a placeholder with a note glyph while it loads or when it
// fails. A server URL is fetched through the artwork cache (revalidated, not
// downloaded again) at the size drawn: 128, 256 or 1024 pixels for the
// side times the screen's pixel ratio, keyed by `sourceKey` (the track id).
// A local file (a download's cover) is decoded by the artwork provider at
// that size too, never whole. Sources of the artwork provider, resources
// and data URLs are drawn as given.
Rectangle {
    id: artwork
    property string url
    property string sourceKey
    property int pixelSize: 128
    property string title

    readonly property int drawnPixels: {
        const side = Math.max(width, height) * Screen.devicePixelRatio
        return side <= 128 ? 128 : side <= 256 ? 256 : 1024
    }
    readonly property bool _given: url === "" || /^(image|qrc|data):/.test(url)
    readonly property bool _file: /^file:/.test(url)
    readonly property string imageSource: _given ? url
        : ArtworkImages.source(_file ? url : Player.artworkVariant(url, drawnPixels),
                               sourceKey !== "" ? sourceKey : url, drawnPixels)

    color: Theme.surfaceContainerHigh

    // In the scene only while it shows (a hidden item's nodes are walked in
    // every frame too).
    PlayerIcon {
        anchors.centerIn: parent
        visible: !artwork.ready
        parent: artwork.ready ? null : artwork
        name: "musicNote"
        size: Math.min(artwork.width, artwork.height) * 0.45
        color: Theme.alpha(Theme.onSurfaceVariant, 0.7)
    }
    // The canvas loads the cover itself (an Image item handed to drawImage
    // paints nothing on some scene graph backends) and draws it inside the
    // rounded outline (item clipping is rectangular only).
    readonly property bool ready: artwork.imageSource !== "" && canvas.loadedUrl === artwork.imageSource
    Canvas {
        id: canvas
        anchors.fill: parent
        property string loadedUrl
        visible: artwork.ready
        function follow() {
            const source = artwork.imageSource
            if (source === "") {
                loadedUrl = ""
            } else {
                // A picture another view already loaded comes from the
                // pixmap cache at once, and then the canvas sends no
                // imageLoaded(): ask again right after asking to load.
                if (!isImageLoaded(source) && !isImageLoading(source) && !isImageError(source)) loadImage(source)
                if (isImageLoaded(source)) loadedUrl = source
            }
            requestPaint()
        }
        onImageLoaded: follow()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onVisibleChanged: if (visible) requestPaint()
        Component.onCompleted: follow()
        Connections {
            target: artwork
            function onImageSourceChanged() { canvas.follow() }
        }
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            if (!artwork.ready) return
            const w = width, h = height
            const r = Math.min(artwork.radius, w / 2, h / 2)
            ctx.beginPath()
            ctx.moveTo(r, 0)
            ctx.arcTo(w, 0, w, h, r)
            ctx.arcTo(w, h, 0, h, r)
            ctx.arcTo(0, h, 0, 0, r)
            ctx.arcTo(0, 0, w, 0, r)
            ctx.closePath()
            ctx.clip()
            // Cover the box, cropping the longer side.
            const data = ctx.createImageData(artwork.imageSource)
            const iw = data ? data.width : 0, ih = data ? data.height : 0
            if (iw > 0 && ih > 0) {
                const scale = Math.max(w / iw, h / ih)
                ctx.drawImage(artwork.imageSource, (w - iw * scale) / 2, (h - ih * scale) / 2, iw * scale, ih * scale)
            } else {
                ctx.drawImage(artwork.imageSource, 0, 0, w, h)
            }
        }
    }
    Accessible.role: Accessible.Graphic
    Accessible.name: artwork.title
}
