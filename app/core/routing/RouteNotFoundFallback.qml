import QtQuick
import Moravine

// Shown for a location that matches no route: the loading page for one
// frame, then the router goes back one page, or to "/discover" when it can't.
AuthLoadingPage {
    objectName: "route-not-found"

    Timer {
        interval: 16
        running: true
        onTriggered: Router.leaveUnknownLocation()
    }
}
