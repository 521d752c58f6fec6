import QtQuick
import Moravine

// A glass panel: backdrop, tint (where the shader does not tint), rim and
// content inside the padding, with an optional soft outer shadow. Used by
// LiquidGlassCard and LiquidGlassCapsule.
Item {
    id: surface

    property real borderRadius: 0
    property liquidGlassOptics optics: LiquidGlass.optics(dark, false)
    property real padding: 0
    property bool withShadow: false
    // Used for the clip and rim while the surface has no size yet (< 0: none).
    property real fixedCornerRadius: -1
    property bool dark: LiquidGlassScope.dark
    property Item backdropSource: LiquidGlassScope.backdrop
    readonly property bool shaderActive: backdrop.shaderActive
    readonly property real cornerRadius: width > 0 && height > 0
                                         ? LiquidGlass.uniformRadius(borderRadius, width, height)
                                         : (fixedCornerRadius >= 0 ? fixedCornerRadius : borderRadius)
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width + 2 * padding
    implicitHeight: holder.childrenRect.height + 2 * padding

    BoxDecorationItem {
        anchors.fill: parent
        anchors.margins: -shadowExtent
        visible: surface.withShadow
        decoration: LiquidGlass.shadowDecoration(surface.dark, surface.cornerRadius)
    }

    LiquidGlassBackdrop {
        id: backdrop
        anchors.fill: parent
        optics: surface.optics
        borderRadius: surface.borderRadius
        backdropSource: surface.backdropSource

        // With the shader the shader tints; without it this box does.
        Rectangle {
            objectName: "liquid-glass-tint"
            anchors.fill: parent
            radius: surface.cornerRadius
            visible: !backdrop.shaderActive
            color: Qt.rgba(surface.optics.tintColor.r, surface.optics.tintColor.g, surface.optics.tintColor.b,
                           surface.optics.tint * 0.7)
        }
    }

    LiquidGlassFresnelPainter {
        anchors.fill: parent
        enabled: false
        cornerRadius: surface.cornerRadius
        optics: surface.optics
        dark: surface.dark
        bevelBand: !backdrop.shaderActive
    }

    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: surface.padding
    }
}
