import QtQuick
import Moravine

// A track's square cover in the library lists: the server's artwork through
// the artwork cache at 128, 256 or 1024 pixels (by size and the screen's
// pixel ratio), over a placeholder in one of the theme's container colours
// with the first letter of the album (or title).
Item {
    id: artwork
    property string source
    property string letter
    // 0 primary, 1 secondary, 2 tertiary container.
    property int pair: 0
    property real size: 58
    property real cornerRadius: size * 0.24

    width: size
    height: size

    readonly property color containerColor: pair === 1 ? Theme.secondaryContainer
                                           : pair === 2 ? Theme.tertiaryContainer : Theme.primaryContainer
    readonly property color foregroundColor: pair === 1 ? Theme.onSecondaryContainer
                                            : pair === 2 ? Theme.onTertiaryContainer : Theme.onPrimaryContainer

    Rectangle {
        id: clip
        anchors.fill: parent
        radius: artwork.cornerRadius
        color: artwork.containerColor
        clip: true

        Item {
            objectName: "library-artwork-placeholder"
            anchors.fill: parent
            visible: image.status !== Image.Ready
            LibraryGlyph {
                name: "album"
                size: 52
                color: Qt.rgba(artwork.foregroundColor.r, artwork.foregroundColor.g, artwork.foregroundColor.b, 0.24)
                x: parent.width - width + 8
                y: parent.height - height + 10
            }
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: artwork.letter
                color: artwork.foregroundColor
                font.pixelSize: Math.max(12, artwork.size * 0.38)
                font.weight: Font.Bold
            }
        }
        Image {
            id: image
            anchors.fill: parent
            source: artwork.source
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            cache: false
            visible: status === Image.Ready
        }
    }
}
