import QtQuick
import Moravine

// The music videos matching the library page's search text, above its
// track results.
MvStrip {
    objectName: "mv-search-section"
    property string searchText
    kind: "search"
    text: searchText
    heading: L10n.current.text("mv.musicVideos")
}
