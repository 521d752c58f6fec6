import QtQuick
import QtQuick.Controls
import Moravine

// The shelf of audiobook mode (the tracks destination): every book of the
// server, narrowed by library and search text, sorted, in one of three view
// styles (the style is kept in the preferences). The top controls hide
// while the list is dragged toward its end when the preference says so.
Rectangle {
    id: page
    objectName: "audiobook-shelf-page"
    property var routeParams
    property var routeQuery
    property var routeExtra
    property string routeLocation

    readonly property alias model: shelf
    color: Theme.pageBackground

    function t(key, args) { return L10n.current.text(key, args || ({})) }

    AudiobookShelfPageModel { id: shelf }
    MessageBar {
        id: messages
        objectName: "audiobook-shelf-message"
        textObjectName: "audiobook-shelf-message-text"
        z: 10
    }
    AudiobookRenameDialog {
        id: renameDialog
        onRenamed: messages.show(page.t("audiobookScreens.renamed"))
        onFailed: (message) => messages.show(message)
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: shelf.status === "loading"
        visible: running
    }
    AudiobookRetryView {
        objectName: "audiobook-shelf-retry"
        anchors.centerIn: parent
        visible: shelf.status === "error"
        onClicked: shelf.reload()
    }

    Column {
        id: chrome
        objectName: "audiobook-shelf-controls"
        visible: shelf.status === "data"
        anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 16; rightMargin: 16; topMargin: shelf.chromeShown ? 12 : 0 }
        height: shelf.chromeShown ? implicitHeight : 0
        opacity: shelf.chromeShown ? 1 : 0
        clip: true
        spacing: 10
        Behavior on height { NumberAnimation { duration: 180 } }
        Behavior on opacity { NumberAnimation { duration: 180 } }

        AudiobookScreenComboBox {
            id: librarySelector
            objectName: "audiobook-library-selector"
            width: Math.min(parent.width, 420)
            label: page.t("audiobookScreens.currentLibrary")
            model: [page.t("audiobookScreens.allLibraries")].concat(shelf.libraries.map((l) => l.name))
            currentIndex: shelf.libraryIndex
            onActivated: (index) => shelf.selectLibrary(index)
        }
        TextField {
            id: search
            objectName: "audiobook-shelf-search"
            width: parent.width
            // A full capsule: tall enough for its icon and clear button.
            implicitHeight: 44
            placeholderText: page.t("audiobookScreens.searchBooks")
            verticalAlignment: TextInput.AlignVCenter
            leftPadding: 40
            color: Theme.onSurface
            placeholderTextColor: Theme.onSurfaceVariant
            font.pixelSize: 14
            rightPadding: 40
            inputMethodHints: Qt.ImhNoPredictiveText
            onTextChanged: shelf.query = text
            background: Rectangle { radius: 22; color: Theme.surfaceContainerHigh }
            AudiobookScreenIcon {
                anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
                name: "search"
                size: 18
                color: Theme.onSurfaceVariant
            }
            AudiobookScreenIconButton {
                objectName: "audiobook-shelf-clear-search"
                visible: search.text !== ""
                anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
                icon: "close"
                iconSize: 16
                tooltip: page.t("audiobookScreens.clearSearch")
                onClicked: search.text = ""
            }
        }
        Item {
            width: parent.width
            height: 52
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text { textFormat: Text.PlainText; text: page.t("audiobookScreens.allBooks"); color: Theme.onSurface; font.pixelSize: 20; font.weight: Font.Bold }
                Text {
                    textFormat: Text.PlainText
                    objectName: "audiobook-shelf-count"
                    text: page.t("audiobookScreens.bookCount", { count: shelf.bookCount })
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
            }
            Row {
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                spacing: 8
                AudiobookViewMenu {
                    anchors.verticalCenter: parent.verticalCenter
                    tooltip: page.t("audiobookScreens.viewTooltip")
                    viewStyle: shelf.viewStyle
                    onChosen: (style) => shelf.setViewStyle(style)
                }
                AudiobookSortControl {
                    anchors.verticalCenter: parent.verticalCenter
                    sortKey: shelf.sortKey
                    direction: shelf.sortDirection
                    onChanged: (key, direction) => shelf.setSort(key, direction)
                }
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "audiobook-shelf-empty"
        anchors.centerIn: parent
        visible: shelf.status === "data" && shelf.bookCount === 0
        text: page.t("audiobookScreens.noMatches")
        color: Theme.onSurfaceVariant
        font.pixelSize: 15
    }

    AudiobookLibraryContent {
        id: content
        objectName: "audiobook-shelf-content"
        visible: shelf.status === "data" && shelf.bookCount > 0
        anchors { left: parent.left; right: parent.right; top: chrome.bottom; bottom: parent.bottom; topMargin: 4 }
        viewStyle: shelf.viewStyle
        columnsFor: (width) => shelf.gridColumns(width)
        entries: shelf.books.map((row) => Object.assign({ kind: "book" }, row))
        onOpenBook: (id) => shelf.openBook(id)
        onRenameBook: (id, title) => renameDialog.openFor(id, title)
        onScrolled: (offset, delta, dragging) => shelf.handleScroll(offset, delta, dragging)
    }
}
