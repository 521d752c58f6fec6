import QtQuick
import QtQuick.Controls
import Moravine

// The sort button of the library pages: the sort label and the key, an arrow for
// the direction; its menu lists the three keys and the two directions.
Rectangle {
    id: control
    objectName: "audiobook-sort-button"
    property string sortKey: "title"
    property string direction: "ascending"
    signal changed(string sortKey, string direction)

    function t(key, args) { return L10n.current.text(key, args || ({})) }
    readonly property var shortLabels: ({ title: "audiobookScreens.sortTitle", author: "audiobookScreens.sortAuthor", chapters: "audiobookScreens.sortChapters" })

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 36
    radius: 18
    color: Theme.alpha(Theme.onSurface, mouse.containsMouse ? 0.06 : 0)
    border.width: 1
    border.color: Theme.alpha(Theme.outline, 0.6)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        AudiobookScreenIcon { anchors.verticalCenter: parent.verticalCenter; name: control.direction === "descending" ? "arrowDown" : "arrowUp"; size: 16; color: Theme.onSurface }
        Text {
            textFormat: Text.PlainText
            objectName: "audiobook-sort-text"
            anchors.verticalCenter: parent.verticalCenter
            text: control.t("audiobookScreens.sortLabel", { key: control.t(control.shortLabels[control.sortKey]) })
            color: Theme.onSurface
            font.pixelSize: 13
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: menu.popup(control, 0, control.height)
    }
    ToolTip.visible: mouse.containsMouse
    ToolTip.delay: 500
    ToolTip.text: t("audiobookScreens.sortTooltip")
    Menu {
        id: menu
        Repeater {
            model: [["title", "audiobookScreens.sortByTitle"], ["author", "audiobookScreens.sortByAuthor"], ["chapters", "audiobookScreens.sortByChapters"]]
            ThemedMenuItem {
                required property var modelData
                objectName: "audiobook-sort-" + modelData[0]
                text: control.t(modelData[1])
                checkable: true
                checked: control.sortKey === modelData[0]
                onTriggered: control.changed(modelData[0], control.direction)
            }
        }
        MenuSeparator {}
        Repeater {
            model: [["ascending", "audiobookScreens.ascending"], ["descending", "audiobookScreens.descending"]]
            ThemedMenuItem {
                required property var modelData
                objectName: "audiobook-sort-" + modelData[0]
                text: control.t(modelData[1])
                checkable: true
                checked: control.direction === modelData[0]
                onTriggered: control.changed(control.sortKey, modelData[0])
            }
        }
    }
}
