import QtQuick
import QtQuick.Controls
import Moravine

// The folder view of audiobook mode (the folders destination): the
// libraries, then inside one the folders built from the books' relative
// paths and the books directly in the current folder. Back requests of the
// shell go one level up before they leave the page.
Rectangle {
    id: page
    objectName: "audiobook-folders-page"
    property var routeParams
    property var routeQuery
    property var routeExtra
    property string routeLocation

    readonly property alias model: folders
    color: Theme.pageBackground

    function t(key, args) { return L10n.current.text(key, args || ({})) }

    AudiobookFoldersPageModel { id: folders }
    MessageBar {
        id: messages
        objectName: "audiobook-folders-message"
        textObjectName: "audiobook-folders-message-text"
        z: 10
    }
    AudiobookRenameDialog {
        id: renameDialog
        onRenamed: messages.show(page.t("audiobookScreens.renamed"))
        onFailed: (message) => messages.show(message)
    }

    focus: true
    Keys.onBackPressed: (event) => { event.accepted = !folders.back() }
    Keys.onEscapePressed: (event) => { event.accepted = !folders.back() }

    BusyIndicator {
        anchors.centerIn: parent
        running: folders.status === "loading"
        visible: running
    }
    AudiobookRetryView {
        objectName: "audiobook-folders-retry"
        anchors.centerIn: parent
        visible: folders.status === "error"
        onClicked: folders.reload()
    }

    // The library list (no toolbar, no auto-hide).
    ListView {
        id: libraryList
        objectName: "audiobook-folders-libraries"
        anchors.fill: parent
        visible: folders.status === "data" && !folders.librarySelected
        leftMargin: 16
        rightMargin: 16
        topMargin: 12
        bottomMargin: PageInsets.bottom
        spacing: 6
        clip: true
        model: visible ? folders.libraries : []
        // From the keyboard: Tab reaches the libraries, Up and Down move the
        // ringed one, Return opens it as a click does.
        activeFocusOnTab: true
        readonly property int takesArrowKeys: Qt.Vertical
        Keys.onPressed: (event) => libraryKeys.handleKey(event)
        ItemViewKeys {
            id: libraryKeys
            view: libraryList
            onActivated: (index, item) => folders.selectLibrary(item.modelData.id)
        }
        delegate: Rectangle {
            id: libraryRow
            required property var modelData
            objectName: "audiobook-folders-library-" + modelData.id
            width: libraryList.width - 32
            height: 68
            radius: 14
            color: libMouse.containsMouse ? Theme.alpha(Theme.primary, 0.08) : Theme.cardColor
            FocusRing { radius: libraryRow.radius; shown: libraryRow.ListView.isCurrentItem && libraryList.activeFocus }
            Item {
                id: libraryThumb
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 48
                height: 48
                AudiobookScreenCover {
                    anchors.fill: parent
                    visible: libraryRow.modelData.coverUrl !== ""
                    radius: 10
                    decodeSize: 128
                    url: libraryRow.modelData.coverUrl
                    cacheKey: libraryRow.modelData.coverKey
                    title: libraryRow.modelData.name
                }
                AudiobookFolderPlaceholder { anchors.fill: parent; visible: libraryRow.modelData.coverUrl === "" }
            }
            Column {
                anchors { left: libraryThumb.right; leftMargin: 12; right: parent.right; rightMargin: 40; verticalCenter: parent.verticalCenter }
                Text { textFormat: Text.PlainText; width: parent.width; text: libraryRow.modelData.name; elide: Text.ElideRight; color: Theme.onSurface; font.pixelSize: 15 }
                Text { textFormat: Text.PlainText; text: libraryRow.modelData.countText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
            }
            AudiobookScreenIcon {
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                name: "chevronRight"; size: 18; color: Theme.onSurfaceVariant
            }
            MouseArea {
                id: libMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: folders.selectLibrary(libraryRow.modelData.id)
            }
        }
    }

    // Inside a library: the toolbar, then the entries.
    Column {
        id: toolbar
        objectName: "audiobook-folders-toolbar"
        visible: folders.status === "data" && folders.librarySelected
        anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 16; rightMargin: 16; topMargin: folders.chromeShown ? 10 : 0 }
        height: folders.chromeShown ? implicitHeight : 0
        opacity: folders.chromeShown ? 1 : 0
        clip: true
        spacing: 6
        Behavior on height { NumberAnimation { duration: 180 } }

        component Crumb: Rectangle {
            id: crumb
            property string label
            property bool active: true
            signal pressed()
            width: Math.min(crumbText.implicitWidth + 24, 220)
            height: 32
            radius: 16
            color: active ? Theme.chipColor : Theme.chipSelectedColor
            border.width: Theme.chipBorderWidth
            border.color: Theme.chipBorderColor
            Text {
                id: crumbText
                textFormat: Text.PlainText
                anchors.centerIn: parent
                width: Math.min(implicitWidth, 196)
                text: crumb.label
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: 13
            }
            MouseArea { anchors.fill: parent; enabled: crumb.active; cursorShape: Qt.PointingHandCursor; onClicked: crumb.pressed() }
        }

        Flickable {
            width: parent.width
            height: 36
            contentWidth: crumbs.implicitWidth
            clip: true
            flickableDirection: Flickable.HorizontalFlick
            Row {
                id: crumbs
                spacing: 4
                Crumb {
                    objectName: "audiobook-crumb-libraries"
                    label: page.t("audiobookScreens.chooseLibrary")
                    onPressed: folders.leaveLibrary()
                }
                AudiobookScreenIcon { anchors.verticalCenter: parent.verticalCenter; name: "chevronRight"; size: 14; color: Theme.onSurfaceVariant }
                Crumb {
                    objectName: "audiobook-crumb-root"
                    label: folders.libraryName
                    active: folders.path.length > 0
                    onPressed: folders.goToRoot()
                }
                Repeater {
                    model: folders.path
                    Row {
                        required property string modelData
                        required property int index
                        spacing: 4
                        AudiobookScreenIcon { anchors.verticalCenter: parent.verticalCenter; name: "chevronRight"; size: 14; color: Theme.onSurfaceVariant }
                        Crumb {
                            objectName: "audiobook-crumb-" + index
                            label: modelData
                            active: index < folders.path.length - 1
                            onPressed: folders.goToSegment(index)
                        }
                    }
                }
            }
        }
        Item {
            width: parent.width
            height: 44
            Text {
                textFormat: Text.PlainText
                objectName: "audiobook-folders-count"
                anchors.verticalCenter: parent.verticalCenter
                text: page.t("audiobookScreens.itemCount", { count: folders.entryCount })
                color: Theme.onSurfaceVariant
                font.pixelSize: 13
            }
            Row {
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                spacing: 8
                AudiobookViewMenu {
                    anchors.verticalCenter: parent.verticalCenter
                    tooltip: page.t("audiobookScreens.switchView")
                    viewStyle: folders.viewStyle
                    onChosen: (style) => folders.setViewStyle(style)
                }
                AudiobookSortControl {
                    anchors.verticalCenter: parent.verticalCenter
                    sortKey: folders.sortKey
                    direction: folders.sortDirection
                    onChanged: (key, direction) => folders.setSort(key, direction)
                }
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "audiobook-folders-empty"
        anchors.centerIn: parent
        visible: folders.status === "data" && folders.librarySelected && folders.entryCount === 0
        text: page.t("audiobookScreens.emptyFolder")
        color: Theme.onSurfaceVariant
        font.pixelSize: 15
    }

    AudiobookLibraryContent {
        objectName: "audiobook-folders-content"
        visible: folders.status === "data" && folders.librarySelected && folders.entryCount > 0
        anchors { left: parent.left; right: parent.right; top: toolbar.bottom; bottom: parent.bottom; topMargin: 4 }
        viewStyle: folders.viewStyle
        columnsFor: (width) => folders.folderGridColumns(width)
        entries: folders.folders.map((f) => Object.assign({ kind: "folder" }, f))
                 .concat(folders.books.map((b) => Object.assign({ kind: "book" }, b)))
        onOpenFolder: (name) => folders.openFolder(name)
        onOpenBook: (id) => folders.openBook(id)
        onRenameBook: (id, title) => renameDialog.openFor(id, title)
        onScrolled: (offset, delta, dragging) => folders.handleScroll(offset, delta, dragging)
    }
}
