import QtQuick
import Moravine

// One DLNA renderer or AirPlay receiver: name, subtitle, the busy badge and
// the send buttons (single track, and the list when there is one).
Rectangle {
    id: tile
    required property CastSheetModel model
    required property var target
    property bool airPlay: false

    readonly property bool _audiobook: model.audiobookContext
    readonly property bool _canSend: !model.casting
    objectName: "cast-tile-" + target.compositeId
    implicitHeight: 64
    radius: 12
    color: Theme.cardColor
    border.width: target.active ? 2 : 1
    border.color: target.active ? Theme.primary : Theme.alpha(Theme.outlineVariant, 0.7)

    Rectangle {
        id: avatar
        anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
        width: 36; height: 36; radius: 18
        color: Theme.primaryContainer
        CastGlyph {
            anchors.centerIn: parent
            name: tile.airPlay ? "airplay" : "tv"
            size: 20
            color: Theme.onPrimaryContainer
        }
    }
    Column {
        anchors {
            left: avatar.right; leftMargin: 10; right: buttons.left; rightMargin: 8
            verticalCenter: parent.verticalCenter
        }
        spacing: 2
        Row {
            width: parent.width
            spacing: 6
            Text {
                width: Math.min(implicitWidth, parent.width - (busy.visible ? busy.width + 6 : 0))
                text: tile.target.name
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            CastBadge {
                id: busy
                visible: tile.target.busy && !tile.target.active
                tint: "#e67e22"
                text: L10n.current.text("castScreen.busy")
            }
        }
        Text {
            width: parent.width
            text: tile.target.subtitle
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            font.pixelSize: 12
            elide: Text.ElideRight
        }
    }
    Row {
        id: buttons
        anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
        spacing: 6
        CastButton {
            objectName: tile.objectName + "-single"
            look: tile.model.hasQueue ? "outlined" : "tonal"
            text: L10n.current.text(tile._audiobook ? "castScreen.sendChapter"
                                    : tile.model.hasQueue ? "castScreen.sendSingle" : "castScreen.send")
            enabled: tile.model.hasTrack && tile._canSend
            onClicked: tile.model.castTo(tile.target.compositeId)
        }
        CastButton {
            objectName: tile.objectName + "-queue"
            visible: tile.model.hasQueue
            look: "tonal"
            text: L10n.current.text(tile._audiobook ? "castScreen.sendBook" : "castScreen.sendQueue")
            enabled: tile._canSend
            onClicked: tile.model.castQueueTo(tile.target.compositeId)
        }
    }
}
