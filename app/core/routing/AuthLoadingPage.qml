import QtQuick
import QtQuick.Controls
import Moravine

// Shown while the sign-in state resolves: a centred progress indicator.
Rectangle {
    id: page
    objectName: "auth-loading-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation

    color: ShellColors.background

    BusyIndicator {
        anchors.centerIn: parent
        running: page.visible
    }
}
