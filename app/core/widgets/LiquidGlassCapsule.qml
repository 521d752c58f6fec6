import QtQuick
import Moravine

// A pill-shaped bar: glass while the glass scope above it is on; otherwise
// its content alone over a plain blur, without padding or fixed height.
Item {
    id: capsule

    // A finite positive height fixes the capsule's height; otherwise the
    // content decides it.
    property real capsuleHeight: Infinity
    property bool dense: false
    property real padding: 12
    property bool dark: LiquidGlassScope.dark
    property Item backdropSource: LiquidGlassScope.backdrop
    readonly property bool glass: LiquidGlassScope.enabled
    readonly property bool hasFixedHeight: isFinite(capsuleHeight) && capsuleHeight > 0
    readonly property real cornerRadius: hasFixedHeight ? capsuleHeight / 2 : 28
    readonly property Item form: formLoader.item
    default property alias content: holder.data

    readonly property real contentPadding: glass ? padding : 0
    implicitWidth: holder.childrenRect.width + 2 * contentPadding
    implicitHeight: glass && hasFixedHeight ? capsuleHeight : holder.childrenRect.height + 2 * contentPadding

    Loader {
        id: formLoader
        anchors.fill: parent
        sourceComponent: capsule.glass ? glassForm : plainForm
    }

    Component {
        id: glassForm
        Item {
            objectName: "liquid-glass-capsule"
            BoxDecorationItem {
                anchors.fill: parent
                anchors.margins: -shadowExtent
                decoration: LiquidGlass.shadowDecoration(capsule.dark, capsule.cornerRadius)
            }
            LiquidGlassSurface {
                anchors.fill: parent
                borderRadius: capsule.cornerRadius
                fixedCornerRadius: capsule.hasFixedHeight ? -1 : 28
                optics: LiquidGlass.optics(capsule.dark, capsule.dense)
                dark: capsule.dark
                backdropSource: capsule.backdropSource
            }
        }
    }

    Component {
        id: plainForm
        Item {
            objectName: "liquid-glass-capsule-plain"
            LiquidGlassFilterLayer {
                anchors.fill: parent
                enabled: false
                shaderAllowed: false
                borderRadius: capsule.cornerRadius
                optics: {
                    const o = LiquidGlass.optics(capsule.dark, false)
                    o.blurSigma = 18
                    return o
                }
                backdropSource: capsule.backdropSource
            }
        }
    }

    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: capsule.contentPadding
    }
}
