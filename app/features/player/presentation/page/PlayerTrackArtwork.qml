import QtQuick
import Moravine

// A cover of the player screens from a ready URL. A "file" URL shows at
// once; any other goes through the artwork cache at `pixelSize` (the media
// token only for the active server). While loading, and when the server has
// no artwork for the track, a skeleton shows (a blank URL gets the fallback
// at once); a failed lookup or a file that does not decode shows the
// fallback: a gradient from the track's accent colour with the title's
// initial. Only a change between the skeleton and the rest cross-fades
// (220 ms). Main stages swell to full size while playing and rest at 0.98
// otherwise.
Item {
    id: art
    property string url
    property string trackId
    property string title
    property real cornerRadius: 0
    property bool withShadow: false
    property bool prominent: false
    property bool isPlaying: false
    property int pixelSize: 128

    readonly property bool blank: url.trim() === ""
    readonly property bool direct: !blank && PlayerArtwork.isFileUrl(url)
    readonly property string source: blank ? "" : direct ? url
                                     : ArtworkImages.source(PlayerArtwork.requestUrl(url, pixelSize), trackId, pixelSize)
    readonly property color accent: PlayerArtwork.accent(trackId)
    // The source of the picture on screen: the last one decoded. A new
    // source (the next track, a renewed token) keeps it on screen until the
    // new picture is decoded or fails.
    property string shownSource: ""
    onSourceChanged: if (source === "") shownSource = ""
    // "skeleton", "image" or "fallback".
    readonly property string shown: blank ? "fallback"
                                    : probe.status === Image.Ready ? "image"
                                    : probe.status === Image.Error
                                      ? (ArtworkImages.noArtwork(art.source) ? "skeleton" : "fallback")
                                    : shownSource !== "" ? "image" : "skeleton"

    // Decodes the cover (and tells whether it came); the rounded view draws it.
    Image {
        id: probe
        visible: false
        asynchronous: true
        source: art.source
        sourceSize.width: art.pixelSize
        sourceSize.height: art.pixelSize
        onStatusChanged: {
            if (status === Image.Ready) art.shownSource = source
            else if (status === Image.Error) art.shownSource = ""
        }
    }

    // The cross-fade between the skeleton and the rest: whichever comes in
    // eases out, whichever goes eases in, both ways.
    readonly property bool skeletonShown: shown === "skeleton"
    onSkeletonShownChanged: {
        contentFade.from = content.opacity
        contentFade.to = skeletonShown ? 0 : 1
        contentFade.easing.type = skeletonShown ? Easing.InQuad : Easing.OutQuad
        skeletonFade.from = skeleton.opacity
        skeletonFade.to = skeletonShown ? 1 : 0
        skeletonFade.easing.type = skeletonShown ? Easing.OutQuad : Easing.InQuad
        fade.restart()
    }
    ParallelAnimation {
        id: fade
        NumberAnimation { id: contentFade; target: content; property: "opacity"; duration: 220 }
        NumberAnimation { id: skeletonFade; target: skeleton; property: "opacity"; duration: 220 }
    }

    property real settle: 0.965
    Component.onCompleted: {
        fade.stop()
        content.opacity = skeletonShown ? 0 : 1
        skeleton.opacity = skeletonShown ? 1 : 0
        settle = prominent && isPlaying ? 1 : 0.98
    }
    onProminentChanged: settle = prominent && isPlaying ? 1 : 0.98
    onIsPlayingChanged: settle = prominent && isPlaying ? 1 : 0.98
    Behavior on settle { NumberAnimation { duration: 380; easing.type: Easing.OutCubic } }

    Item {
        id: body
        objectName: "player-artwork-body"
        anchors.fill: parent
        scale: art.settle

        // Two soft shadows under the cover: the accent colour (34 %, 22 down,
        // blur 48, drawn 4 inside the edges) and black (alpha 0x72, 18 down,
        // blur 28, 12 inside). Painted once per size.
        PlayerShadowBox {
            objectName: "player-artwork-shadow"
            visible: art.withShadow
            anchors.fill: parent
            anchors.margins: 4
            radius: Math.max(0, art.cornerRadius - 4)
            shadowColor: Qt.rgba(art.accent.r, art.accent.g, art.accent.b, 0.34)
            shadowOffsetY: 22
            shadowBlur: 48
        }
        PlayerShadowBox {
            visible: art.withShadow
            anchors.fill: parent
            anchors.margins: 12
            radius: Math.max(0, art.cornerRadius - 12)
            shadowColor: Qt.rgba(0, 0, 0, 0x72 / 255)
            shadowOffsetY: 18
            shadowBlur: 28
        }
        // The fallback and the image stand together under the skeleton, so
        // that only the skeleton fades.
        Item {
            id: content
            anchors.fill: parent

            Item {
                objectName: "player-artwork-fallback"
                anchors.fill: parent
                visible: art.shown === "fallback"
                // The initial shown at the bottom left.
                readonly property string initial: PlayerArtwork.initial(art.title)
                // The gradient from the accent colour (top left to bottom
                // right), a faint disc over the top right corner, a faint
                // ring over the bottom left one, the album glyph in the
                // middle and the initial, all inside the rounded corners
                // (item clipping is rectangular only): the same glyph and
                // initial on every size, small shapes show the part that
                // fits. Painted once per size, colour and initial.
                Canvas {
                    id: fallbackArt
                    anchors.fill: parent
                    visible: parent.visible
                    readonly property color accent: art.accent
                    readonly property real corner: art.cornerRadius
                    readonly property string initial: parent.initial
                    onAccentChanged: requestPaint()
                    onCornerChanged: requestPaint()
                    onInitialChanged: requestPaint()
                    onWidthChanged: requestPaint()
                    onHeightChanged: requestPaint()
                    onVisibleChanged: if (visible) requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        const w = width, h = height
                        if (w <= 0 || h <= 0) return
                        const r = Math.min(corner, w / 2, h / 2)
                        ctx.beginPath()
                        ctx.moveTo(r, 0)
                        ctx.arcTo(w, 0, w, h, r)
                        ctx.arcTo(w, h, 0, h, r)
                        ctx.arcTo(0, h, 0, 0, r)
                        ctx.arcTo(0, 0, w, 0, r)
                        ctx.closePath()
                        ctx.clip()
                        const gradient = ctx.createLinearGradient(0, 0, w, h)
                        gradient.addColorStop(0, accent)
                        gradient.addColorStop(0.5, "#312458")
                        gradient.addColorStop(1, "#10131F")
                        ctx.fillStyle = gradient
                        ctx.fillRect(0, 0, w, h)
                        // The disc: 176 across, 40 above the top and 28 beyond the right.
                        ctx.fillStyle = Qt.rgba(1, 1, 1, 0.16)
                        ctx.beginPath()
                        ctx.arc(w + 28 - 88, -40 + 88, 88, 0, 2 * Math.PI)
                        ctx.fill()
                        // The ring: 190 across, a 22 stroke, 46 beyond the left and 62 below.
                        ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.20)
                        ctx.lineWidth = 22
                        ctx.beginPath()
                        ctx.arc(-46 + 95, h + 62 - 95, 95 - 11, 0, 2 * Math.PI)
                        ctx.stroke()
                        // The album glyph (two circles on the icons' 24 grid)
                        // drawn 74 across in the middle.
                        const unit = 74 / 24
                        ctx.strokeStyle = Qt.rgba(1, 1, 1, 0xAA / 255)
                        ctx.lineWidth = 1.9 * unit
                        for (const radius of [9, 2.5]) {
                            ctx.beginPath()
                            ctx.arc(w / 2, h / 2, radius * unit, 0, 2 * Math.PI)
                            ctx.stroke()
                        }
                        // The initial: the small display size (36), heaviest
                        // weight, 22 from the left and 18 from the bottom.
                        ctx.fillStyle = "white"
                        ctx.font = "900 36px sans-serif"
                        ctx.textAlign = "left"
                        ctx.textBaseline = "bottom"
                        ctx.fillText(initial, 22, h - 18)
                    }
                }
            }
            // The picture before stays under the new one until the new one
            // is drawn, so a change of picture never blinks.
            TrackArtworkImage {
                id: belowImage
                anchors.fill: parent
                visible: art.shown === "image" && !shownImage.ready
                color: "transparent"
                radius: art.cornerRadius
                url: ""
                title: art.title
            }
            TrackArtworkImage {
                id: shownImage
                objectName: "player-artwork-image"
                anchors.fill: parent
                visible: art.shown === "image"
                color: "transparent"
                radius: art.cornerRadius
                url: art.shown === "image" ? art.shownSource : ""
                title: art.title
                onReadyChanged: if (ready) belowImage.url = url
            }
        }
        Rectangle {
            id: skeleton
            objectName: "player-artwork-skeleton"
            anchors.fill: parent
            radius: art.cornerRadius
            color: Theme.alpha(Theme.surfaceContainerHighest, 0.55)
            opacity: 0
            visible: opacity > 0
            PlayerIcon {
                anchors.centerIn: parent
                name: "album"
                size: 40
                color: Theme.alpha(Theme.onSurface, 0.16)
            }
        }
    }
    Accessible.role: Accessible.Graphic
    Accessible.name: art.title
}
