import QtQuick
import Moravine

// A card that is glass while the glass scope above it is on, and the plain
// card style otherwise.
Item {
    id: card

    property real borderRadius: 28
    property bool dense: false
    property real padding: 16
    property bool withShadow: true
    property bool dark: LiquidGlassScope.dark
    property Item backdropSource: LiquidGlassScope.backdrop
    readonly property bool glass: LiquidGlassScope.enabled
    // The form showing: the glass surface or the plain box.
    readonly property Item form: formLoader.item
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width + 2 * padding
    implicitHeight: holder.childrenRect.height + 2 * padding

    Loader {
        id: formLoader
        anchors.fill: parent
        sourceComponent: card.glass ? glassForm : plainForm
    }

    Component {
        id: glassForm
        LiquidGlassSurface {
            objectName: "liquid-glass-card"
            borderRadius: card.borderRadius
            optics: LiquidGlass.optics(card.dark, card.dense)
            withShadow: card.withShadow
            dark: card.dark
            backdropSource: card.backdropSource
        }
    }

    Component {
        id: plainForm
        Item {
            objectName: "liquid-glass-card-fallback"
            readonly property var style: LiquidGlass.cardStyle(card.dark, card.dense, false)
            BoxDecorationItem {
                anchors.fill: parent
                anchors.margins: -shadowExtent
                // The plain card keeps the light-theme shadow and the
                // style's own corner radius.
                decoration: parent.style.decoration(false, card.withShadow)
            }
        }
    }

    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: card.padding
    }
}
