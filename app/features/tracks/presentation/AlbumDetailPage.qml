import QtQuick
import Moravine

// /albums/:albumName
TrackGroupDetailPage {
    kind: "album"
    groupName: routeParams && routeParams.albumName !== undefined ? String(routeParams.albumName) : ""
}
