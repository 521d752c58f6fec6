import QtQuick
import Moravine

// The glass filter behind its content: the building block of the other
// glass surfaces. Always glass; callers decide whether to use it.
Item {
    id: backdrop

    property liquidGlassOptics optics: LiquidGlass.optics(LiquidGlassScope.dark, false)
    property real borderRadius: 0
    property Item backdropSource: LiquidGlassScope.backdrop
    readonly property bool shaderActive: filter.shaderActive
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    LiquidGlassFilterLayer {
        id: filter
        anchors.fill: parent
        optics: backdrop.optics
        borderRadius: backdrop.borderRadius
        backdropSource: backdrop.backdropSource
        // The filter only shows; pointer input goes to what lies above.
        enabled: false
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
