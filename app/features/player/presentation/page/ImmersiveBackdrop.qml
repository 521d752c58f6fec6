import QtQuick
import Moravine

// The page's background: a diagonal gradient, two soft coloured orbs and,
// when there is a cover, the cover blurred, enlarged and faint; the content
// lies on top.
Item {
    id: backdrop
    objectName: "immersive-backdrop"
    property string artworkUrl
    property string artworkKey
    default property alias content: holder.data

    readonly property bool glass: LiquidGlassScope.enabled

    Item {
        id: art
        objectName: "immersive-backdrop-art"
        anchors.fill: parent
        clip: true
        // With OpenGL: drawn into a texture of its own once (again only when
        // the cover or the theme changes): a frame of the page then costs one
        // quad here, opaque from edge to edge (the gradient lies at its
        // bottom), so it is drawn without blending and nothing under it is
        // drawn at all. The software renderer draws a layer's texture afresh
        // in every frame and repaints all of it, the whole page: there the
        // items stand on their own, and a frame repaints only the part of
        // them under what changed.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: opaqueLayer
        // Top left to bottom right, painted once per size.
        BoxDecorationItem {
            objectName: "immersive-backdrop-gradient"
            anchors.fill: parent
            visible: !snapshot.ready
            decoration.gradientColors: Theme.dark
                ? [Qt.rgba(23 / 255, 17 / 255, 42 / 255, 1), Qt.rgba(13 / 255, 16 / 255, 32 / 255, 1), Qt.rgba(7 / 255, 9 / 255, 16 / 255, 1)]
                : [Qt.rgba(240 / 255, 237 / 255, 245 / 255, 1), Qt.rgba(232 / 255, 228 / 255, 240 / 255, 1), Qt.rgba(245 / 255, 243 / 255, 240 / 255, 1)]
            decoration.gradientStops: [0, 0.48, 1]
        }
        // The cover, decoded tiny and drawn large: a cheap, even blur.
        BackdropArtwork {
            id: artwork
            objectName: "backdrop-artwork"
            anchors.fill: parent
            url: backdrop.artworkUrl
            sourceKey: backdrop.artworkKey
            scale: 1.18
            opacity: 0.24
        }
        AmbientOrb {
            id: upperGlow
            objectName: "immersive-backdrop-glow"
            visible: !snapshot.ready
            diameter: 500
            x: backdrop.width + 180 - diameter
            y: -220
            color: Theme.dark ? Qt.rgba(92 / 255, 157 / 255, 1, (backdrop.glass ? 110 : 80) / 255)
                              : Qt.rgba(184 / 255, 196 / 255, 1, (backdrop.glass ? 66 : 48) / 255)
        }
        AmbientOrb {
            id: lowerGlow
            objectName: "immersive-backdrop-glow"
            visible: !snapshot.ready
            diameter: 440
            x: -150
            y: backdrop.height + 200 - diameter
            color: Theme.dark ? Qt.rgba(71 / 255, 223 / 255, 197 / 255, (backdrop.glass ? 88 : 64) / 255)
                              : Qt.rgba(168 / 255, 216 / 255, 192 / 255, (backdrop.glass ? 44 : 32) / 255)
        }
    }
    // With the software renderer: the art above as one opaque picture of
    // the size it is drawn at, taken again when its size, the cover, the
    // theme or the glass changes (until then the art shows itself). A frame
    // that repaints the part under the sung word or the slider copies these
    // pixels instead of painting the gradient, the stretched cover and the
    // glows beneath again, each blended. While it shows, the gradient and
    // the glows are out of the scene (a shown item is walked in every
    // frame); the cover stays, for what the page tells of it.
    SoftwareSnapshot {
        id: snapshot
        objectName: "immersive-backdrop-snapshot"
        anchors.fill: art
        // Only once the glows are painted in their colours (a picture taken
        // before would lack them, and they are not painted while hidden).
        source: upperGlow.drawn && lowerGlow.drawn ? art : null
        visible: ready
        key: artwork.look + "|" + Theme.dark + "|" + backdrop.glass
    }
    Component {
        id: opaqueLayer
        ShaderEffect { blending: false }
    }
    Item {
        id: holder
        anchors.fill: parent
        // The panels and cards on the page blur and refract the art beneath.
        LiquidGlassScope.backdrop: art
    }
}
