import QtQuick

// The app's own title bar for a window bridge that asks for one. The root
// view places it around all routed content. Without a bridge (`platform`
// null), which is always the case in this build since the window frame and
// title bar are the system's, it shows only its content: nothing is sent to
// the native side and the content fills the window.
Item {
    id: titleBar

    default property alias content: body.data
    // The window bridge; none in this build.
    property var platform: null

    Item {
        id: body
        anchors.fill: parent
    }
}
