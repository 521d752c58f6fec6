import QtQuick
import Moravine

// A round glass button face of the given diameter. Always glass; callers
// decide whether to use it.
Item {
    id: round

    property real diameter: 44
    property bool dark: LiquidGlassScope.dark
    property Item backdropSource: LiquidGlassScope.backdrop
    readonly property liquidGlassOptics optics: LiquidGlass.optics(dark, false)
    readonly property bool shaderActive: backdrop.shaderActive
    default property alias content: holder.data

    implicitWidth: diameter
    implicitHeight: diameter

    LiquidGlassBackdrop {
        id: backdrop
        anchors.fill: parent
        optics: round.optics
        borderRadius: round.diameter / 2
        backdropSource: round.backdropSource

        LiquidGlassFresnelPainter {
            anchors.fill: parent
            enabled: false
            cornerRadius: round.diameter / 2
            optics: round.optics
            dark: round.dark
            bevelBand: !backdrop.shaderActive
        }
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
