import QtQuick
import Moravine

// A message at the bottom of the window when the server refused changes to
// the user's favourites or playlists; each refusal is told once.
MessageBar {
    id: bar
    objectName: "collections-refusal-bar"
    textObjectName: "collections-refusal-text"
    duration: 8000

    CollectionsRefusalNotice {
        onRefused: (message) => bar.show(message)
    }
}
