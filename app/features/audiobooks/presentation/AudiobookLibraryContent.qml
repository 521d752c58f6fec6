import QtQuick
import QtQuick.Controls
import Moravine

// The entries of a library page (folders first, then books) in one of the
// three view styles: a grid of cards, a list of dense rows, or a list of
// detailed cards. Scroll steps go to `scrolled` for the auto-hiding controls.
Item {
    id: content
    // {kind: "folder", name, coverUrl, coverKey} or {kind: "book", ...book row}.
    property var entries: []
    property string viewStyle: "grid"
    // The grid's column count for a width.
    property var columnsFor: function (width) { return 3 }
    signal openFolder(string name)
    signal openBook(string bookId)
    signal renameBook(string bookId, string title)
    signal scrolled(real offset, real delta, bool dragging)

    function t(key, args) { return L10n.current.text(key, args || ({})) }

    readonly property int columns: columnsFor(width)
    readonly property real cellWidth: (width - 32 - (columns - 1) * 12) / columns
    readonly property real cellHeight: cellWidth + 86
    readonly property Flickable view: viewStyle === "grid" ? grid : list

    // An entry chosen by a click or, from the keyboard, by Return: a folder
    // opens, a book opens its page. A long press, or the menu key, renames
    // a book that can be renamed.
    function activate(entry) {
        if (entry.kind === "folder") content.openFolder(entry.name)
        else content.openBook(entry.id)
    }
    function askRename(entry) {
        if (entry.kind === "book" && entry.canRename) content.renameBook(entry.id, entry.title)
    }

    property real lastY: 0
    function report(flick) {
        const offset = flick.contentY - flick.originY + flick.topMargin
        const delta = flick.contentY - content.lastY
        content.lastY = flick.contentY
        content.scrolled(offset, delta, flick.dragging)
    }

    GridView {
        id: grid
        objectName: "audiobook-library-grid"
        visible: content.viewStyle === "grid"
        x: 16
        width: content.width - 32 + 12
        height: content.height
        topMargin: 12
        bottomMargin: 24 + PageInsets.bottom
        clip: true
        cellWidth: content.cellWidth + 12
        cellHeight: content.cellHeight + 14
        model: visible ? content.entries : []
        onContentYChanged: content.report(grid)
        ScrollBar.vertical: ScrollBar {}
        // From the keyboard: Tab reaches the cards, the arrows move the
        // ringed one, Return opens it.
        activeFocusOnTab: true
        readonly property int takesArrowKeys: Qt.Horizontal | Qt.Vertical
        Keys.onPressed: (event) => gridKeys.handleKey(event)
        ItemViewKeys {
            id: gridKeys
            view: grid
            onActivated: (index, item) => content.activate(item.modelData)
            onMenuRequested: (index, item) => content.askRename(item.modelData)
        }
        delegate: Item {
            id: cell
            required property var modelData
            width: content.cellWidth
            height: content.cellHeight
            objectName: modelData.kind === "folder" ? "audiobook-folder-" + modelData.name : "audiobook-book-" + modelData.id
            FocusRing { anchors.margins: -4; radius: 14; shown: cell.GridView.isCurrentItem && grid.activeFocus }
            // Folder card.
            Column {
                visible: cell.modelData.kind === "folder"
                width: parent.width
                spacing: 6
                Item {
                    width: parent.width
                    height: width
                    AudiobookScreenCover {
                        anchors.fill: parent
                        visible: cell.modelData.coverUrl !== ""
                        radius: 0
                        url: cell.modelData.coverUrl || ""
                        cacheKey: cell.modelData.coverKey || ""
                        title: cell.modelData.name || ""
                    }
                    AudiobookFolderPlaceholder { anchors.fill: parent; visible: cell.modelData.coverUrl === "" }
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: cell.modelData.name || ""
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
            }
            // Book card.
            Column {
                visible: cell.modelData.kind === "book"
                width: parent.width
                spacing: 4
                AudiobookScreenCover {
                    width: parent.width
                    height: width
                    radius: 12
                    url: cell.modelData.coverUrl || ""
                    cacheKey: cell.modelData.coverKey || ""
                    title: cell.modelData.title || ""
                    Rectangle {
                        objectName: "audiobook-rename-badge-" + cell.modelData.id
                        visible: cell.modelData.canRename === true
                        anchors { right: parent.right; top: parent.top; margins: 6 }
                        width: 28
                        height: 28
                        radius: 14
                        color: Qt.rgba(0, 0, 0, 0.6)
                        z: 2
                        AudiobookScreenIcon { anchors.centerIn: parent; name: "edit"; size: 16; color: "white" }
                        MouseArea {
                            id: renameMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: content.renameBook(cell.modelData.id, cell.modelData.title)
                        }
                        Accessible.name: content.t("audiobookScreens.rename")
                        ToolTip.visible: renameMouse.containsMouse
                        ToolTip.delay: 500
                        ToolTip.text: content.t("audiobookScreens.rename")
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    height: 36
                    text: cell.modelData.title || ""
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.pixelSize: 13
                    font.weight: Font.Bold
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: cell.modelData.gridLine || " "
                    elide: Text.ElideRight
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
                Text {
                    textFormat: Text.PlainText
                    text: cell.modelData.chapterText || ""
                    color: Theme.primary
                    font.pixelSize: 12
                }
            }
            MouseArea {
                anchors.fill: parent
                z: -1
                cursorShape: Qt.PointingHandCursor
                onClicked: content.activate(cell.modelData)
                onPressAndHold: content.askRename(cell.modelData)
            }
        }
    }

    ListView {
        id: list
        objectName: "audiobook-library-list"
        visible: content.viewStyle !== "grid"
        anchors.fill: parent
        leftMargin: 16
        rightMargin: 16
        topMargin: 8
        bottomMargin: 24 + PageInsets.bottom
        spacing: content.viewStyle === "detailed" ? 8 : 2
        clip: true
        model: visible ? content.entries : []
        onContentYChanged: content.report(list)
        ScrollBar.vertical: ScrollBar {}
        activeFocusOnTab: true
        readonly property int takesArrowKeys: Qt.Vertical
        Keys.onPressed: (event) => listKeys.handleKey(event)
        ItemViewKeys {
            id: listKeys
            view: list
            onActivated: (index, item) => content.activate(item.modelData)
            onMenuRequested: (index, item) => content.askRename(item.modelData)
        }
        delegate: Rectangle {
            id: row
            required property var modelData
            readonly property bool folder: modelData.kind === "folder"
            readonly property bool detailed: content.viewStyle === "detailed" && !folder
            objectName: folder ? "audiobook-folder-" + modelData.name : "audiobook-book-" + modelData.id
            width: list.width - 32
            height: detailed ? 96 : 60
            radius: detailed ? 16 : 10
            color: detailed ? Theme.cardColor : (rowMouse.containsMouse ? Theme.alpha(Theme.onSurface, 0.05) : "transparent")
            border.width: detailed ? Theme.cardBorderWidth : 0
            border.color: Theme.cardBorderColor
            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: content.activate(row.modelData)
                onPressAndHold: content.askRename(row.modelData)
            }
            FocusRing { radius: row.radius; shown: row.ListView.isCurrentItem && list.activeFocus }
            Item {
                id: thumb
                x: row.detailed ? 12 : 6
                anchors.verticalCenter: parent.verticalCenter
                width: row.detailed ? 72 : 48
                height: width
                AudiobookScreenCover {
                    anchors.fill: parent
                    visible: !row.folder || (row.modelData.coverUrl || "") !== ""
                    radius: row.detailed ? 14 : 10
                    decodeSize: 128
                    url: row.modelData.coverUrl || ""
                    cacheKey: row.modelData.coverKey || ""
                    title: row.folder ? row.modelData.name : (row.modelData.title || "")
                }
                AudiobookFolderPlaceholder { anchors.fill: parent; visible: row.folder && (row.modelData.coverUrl || "") === "" }
            }
            Column {
                anchors { left: thumb.right; leftMargin: 12; right: trailing.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: row.folder ? row.modelData.name : (row.modelData.title || "")
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.pixelSize: 14
                    font.weight: row.detailed ? Font.DemiBold : Font.Normal
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    visible: !row.folder && text !== ""
                    text: row.folder ? "" : (row.detailed ? row.modelData.detailLine : row.modelData.listLine) || ""
                    elide: Text.ElideRight
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    visible: row.detailed
                    text: row.detailed ? row.modelData.detailChapterLine : ""
                    elide: Text.ElideRight
                    color: Theme.primary
                    font.pixelSize: 12
                }
            }
            Row {
                id: trailing
                anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    visible: !row.folder && !row.detailed
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.chapterText || ""
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
                AudiobookScreenIconButton {
                    objectName: "audiobook-rename-menu-" + (row.modelData.id || "")
                    visible: !row.folder && row.modelData.canRename === true
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "moreVert"
                    iconSize: 18
                    tooltip: content.t("audiobookScreens.rename")
                    onClicked: renameMenu.popup()
                    Menu {
                        id: renameMenu
                        ThemedMenuItem {
                            objectName: "audiobook-rename-entry-" + (row.modelData.id || "")
                            text: content.t("audiobookScreens.rename")
                            leftPadding: 44
                            onTriggered: content.renameBook(row.modelData.id, row.modelData.title)
                            AudiobookScreenIcon {
                                anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
                                name: "edit"
                                size: 18
                                color: Theme.onSurface
                            }
                        }
                    }
                }
                AudiobookScreenIcon {
                    visible: row.folder || row.detailed
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevronRight"
                    size: 18
                    color: Theme.onSurfaceVariant
                }
            }
        }
    }
}
