import QtQuick
import Moravine

// An empty list or page: an icon, a title, a message and, when the caller
// gives one, an action (a filled button) below them.
Item {
    id: state
    objectName: "empty-state"

    property string title
    property string message
    // A NavigationIcon name.
    property string icon: "inbox"
    // The caller's button, or null for none.
    property Component action: null

    implicitWidth: column.implicitWidth + 48
    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(state.width - 48, 460)
        spacing: 10
        NavigationIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: state.icon
            size: 56
            color: Theme.onSurfaceVariant
        }
        Text {
            objectName: "empty-state-title"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: state.title
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "empty-state-message"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: state.message
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            font.pixelSize: 14
        }
        Item {
            width: 1
            height: 8
            visible: actionLoader.active
        }
        Loader {
            id: actionLoader
            objectName: "empty-state-action"
            anchors.horizontalCenter: parent.horizontalCenter
            active: state.action !== null
            sourceComponent: state.action
        }
    }
}
