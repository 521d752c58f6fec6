import QtQuick
import Moravine

// A strip along the top of the window while the current session lasts for
// this run only (no keyring took it), until the user dismisses it.
Rectangle {
    id: banner
    objectName: "session-not-remembered-banner"

    visible: notice.shown
    implicitHeight: row.implicitHeight + 16
    color: Theme.errorContainer
    radius: 10

    SessionStorageNotice {
        id: notice
    }

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 12

        Text {
            objectName: "session-not-remembered-text"
            width: row.width - dismiss.width - row.spacing
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: notice.message
            color: Theme.onErrorContainer
            font.pixelSize: 13
        }

        Rectangle {
            id: dismiss
            objectName: "session-not-remembered-dismiss"
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: dismissLabel.implicitWidth + 24
            implicitHeight: dismissLabel.implicitHeight + 12
            width: implicitWidth
            height: implicitHeight
            radius: height / 2
            color: dismissArea.containsMouse ? Qt.rgba(0, 0, 0, 0.08) : "transparent"

            Text {
                id: dismissLabel
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: L10n.current.text("auth.dismissNotice")
                color: Theme.onErrorContainer
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            MouseArea {
                id: dismissArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: notice.dismiss()
            }
        }
    }
}
