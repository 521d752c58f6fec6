import QtQuick
import QtQuick.Controls
import Moravine

// The leading control of a page's app bar: a back arrow. It pops the
// router's stack when there is a page to return to, and otherwise goes to
// `fallbackLocation` (a page opened directly as the first route). In that
// second form it carries the object name "adaptive-app-bar-back-button".
Item {
    id: leading
    // Where to go when there is nothing to return to.
    property string fallbackLocation: "/tracks"
    readonly property bool canPop: Router.canPop

    objectName: canPop ? "app-bar-back-button" : "adaptive-app-bar-back-button"
    implicitWidth: 40
    implicitHeight: 40

    function activate() {
        if (!Router.pop()) Router.go(fallbackLocation)
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: mouse.pressed ? Theme.alpha(Theme.onSurface, 0.14) : (mouse.containsMouse ? Theme.alpha(Theme.onSurface, 0.08) : "transparent")
    }
    NavigationIcon {
        anchors.centerIn: parent
        name: "back"
        size: 22
        color: Theme.onSurface
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: leading.activate()
    }
    ToolTip.visible: mouse.containsMouse
    ToolTip.delay: 600
    ToolTip.text: L10n.current.text("widgets.back")
}
