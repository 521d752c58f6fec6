import QtQuick
import QtQuick.Controls
import Moravine

// The playlist list (/collections): the app bar with the new-playlist
// button over the playlists (PlaylistLibraryView).
Rectangle {
    id: page
    objectName: "collections-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: true

    readonly property alias controller: list.controller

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
            anchors { left: leading.right; leftMargin: 12; verticalCenter: parent.verticalCenter }
            text: L10n.current.text("library.playlists")
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        PlaylistGlyphButton {
            objectName: "collections-new-playlist"
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            glyph: "playlistAdd"
            tip: L10n.current.text("library.newPlaylist")
            onClicked: list.newPlaylist()
        }
    }

    PlaylistLibraryView {
        id: list
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        onMessage: (text) => snack.show(text)
    }

    Rectangle {
        id: snack
        objectName: "collections-snack"
        property string text
        function show(message) { text = message; visible = true; snackTimer.restart() }
        visible: false
        z: 20
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 24 }
        width: Math.min(parent.width - 32, snackText.implicitWidth + 40)
        height: 48
        radius: 8
        color: Theme.toastColor
        Text { textFormat: Text.PlainText; id: snackText; anchors.centerIn: parent; text: snack.text; color: Theme.onToastColor; font.pixelSize: 14 }
        Timer { id: snackTimer; interval: 4000; onTriggered: snack.visible = false }
    }
}
