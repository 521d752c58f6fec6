import QtQuick
import Moravine

// Root of the application's view tree.
Rectangle {
    id: root
    color: "#090B13"
    implicitWidth: 1200
    implicitHeight: 780
    // The glass switch for every surface below; the theme is dark for now.
    LiquidGlassScope.enabled: LiquidGlassFlag.enabled
    LiquidGlassScope.dark: true

    Column {
        anchors.centerIn: parent
        spacing: 12
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Qt.locale().name.startsWith("zh") ? "岚舟" : "Moravine"
            color: "#E8E6F0"
            font.pixelSize: 34
            font.weight: Font.DemiBold
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120; height: 4; radius: 2
            color: "#9A7DFF"
        }
    }
}
