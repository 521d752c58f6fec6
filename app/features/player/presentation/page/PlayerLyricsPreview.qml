import QtQuick
import Moravine

// A full-width frame (a card when carded) around the compact lyrics or the
// visualizer; a tap anywhere calls tapped().
Item {
    id: preview
    objectName: "mobile-compact-lyrics-content"
    property bool card: false
    default property alias content: holder.data
    readonly property Item contentItem: holder
    // The frame's padding above and below its content (none without a card).
    readonly property real verticalPadding: card ? 8 : 0
    signal tapped()

    // The compact card look of the player's cards.
    BoxDecorationItem {
        objectName: "mobile-compact-lyrics-card"
        anchors.fill: parent
        anchors.margins: -shadowExtent
        visible: preview.card
        decoration: LiquidGlass.cardStyle(Theme.dark, true, false).decoration(Theme.dark, true)
    }
    Item {
        id: holder
        anchors.fill: parent
        anchors.leftMargin: preview.card ? 14 : 2
        anchors.rightMargin: preview.card ? 14 : 2
        anchors.topMargin: preview.verticalPadding
        anchors.bottomMargin: preview.verticalPadding
    }
    TapHandler { onTapped: preview.tapped() }
}
