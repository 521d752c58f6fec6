import QtQuick
import QtQuick.Controls
import Moravine

// The top bar above the primary pages: destination chips (wide form) or the
// compact brand (narrow form), then the download management, library
// management (administrators) and server settings buttons.
Item {
    id: bar
    objectName: "navigation-top-bar"

    property var destinations: []
    property string destination
    property bool showDestinationChips: false
    property bool isAdmin: false
    signal selected(string destination)

    implicitHeight: 56

    Flow {
        id: chips
        objectName: "navigation-top-bar-chips"
        visible: bar.showDestinationChips
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: actions.x - x - 12
        spacing: 6
        Repeater {
            model: bar.showDestinationChips ? bar.destinations : []
            Rectangle {
                required property string modelData
                readonly property bool current: bar.destination === modelData
                objectName: "navigation-chip-" + modelData
                height: 34
                width: chipRow.implicitWidth + 24
                radius: 10
                color: current ? Qt.rgba(Theme.primaryContainer.r, Theme.primaryContainer.g, Theme.primaryContainer.b, 0.8) : "transparent"
                border.width: current ? 0 : 1
                border.color: Theme.outlineVariant
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 6
                    NavigationIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: Navigation.iconName(modelData, Navigation.playerMode)
                        size: 18
                        solid: current
                        color: current ? Theme.onPrimaryContainer : Theme.onSurfaceVariant
                    }
                    Text {
                        objectName: "navigation-chip-label"
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: Navigation.label(modelData, Navigation.playerMode)
                        color: current ? Theme.onPrimaryContainer : Theme.onSurface
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: bar.selected(modelData)
                }
            }
        }
    }

    CompactBrand {
        visible: !bar.showDestinationChips
        x: 14
        anchors.verticalCenter: parent.verticalCenter
    }

    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Repeater {
            model: [
                { key: "downloads", icon: "download", text: "navigation.downloads", route: "/downloads", admin: false },
                { key: "management", icon: "library", text: "navigation.libraryManagement", route: "/management", admin: true },
                { key: "settings", icon: "settings", text: "navigation.serverSettings", route: "/settings", admin: false }
            ]
            Item {
                required property var modelData
                objectName: "navigation-top-bar-" + modelData.key
                visible: !modelData.admin || bar.isAdmin
                width: visible ? 40 : 0
                height: 40
                Rectangle {
                    anchors.fill: parent
                    radius: 20
                    color: Theme.alpha(Theme.onSurface, hover.containsMouse ? 0.08 : 0)
                }
                NavigationIcon {
                    anchors.centerIn: parent
                    name: modelData.icon
                    size: 22
                    color: Theme.onSurfaceVariant
                }
                MouseArea {
                    id: hover
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: Router.push(modelData.route)
                }
                ToolTip.visible: hover.containsMouse
                ToolTip.delay: 500
                ToolTip.text: L10n.current.text(modelData.text)
            }
        }
    }
}
