import QtQuick
import QtQuick.Controls
import Moravine

// The favourite button of a track row: the heart in the primary colour
// while the track is a favourite.
Item {
    id: toggle
    property string trackId
    property bool favorite: false
    signal toggled()
    objectName: "favorite-toggle-" + trackId
    implicitWidth: 40
    implicitHeight: 40
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: mouse.containsMouse ? Theme.surfaceContainerHigh : "transparent"
    }
    LibraryGlyph {
        anchors.centerIn: parent
        name: "heart"
        size: 22
        color: toggle.favorite ? Theme.primary : Theme.onSurfaceVariant
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: toggle.toggled()
    }
    ToolTip.visible: mouse.containsMouse
    ToolTip.text: L10n.current.text("library.favorites")
    ToolTip.delay: 600
}
