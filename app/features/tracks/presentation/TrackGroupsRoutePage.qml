import QtQuick
import Moravine

// The full-screen list of albums (/albums) or artists (/artists).
Rectangle {
    id: page
    objectName: kind === "artist" ? "artists-page" : "albums-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: false
    property string kind: "album"

    color: Theme.pageBackground

    Item {
        id: appBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        AdaptiveAppBarLeading {
            id: leading
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            fallbackLocation: "/tracks"
        }
        Text {
            textFormat: Text.PlainText
            objectName: "track-groups-page-title"
            anchors { left: leading.right; leftMargin: 12; verticalCenter: parent.verticalCenter }
            text: L10n.current.text(page.kind === "artist" ? "library.artists" : "library.albums")
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }

    TrackGroupLibraryView {
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        kind: page.kind
        compact: false
        showGrid: false
        gridCellSize: 160
    }
}
