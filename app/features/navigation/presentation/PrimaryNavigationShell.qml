import QtQuick
import Moravine

// The frame of every route inside the shell.
Item {
    id: shell
    objectName: "primary-navigation-shell"
    // The shell's stack entries (maps as in Router.stack), bottom first.
    property var entries: []

    Rectangle {
        anchors.fill: parent
        color: ShellColors.background
    }

    RouteStack {
        id: navigator
        objectName: "shell-navigator"
        anchors.fill: parent
        entries: shell.entries
    }
}
