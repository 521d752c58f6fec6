import QtQuick
import QtQuick.Controls
import Moravine

// /management for a user who is not an administrator. The texts are English
// in both languages.
Rectangle {
    id: page
    objectName: "management-access-denied"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation

    color: Theme.pageBackground

    Row {
        id: header
        x: 16
        y: 12
        height: 48
        spacing: 8
        AdaptiveAppBarLeading {
            anchors.verticalCenter: parent.verticalCenter
            fallbackLocation: "/tracks"
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.current.text("navigation.managementTitle")
            color: Theme.onSurface
            font.pixelSize: 22
            font.weight: Font.Bold
        }
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 16
        NavigationIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "lock"
            size: 48
            color: Theme.onSurfaceVariant
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: L10n.current.text("navigation.managementDenied")
            color: Theme.onSurface
            font.pixelSize: 15
        }
        FilledButton {
            objectName: "management-back-to-library"
            anchors.horizontalCenter: parent.horizontalCenter
            text: L10n.current.text("navigation.managementBack")
            onClicked: Router.go("/tracks")
        }
    }
}
