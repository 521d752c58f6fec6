import QtQuick
import Moravine

// /artists
TrackGroupsRoutePage {
    kind: "artist"
}
