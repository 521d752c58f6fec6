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

    color: Theme.pageBackground

    BusyIndicator {
        anchors.centerIn: parent
        running: page.visible
        // The indicator's arcs take the accent (the style's default is
        // black, unreadable on the dark page).
        palette.dark: Theme.primary
        palette.text: Theme.primary
    }
}
