import QtQuick
import QtQuick.Controls
import Moravine

// Assigns server directories to one library: the authorised roots as a
// tree loaded level by level; one directory (or a root) is added at once,
// or several ticked ones in one batch. Occupied directories cannot be
// chosen. Its texts exist in Chinese only.
Dialog {
    id: dialog
    objectName: "directory-picker"
    readonly property alias controller: picker
    signal messageRequested(string text)

    function t(key, args) { return L10n.current.text(key, args || ({})) }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.CloseOnEscape
    title: t("management.picker.title", { name: picker.libraryName })
    padding: 16
    background: Rectangle { color: Theme.dialogColor; radius: Theme.dialogRadius }
    header: Text {
        text: dialog.title
        textFormat: Text.PlainText
        leftPadding: 20
        rightPadding: 20
        topPadding: 20
        bottomPadding: 4
        elide: Text.ElideRight
        color: Theme.onSurface
        font.pixelSize: 18
        font.weight: Font.DemiBold
    }

    DirectoryPickerController {
        id: picker
        onMessageRequested: (text) => dialog.messageRequested(text)
        onCloseRequested: dialog.close()
    }
    // Whatever is still under way belongs to this opening only.
    onClosed: picker.dismissed()

    contentWidth: 480
    contentHeight: 520

    contentItem: Column {
        spacing: 8
        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.WordWrap
            text: dialog.t("management.picker.hint")
            color: Theme.onSurfaceVariant
            font.pixelSize: 13
        }
        Item {
            width: parent.width
            height: 36
            Text {
                textFormat: Text.PlainText
                objectName: "directory-picker-count"
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.t("management.picker.selected", { count: picker.selectedCount })
                color: Theme.onSurface
                font.pixelSize: 14
            }
            ThemedButton {
                objectName: "directory-picker-clear"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                look: "text"
                text: dialog.t("management.picker.clear")
                enabled: !picker.adding && picker.selectedCount > 0
                onClicked: picker.clearSelection()
            }
        }
        ListView {
            id: tree
            objectName: "directory-picker-tree"
            width: parent.width
            height: parent.height - y - (errorLine.visible ? errorLine.height + 8 : 0)
            clip: true
            // Rows change in place: a tick or a level that loads keeps the
            // view where it is.
            model: picker.rowModel
            ScrollBar.vertical: ScrollBar {}
            delegate: Loader {
                required property var row
                width: tree.width
                sourceComponent: row.type === "node" ? nodeRow : row.type === "loading" ? loadingRow : emptyRow
            }
        }
        Text {
            id: errorLine
            objectName: "directory-picker-error"
            visible: picker.errorText !== ""
            width: parent.width
            wrapMode: Text.WordWrap
            text: picker.errorText
            textFormat: Text.PlainText
            color: Theme.error
            font.pixelSize: 13
        }
    }

    footer: Item {
        implicitHeight: pickerButtons.implicitHeight + 24
        Row {
            id: pickerButtons
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            spacing: 8
            ThemedButton {
                objectName: "directory-picker-close"
                text: dialog.t("management.picker.close")
                look: "text"
                onClicked: dialog.close()
            }
            ThemedButton {
                objectName: "directory-picker-add-selected"
                look: "filled"
                text: picker.adding ? dialog.t("management.picker.adding")
                                    : dialog.t("management.picker.addSelected", { count: picker.selectedCount })
                busy: picker.adding
                enabled: !picker.adding && picker.selectedCount > 0
                onClicked: picker.assignSelected()
            }
        }
    }

    Component {
        id: nodeRow
        Item {
            readonly property var row: parent.row
            readonly property string tag: row.key.replace("\u0000", ":")
            objectName: "directory-node-" + tag
            height: 52
            ThemedButton {
                id: expandButton
                objectName: "directory-expand-" + parent.tag
                x: row.depth * 16
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                look: "text"
                text: row.expanded ? "▾" : ((row.isRoot || row.expandable) ? "▸" : "–")
                enabled: row.expandEnabled
                ToolTip.visible: hovered
                ToolTip.text: row.expanded ? dialog.t("management.picker.collapse") : dialog.t("management.picker.expand")
                onClicked: picker.toggle(row.key)
            }
            ThemedCheckBox {
                id: tick
                objectName: "directory-tick-" + parent.tag
                anchors { left: expandButton.right; verticalCenter: parent.verticalCenter }
                checked: row.selected
                enabled: row.chooseable
                onClicked: picker.toggleSelection(row.key)
            }
            Column {
                anchors { left: tick.right; leftMargin: 4; right: addButton.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: row.label
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                    font.pixelSize: 14
                }
                Text {
                    objectName: "directory-status-" + parent.parent.tag
                    width: parent.width
                    elide: Text.ElideRight
                    text: row.status
                    textFormat: Text.PlainText
                    color: row.occupied ? Theme.error : Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
            }
            ThemedButton {
                id: addButton
                objectName: "directory-add-" + parent.tag
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                look: "text"
                text: row.isRoot ? dialog.t("management.picker.addRoot") : dialog.t("management.picker.add")
                enabled: row.chooseable
                onClicked: picker.assign(row.key)
            }
        }
    }
    Component {
        id: loadingRow
        Item {
            readonly property var row: parent.row
            height: 12
            ProgressBar { x: row.depth * 16 + 8; width: parent.width - x - 8; anchors.verticalCenter: parent.verticalCenter; indeterminate: true }
        }
    }
    Component {
        id: emptyRow
        Item {
            readonly property var row: parent.row
            height: 32
            Text {
                textFormat: Text.PlainText
                objectName: "directory-empty"
                x: row.depth * 16 + 44
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.t("management.picker.noChildren")
                color: Theme.onSurfaceVariant
                font.pixelSize: 13
            }
        }
    }
}
