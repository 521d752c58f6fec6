import QtQuick
import Moravine

// /albums
TrackGroupsRoutePage {
    kind: "album"
}
