import QtQuick
import Moravine

// Root of the application's view tree.
Rectangle {
    id: root
    color: Theme.pageBackground
    implicitWidth: 1200
    implicitHeight: 780
    // The glass switch for every surface below, and the theme's brightness.
    LiquidGlassScope.enabled: LiquidGlassFlag.enabled
    LiquidGlassScope.dark: Theme.dark

    Column {
        anchors.centerIn: parent
        spacing: 12
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Theme.title
            color: Theme.onSurface
            font.pixelSize: 34 * Theme.textScale
            font.weight: Font.DemiBold
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120; height: 4; radius: 2
            color: Theme.primary
        }
    }
}
