import QtQuick
import Moravine

// A track's cover from a ready URL, decoded at most at `pixelSize`, with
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
        visible: image.status !== Image.Ready
        name: "musicNote"
        size: Math.min(artwork.width, artwork.height) * 0.45
        color: Theme.alpha(Theme.onSurfaceVariant, 0.7)
    }
    // Loads and decodes; the canvas draws it inside the rounded outline
    // (item clipping is rectangular only).
    Image {
        id: image
        visible: false
        source: artwork.url
        sourceSize.width: artwork.pixelSize
        sourceSize.height: artwork.pixelSize
        asynchronous: true
        cache: true
        onStatusChanged: canvas.requestPaint()
        onImplicitWidthChanged: canvas.requestPaint()
    }
    Canvas {
        id: canvas
        anchors.fill: parent
        visible: image.status === Image.Ready
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onVisibleChanged: if (visible) requestPaint()
        Component.onCompleted: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            if (image.status !== Image.Ready) return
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
            const iw = image.implicitWidth, ih = image.implicitHeight
            if (iw > 0 && ih > 0) {
                const scale = Math.max(w / iw, h / ih)
                ctx.drawImage(image, (w - iw * scale) / 2, (h - ih * scale) / 2, iw * scale, ih * scale)
            } else {
                ctx.drawImage(image, 0, 0, w, h)
            }
        }
    }
    Accessible.role: Accessible.Graphic
    Accessible.name: artwork.title
}
