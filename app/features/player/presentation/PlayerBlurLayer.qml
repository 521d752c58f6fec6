import QtQuick
import Moravine

// What lies beneath, blurred inside rounded corners: the backdrop of the
// player's cards and panels without the glass effect. The blur is worked
// out again only when what lies beneath changes, not every frame.
LiquidGlassFilterLayer {
    id: layer
    property real blurSigma: 20
    shaderAllowed: false
    backdropSource: LiquidGlassScope.backdrop
    optics: {
        const o = LiquidGlass.optics(Theme.dark, false)
        o.blurSigma = layer.blurSigma
        return o
    }
}
