import QtQuick
import Moravine

// The product logo on its tile (the primary container colour): the logo
// picture fitted inside the tile, or the brand glyph should the picture not
// load.
Rectangle {
    id: tile
    property real glyphSize: 24

    readonly property bool pictureShown: picture.status === Image.Ready

    color: Theme.primaryContainer

    Image {
        id: picture
        objectName: "brand-logo-picture"
        anchors.fill: parent
        source: "qrc:/qt/qml/Moravine/assets/branding/logo.png"
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }
    NavigationIcon {
        objectName: "brand-logo-glyph"
        visible: picture.status === Image.Error
        anchors.centerIn: parent
        name: "brand"
        solid: true
        size: tile.glyphSize
        color: Theme.onPrimaryContainer
    }
}
