import QtQuick
import Moravine

// The music videos of an album (by its name alone, across all libraries).
MvStrip {
    objectName: "mv-album-strip"
    property string albumName
    kind: "album"
    text: albumName
    heading: L10n.current.text("mv.musicVideos")
}
