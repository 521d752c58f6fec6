import QtQuick
import Moravine

// The leading item of the narrow top bar: a small logo tile and the product
// name. Tapping the logo switches the player mode when audiobooks are
// available.
Row {
    id: brand
    objectName: "compact-brand"
    spacing: 8

    Rectangle {
        objectName: "compact-brand-logo"
        width: 30
        height: 30
        radius: 10
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.primaryContainer
        NavigationIcon {
            anchors.centerIn: parent
            name: "brand"
            filled: true
            size: 18
            color: Theme.onPrimaryContainer
        }
        MouseArea {
            anchors.fill: parent
            enabled: Navigation.audiobookModeAvailable
            onClicked: Navigation.togglePlayerMode()
        }
    }
    Text {
        textFormat: Text.PlainText
        anchors.verticalCenter: parent.verticalCenter
        text: L10n.current.text("navigation.productName")
        color: Theme.onSurface
        font.pixelSize: 16
        font.weight: Font.ExtraBold
    }
}
