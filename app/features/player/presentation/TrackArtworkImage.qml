import QtQuick
import Moravine

// A track's cover from a ready URL (the URL names the size wanted), with
// rounded corners (`radius`; half the side gives a circle), over a
// placeholder with a note glyph while it loads or when it fails.
Rectangle {
    id: artwork
    property string url
    property int pixelSize: 128
    property string title

    color: Theme.surfaceContainerHigh

    PlayerIcon {
        anchors.centerIn: parent
        visible: !artwork.ready
        name: "musicNote"
        size: Math.min(artwork.width, artwork.height) * 0.45
        color: Theme.alpha(Theme.onSurfaceVariant, 0.7)
    }
    // The canvas loads the cover itself (an Image item handed to drawImage
    // paints nothing on some scene graph backends) and draws it inside the
    // rounded outline (item clipping is rectangular only).
    readonly property bool ready: artwork.url !== "" && canvas.loadedUrl === artwork.url
    Canvas {
        id: canvas
        anchors.fill: parent
        property string loadedUrl
        visible: artwork.ready
        function follow() {
            if (artwork.url === "") {
                loadedUrl = ""
            } else if (isImageLoaded(artwork.url)) {
                loadedUrl = artwork.url
            } else {
                loadImage(artwork.url)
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
            function onUrlChanged() { canvas.follow() }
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
            const data = ctx.createImageData(artwork.url)
            const iw = data ? data.width : 0, ih = data ? data.height : 0
            if (iw > 0 && ih > 0) {
                const scale = Math.max(w / iw, h / ih)
                ctx.drawImage(artwork.url, (w - iw * scale) / 2, (h - ih * scale) / 2, iw * scale, ih * scale)
            } else {
                ctx.drawImage(artwork.url, 0, 0, w, h)
            }
        }
    }
    Accessible.role: Accessible.Graphic
    Accessible.name: artwork.title
}
