import QtQuick
import Moravine

// A track's square cover in the library lists: the server's artwork through
// the artwork cache at 128, 256 or 1024 pixels (by size and the screen's
// pixel ratio), over a placeholder in one of the theme's container colours
// with the first letter of the album (or title). The box is size × size
// unless given another height (a poster). Both keep inside the
// rounded corners: the picture comes with its corners already cut (rounded
// on the decoding worker, so a scrolled list draws plain pictures), the
// placeholder's box is rounded and its disc glyph, which overhangs the
// lower right corner, is cut to the same shape.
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
        // Under a picture nothing: its own edge is the corner.
        color: image.status === Image.Ready ? "transparent" : artwork.containerColor

        Item {
            objectName: "library-artwork-placeholder"
            anchors.fill: parent
            visible: image.status !== Image.Ready
            LibraryGlyph {
                objectName: "library-artwork-disc"
                name: "album"
                size: 52
                color: Qt.rgba(artwork.foregroundColor.r, artwork.foregroundColor.g, artwork.foregroundColor.b, 0.24)
                x: parent.width - width + 8
                y: parent.height - height + 10
                clipRect: Qt.rect(-x, -y, artwork.width, artwork.height)
                clipRadius: artwork.cornerRadius
            }
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: artwork.letter
                color: artwork.foregroundColor
                objectName: "library-artwork-letter"
                // The large title style, bold, at every size.
                font.pixelSize: 22
                font.weight: Font.Bold
            }
        }
        Image {
            id: image
            anchors.fill: parent
            // A box that is not square (a poster) gets the picture cut to
            // its own proportions, so that the crop keeps the corners.
            source: artwork.width <= 0 || artwork.height <= 0 ? ""
                    : Math.abs(artwork.width - artwork.height) < 0.5
                      ? ArtworkImages.rounded(artwork.source, artwork.cornerRadius / artwork.width)
                      : ArtworkImages.roundedFrame(artwork.source, artwork.width / artwork.height,
                                                   artwork.cornerRadius / artwork.width, 15)
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            cache: false
            visible: status === Image.Ready
        }
    }
}
