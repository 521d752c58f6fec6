import QtQuick
import Moravine

// The music videos of an artist, with how many were found.
MvStrip {
    objectName: "mv-artist-rail"
    property string artistName
    kind: "artist"
    text: artistName
    heading: L10n.current.text("mv.artistRail", { musicVideos: L10n.current.text("mv.musicVideos") })
    showCount: true
}
