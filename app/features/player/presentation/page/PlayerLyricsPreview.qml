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
    signal tapped()

    Rectangle {
        anchors.fill: parent
        visible: preview.card
        radius: Theme.cardRadius
        color: Theme.alpha(Theme.surfaceContainerHigh, 0.5)
        border.width: 1
        border.color: Theme.alpha(Theme.outlineVariant, 0.35)
    }
    Item {
        id: holder
        anchors.fill: parent
        anchors.leftMargin: preview.card ? 14 : 2
        anchors.rightMargin: preview.card ? 14 : 2
        anchors.topMargin: preview.card ? 8 : 0
        anchors.bottomMargin: preview.card ? 8 : 0
    }
    TapHandler { onTapped: preview.tapped() }
}
