import QtQuick
import QtQuick.Controls
import Moravine

// The sort button of the track lists and its menu: four fields, a divider,
// two directions; the current field and direction carry a check mark.
Rectangle {
    id: control
    objectName: "all_tracks_sort"
    property var controller
    property bool compact: false

    implicitWidth: compact ? 40 : row.implicitWidth + 24
    implicitHeight: 36
    radius: compact ? height / 2 : 18
    color: "transparent"
    border.color: compact ? "transparent" : Theme.outline
    border.width: 1

    ToolTip.visible: mouse.containsMouse && !menu.visible
    ToolTip.text: L10n.current.text("library.sortTracks")
    ToolTip.delay: 600

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        LibraryGlyph {
            objectName: "all_tracks_sort_arrow"
            property bool descending: control.controller && control.controller.sortDirection === "descending"
            name: control.compact ? "sort" : (descending ? "arrowDown" : "arrowUp")
            size: 18
            color: Theme.onSurface
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            textFormat: Text.PlainText
            objectName: "all_tracks_sort_label"
            visible: !control.compact
            text: control.controller ? control.controller.sortLabel : ""
            color: Theme.onSurface
            font.pixelSize: 14
            font.weight: Font.Medium
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            entries.model = control.controller.sortMenuEntries()
            menu.open()
        }
    }

    Popup {
        id: menu
        objectName: "all_tracks_sort_menu"
        y: control.height + 4
        x: control.width - width
        width: 220
        padding: 6
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle {
            color: Theme.menuColor
            radius: Math.max(8, Theme.menuRadius)
            border.color: Theme.outlineVariant
        }
        contentItem: Column {
            Repeater {
                id: entries
                model: []
                delegate: Item {
                    id: entryRow
                    required property var modelData
                    readonly property bool isDivider: modelData.kind === "divider"
                    objectName: isDivider ? "sort-divider" : "sort-entry-" + modelData.value
                    width: 208
                    height: isDivider ? 16 : 48
                    Rectangle {
                        visible: entryRow.isDivider
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        color: Theme.outlineVariant
                    }
                    Rectangle {
                        visible: !entryRow.isDivider
                        anchors.fill: parent
                        radius: 8
                        color: itemMouse.containsMouse ? Theme.surfaceContainerHigh : "transparent"
                        Text {
                            textFormat: Text.PlainText
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: entryRow.modelData.label || ""
                            color: Theme.onSurface
                            font.pixelSize: 14
                        }
                        LibraryGlyph {
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            name: "check"
                            size: 18
                            color: Theme.primary
                            visible: entryRow.modelData.checked === true
                        }
                        MouseArea {
                            id: itemMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            enabled: !entryRow.isDivider
                            onClicked: {
                                const c = control.controller
                                const kind = entryRow.modelData.kind
                                const value = entryRow.modelData.value
                                menu.close()
                                if (kind === "field") c.setSort(value, c.sortDirection)
                                else c.setSort(c.sortField, value)
                            }
                        }
                    }
                }
            }
        }
    }
}
