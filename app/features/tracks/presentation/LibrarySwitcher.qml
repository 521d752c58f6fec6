import QtQuick
import QtQuick.Controls
import Moravine

// The pill that chooses the server library the tracks page shows: every
// library, or one music library.
Rectangle {
    id: switcher
    objectName: "library-switcher"
    property var controller
    // The most the pill may take; the name is cut short to fit it.
    property real maximumWidth: 280

    implicitWidth: Math.min(row.implicitWidth + 24, maximumWidth)
    width: implicitWidth
    clip: true
    implicitHeight: 36
    radius: height / 2
    color: Qt.rgba(Theme.surfaceContainerHigh.r, Theme.surfaceContainerHigh.g, Theme.surfaceContainerHigh.b, 0.7)
    border.color: Theme.outlineVariant
    border.width: 1

    ToolTip.visible: mouse.containsMouse && !menu.visible
    ToolTip.text: L10n.current.text("libraryPage.switchLibrary")
    ToolTip.delay: 600

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        LibraryGlyph { name: "folder"; size: 16; color: Theme.onSurface; anchors.verticalCenter: parent.verticalCenter }
        Text {
            textFormat: Text.PlainText
            objectName: "library-switcher-label"
            // 24 of padding, the two glyphs (16 and 18) and their spacing.
            width: Math.max(0, Math.min(implicitWidth, 200, switcher.maximumWidth - 24 - 34 - 12))
            text: switcher.controller ? switcher.controller.libraryLabel : ""
            elide: Text.ElideRight
            font.weight: Font.Bold
            font.pixelSize: 14
            color: Theme.onSurface
            anchors.verticalCenter: parent.verticalCenter
        }
        LibraryGlyph { name: "expand"; size: 18; color: Theme.onSurface; anchors.verticalCenter: parent.verticalCenter }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: menu.open()
    }

    Popup {
        id: menu
        objectName: "library-switcher-menu"
        y: switcher.height + 4
        width: 260
        padding: 6
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle {
            color: Theme.menuColor
            radius: Math.max(8, Theme.menuRadius)
            border.color: Theme.outlineVariant
        }
        contentItem: Column {
            Repeater {
                model: menu.visible && switcher.controller ? switcher.controller.libraryEntries : []
                delegate: Rectangle {
                    objectName: "library-entry-" + modelData.id
                    width: 248
                    height: 48
                    radius: 8
                    color: entryMouse.containsMouse ? Theme.surfaceContainerHigh : "transparent"
                    Text {
                        textFormat: Text.PlainText
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.right: check.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.label
                        elide: Text.ElideRight
                        color: modelData.selected ? Theme.primary : Theme.onSurface
                        font.weight: modelData.selected ? Font.Bold : Font.Medium
                        font.pixelSize: 14
                    }
                    LibraryGlyph {
                        id: check
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        name: "check"
                        size: 18
                        color: Theme.primary
                        visible: modelData.selected
                    }
                    MouseArea {
                        id: entryMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            // Closing the menu drops its entries: read first.
                            const id = modelData.id
                            const controller = switcher.controller
                            menu.close()
                            controller.selectLibrary(id)
                        }
                    }
                }
            }
        }
    }
}
