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

    // The texts' natural width (one line each, up to 460), whatever width
    // the column is given; placed without a width of its own, the state
    // takes that, but no more than its parent has.
    implicitWidth: Math.min(460, Math.max(56, titleText.implicitWidth, messageText.implicitWidth,
                                          actionLoader.implicitWidth)) + 48
    implicitHeight: column.implicitHeight + 48
    width: parent ? Math.min(implicitWidth, parent.width) : implicitWidth

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.max(0, Math.min(state.width - 48, 460))
        spacing: 10
        NavigationIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: state.icon
            size: 56
            color: Theme.onSurfaceVariant
        }
        Text {
            id: titleText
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
            id: messageText
            objectName: "empty-state-message"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: state.message
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            font.pixelSize: 14
        }
        // The action 18 under the message: the column's 10 and 8 more.
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: actionLoader.active
            width: actionLoader.width
            height: actionLoader.height + 8
            Loader {
                id: actionLoader
                objectName: "empty-state-action"
                y: 8
                active: state.action !== null
                sourceComponent: state.action
            }
        }
    }
}
