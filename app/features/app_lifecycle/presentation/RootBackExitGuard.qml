import QtQuick

// Decides what a system back request does at the root of the navigation.
// It goes around the routed content it guards:
//
//   RootBackExitGuard {
//       atRoot: <a primary destination or the player, or nothing to go back to>
//       nestedBackAvailable: <a page can go back itself (the folder browser)>
//       onNestedBack: <that page's own back step>
//       Item { anchors.fill: parent }   // the guarded content
//   }
//
// The desktop builds never intercept a back request: every request passes
// through unchanged (the current route pops as it would without the guard),
// no nested back step runs and no exit question is asked.
Item {
    id: guard

    default property alias content: body.data
    property bool atRoot: false
    property bool nestedBackAvailable: false
    signal nestedBack()

    // Whether back requests at the root are intercepted on this platform.
    readonly property bool interceptsRootBack: false

    // A system back request: answers whether the current route may pop.
    function handleBackRequest() {
        return !interceptsRootBack
    }

    Item {
        id: body
        anchors.fill: parent
    }
}
