import QtQuick
import Moravine

// Every album of the current library.
TrackGroupLibraryView {
    kind: "album"
}
