import QtQuick
import Moravine

// A folder without a cover: a rounded box with a folder glyph.
Rectangle {
    radius: 10
    color: Theme.surfaceContainerHigh
    AudiobookScreenIcon {
        anchors.centerIn: parent
        name: "folder"
        size: Math.max(20, parent.width * 0.4)
        color: Theme.onSurfaceVariant
    }
}
