import QtQuick
import Moravine

// The page's background: a diagonal gradient, two soft coloured orbs and,
// when there is a cover, the cover blurred, enlarged and faint; the content
// lies on top.
Item {
    id: backdrop
    objectName: "immersive-backdrop"
    property string artworkUrl
    property string artworkKey
    default property alias content: holder.data

    readonly property bool glass: LiquidGlassScope.enabled

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.dark ? "#17112A" : "#F0EDF5" }
            GradientStop { position: 0.48; color: Theme.dark ? "#0D1020" : "#E8E4F0" }
            GradientStop { position: 1; color: Theme.dark ? "#070910" : "#F5F3F0" }
        }
    }
    Item {
        anchors.fill: parent
        clip: true
        // The cover, decoded tiny and drawn large: a cheap, even blur.
        BackdropArtwork {
            objectName: "backdrop-artwork"
            anchors.fill: parent
            url: backdrop.artworkUrl
            sourceKey: backdrop.artworkKey
            scale: 1.18
            opacity: 0.24
        }
        AmbientOrb {
            diameter: 500
            x: backdrop.width + 180 - diameter
            y: -220
            color: Theme.dark ? Qt.rgba(92 / 255, 157 / 255, 1, (backdrop.glass ? 110 : 80) / 255)
                              : Qt.rgba(184 / 255, 196 / 255, 1, (backdrop.glass ? 66 : 48) / 255)
        }
        AmbientOrb {
            diameter: 440
            x: -150
            y: backdrop.height + 200 - diameter
            color: Theme.dark ? Qt.rgba(71 / 255, 223 / 255, 197 / 255, (backdrop.glass ? 88 : 64) / 255)
                              : Qt.rgba(168 / 255, 216 / 255, 192 / 255, (backdrop.glass ? 44 : 32) / 255)
        }
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
