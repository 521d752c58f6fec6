import QtQuick
import Moravine

// The cover while it flies between the mini player and the player page: the
// stage-sized picture in an oval.
PlayerTrackArtwork {
    objectName: "artwork-flight-shuttle"
    cornerRadius: Math.min(width, height) / 2
    withShadow: false
    prominent: false
    isPlaying: false
    pixelSize: 1024
}
