import QtQuick
import Moravine

// The classic bottom navigation bar of narrow windows: one entry per
// destination, the current one selected (none when it is not listed).
Rectangle {
    id: bar
    objectName: "bottom-navigation"

    property var destinations: []
    property string destination
    property bool hideLabels: false
    property bool compactUi: false
    signal selected(string destination)

    implicitHeight: compactUi ? 60 : 80
    color: Theme.surfaceContainer

    Row {
        anchors.fill: parent
        Repeater {
            model: bar.destinations
            Item {
                required property string modelData
                readonly property bool current: bar.destination === modelData
                objectName: "bottom-navigation-" + modelData
                width: bar.width / Math.max(1, bar.destinations.length)
                height: bar.height
                Column {
                    anchors.centerIn: parent
                    spacing: 4
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 56
                        height: 30
                        radius: 15
                        color: current ? Theme.primaryContainer : "transparent"
                        NavigationIcon {
                            anchors.centerIn: parent
                            name: Navigation.iconName(modelData, Navigation.playerMode)
                            solid: current
                            size: bar.compactUi ? 20 : 24
                            color: current ? Theme.onPrimaryContainer : Theme.onSurfaceVariant
                        }
                    }
                    Text {
                        objectName: "bottom-navigation-label"
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: !bar.hideLabels
                        text: Navigation.label(modelData, Navigation.playerMode)
                        color: current ? Theme.onSurface : Theme.onSurfaceVariant
                        font.pixelSize: 12
                        font.weight: current ? Font.DemiBold : Font.Normal
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: bar.selected(modelData)
                }
            }
        }
    }
}
