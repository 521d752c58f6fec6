import QtQuick
import Moravine

// /artists/:artistName
TrackGroupDetailPage {
    kind: "artist"
    groupName: routeParams && routeParams.artistName !== undefined ? String(routeParams.artistName) : ""
}
