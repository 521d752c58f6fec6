import QtQuick
import Moravine

// A cover of the player screens from a ready URL. A "file" URL shows at
// once; any other goes through the artwork cache at `pixelSize` (the media
// token only for the active server). While loading a skeleton shows (a blank
// URL gets the fallback at once); a failure shows the fallback: a gradient
// from the track's accent colour with the title's initial. Only a change
// between the skeleton and the rest cross-fades (220 ms). Main stages swell
// to full size while playing and rest at 0.98 otherwise.
Item {
    id: art
    property string url
    property string trackId
    property string title
    property real cornerRadius: 0
    property bool withShadow: false
    property bool prominent: false
    property bool isPlaying: false
    property int pixelSize: 128

    readonly property bool blank: url.trim() === ""
    readonly property bool direct: !blank && PlayerArtwork.isFileUrl(url)
    readonly property string source: blank ? "" : direct ? url
                                     : ArtworkImages.source(PlayerArtwork.requestUrl(url, pixelSize), trackId, pixelSize)
    readonly property color accent: PlayerArtwork.accent(trackId)
    // "skeleton", "image" or "fallback".
    readonly property string shown: blank ? "fallback"
                                    : probe.status === Image.Ready ? "image"
                                    : probe.status === Image.Error ? "fallback" : "skeleton"

    // Decodes the cover (and tells whether it came); the rounded view draws it.
    Image {
        id: probe
        visible: false
        asynchronous: true
        source: art.source
        sourceSize.width: art.pixelSize
        sourceSize.height: art.pixelSize
    }

    property real settle: 0.965
    Component.onCompleted: settle = prominent && isPlaying ? 1 : 0.98
    onProminentChanged: settle = prominent && isPlaying ? 1 : 0.98
    onIsPlayingChanged: settle = prominent && isPlaying ? 1 : 0.98
    Behavior on settle { NumberAnimation { duration: 380; easing.type: Easing.OutCubic } }

    Item {
        id: body
        anchors.fill: parent
        scale: art.settle

        // A soft tinted shadow: a few widening, fading layers below the cover.
        Repeater {
            model: art.withShadow ? 4 : 0
            Rectangle {
                required property int index
                anchors.horizontalCenter: parent.horizontalCenter
                y: 14 + index * 3
                width: art.width - 16 + index * 8
                height: art.height - 16 + index * 4
                radius: art.cornerRadius + index * 4
                color: Qt.rgba(art.accent.r * 0.4, art.accent.g * 0.4, art.accent.b * 0.4, 0.16 - index * 0.03)
            }
        }
        // The fallback and the image stand together under the skeleton, so
        // that only the skeleton fades.
        Item {
            id: content
            anchors.fill: parent
            opacity: art.shown === "skeleton" ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 220; easing.type: Easing.OutQuad } }

            Rectangle {
                objectName: "player-artwork-fallback"
                anchors.fill: parent
                visible: art.shown === "fallback"
                radius: art.cornerRadius
                clip: true
                gradient: Gradient {
                    orientation: Gradient.Vertical
                    GradientStop { position: 0; color: art.accent }
                    GradientStop { position: 0.55; color: "#312458" }
                    GradientStop { position: 1; color: "#10131F" }
                }
                PlayerIcon {
                    anchors.centerIn: parent
                    name: "album"
                    size: Math.min(74, parent.width * 0.4)
                    color: "#AAFFFFFF"
                }
                Text {
                    textFormat: Text.PlainText
                    x: Math.min(22, parent.width * 0.1)
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: Math.min(18, parent.height * 0.08)
                    text: PlayerArtwork.initial(art.title)
                    color: "white"
                    font.pixelSize: Math.max(10, Math.min(36, parent.height * 0.2))
                    font.weight: Font.Black
                }
            }
            TrackArtworkImage {
                objectName: "player-artwork-image"
                anchors.fill: parent
                visible: art.shown === "image"
                color: "transparent"
                radius: art.cornerRadius
                url: art.shown === "image" ? art.source : ""
                title: art.title
            }
        }
        Rectangle {
            objectName: "player-artwork-skeleton"
            anchors.fill: parent
            radius: art.cornerRadius
            color: Theme.alpha(Theme.surfaceContainerHigh, 0.55)
            opacity: art.shown === "skeleton" ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 220; easing.type: Easing.InQuad } }
            PlayerIcon {
                anchors.centerIn: parent
                name: "album"
                size: 40
                color: Theme.alpha(Theme.onSurface, 0.16)
            }
        }
    }
    Accessible.role: Accessible.Graphic
    Accessible.name: art.title
}
