import QtQuick
import Moravine

// Shown while the sign-in state resolves. When a stored session may be
// found, the shell follows: its navigation rail's outline is drawn at once,
// in the shell's colours, so the first frames already look like the window
// that is coming. A progress indicator shows up only when resolving takes a
// while (a short wait shows nothing moving).
Rectangle {
    id: page
    objectName: "auth-loading-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation

    // Whether the shell's outline is shown (the root view counts the page
    // as finished then).
    readonly property bool showsShellOutline: hint.sessionExpected

    color: Theme.pageBackground

    AuthStartupHint { id: hint }

    // Where the shell's navigation rail will be.
    Rectangle {
        id: railOutline
        objectName: "auth-loading-shell-outline"
        visible: page.showsShellOutline
        x: 10
        y: 10
        width: 236
        height: page.height - 20
        radius: 22
        color: Theme.surfaceContainer
        border.width: 1
        border.color: Theme.outlineVariant
    }

    // Without the shell's outline the page is made only once the router
    // has waited as long (RouterView's loadingPatience): the indicator then
    // shows at once.
    Timer {
        id: patience
        property bool elapsed: !page.showsShellOutline
        interval: 800
        running: page.visible
        onTriggered: elapsed = true
    }

    // The indicator comes from the control style; it is read only when it
    // is first shown (not on the way to the first frame).
    Loader {
        objectName: "auth-loading-indicator"
        x: page.showsShellOutline ? railOutline.x + railOutline.width + (page.width - railOutline.x - railOutline.width - width) / 2
                                  : (page.width - width) / 2
        y: (page.height - height) / 2
        active: page.visible && patience.elapsed
        source: Qt.resolvedUrl("../widgets/ActivityIndicator.qml")
    }
}
