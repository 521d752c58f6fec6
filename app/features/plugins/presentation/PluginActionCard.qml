import QtQuick
import Moravine

// One action of the plug-in centre: an icon, the title with an optional
// "official" badge, a subtitle and an arrow; a disabled card cannot be
// tapped. The whole card takes the click (the card's body column has no
// height of its own, so the mouse area covers the card, not the body).
PluginCard {
    id: card
    property string icon
    property string title
    property string subtitle
    property bool official: false
    signal tapped()
    padding: 14
    opacity: enabled ? 1 : 0.55
    Item {
        width: parent.width
        height: Math.max(texts.implicitHeight, 40)
        Rectangle {
            id: iconBox
            width: 40; height: 40; radius: 12
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.alpha(Theme.primary, 0.14)
            Text { anchors.centerIn: parent; text: card.icon; textFormat: Text.PlainText; color: Theme.primary; font.pixelSize: 18 }
        }
        Column {
            id: texts
            anchors { left: iconBox.right; leftMargin: 12; right: arrow.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            spacing: 2
            Row {
                spacing: 6
                Text { textFormat: Text.PlainText; text: card.title; color: Theme.onSurface; font.pixelSize: 15; font.weight: Font.DemiBold }
                PluginBadge { visible: card.official; text: L10n.current.text("plugins.badge.official"); outlined: true; anchors.verticalCenter: parent.verticalCenter }
            }
            Text { objectName: card.objectName + "-subtitle"; width: parent.width; wrapMode: Text.WordWrap; textFormat: Text.PlainText; text: card.subtitle; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
        }
        Text { id: arrow; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; text: "›"; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 22 }
    }
    MouseArea {
        objectName: card.objectName + "-tap"
        parent: card
        anchors.fill: parent
        enabled: card.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: card.tapped()
    }
}
