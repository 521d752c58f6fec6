import QtQuick
import Moravine

// The leading item of the narrow top bar: a small logo tile and the product
// name. Tapping the logo switches the player mode when audiobooks are
// available.
Row {
    id: brand
    objectName: "compact-brand"
    spacing: 8

    BrandLogo {
        objectName: "compact-brand-logo"
        width: 30
        height: 30
        radius: 10
        glyphSize: 18
        anchors.verticalCenter: parent.verticalCenter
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
