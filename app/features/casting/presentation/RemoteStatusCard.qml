import QtQuick
import Moravine

// The head card of a remote output page: icon, heading, badge, one line and
// an optional button at the end (`action`).
RemoteOutputCard {
    id: card
    objectName: "remote-status-card"
    property string icon
    property string heading
    property string badge
    property color badgeTint: Theme.primary
    property string line
    property bool highlighted: false
    property alias action: actionHolder.data

    Item {
        width: parent.width
        height: 52
        Rectangle {
            id: avatar
            anchors.verticalCenter: parent.verticalCenter
            width: 44; height: 44; radius: 22
            color: card.highlighted ? Theme.primaryContainer : Theme.surfaceVariant
            CastGlyph {
                anchors.centerIn: parent
                name: card.icon; size: 24
                color: card.highlighted ? Theme.primary : Theme.onSurfaceVariant
            }
        }
        Column {
            anchors { left: avatar.right; leftMargin: 12; right: actionHolder.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            spacing: 4
            Row {
                spacing: 8
                Text {
                    text: card.heading
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                    font.pixelSize: 16
                    font.weight: Font.Bold
                }
                CastBadge {
                    objectName: "remote-status-badge"
                    anchors.verticalCenter: parent.verticalCenter
                    tint: card.badgeTint
                    text: card.badge
                }
            }
            Text {
                objectName: "remote-status-line"
                width: parent.width
                text: card.line
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 12
                elide: Text.ElideRight
            }
        }
        Row {
            id: actionHolder
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
        }
    }
}
