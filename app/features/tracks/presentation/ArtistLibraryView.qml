import QtQuick
import Moravine

// Every artist of the current library.
TrackGroupLibraryView {
    kind: "artist"
}
