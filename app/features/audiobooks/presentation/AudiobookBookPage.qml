import QtQuick
import QtQuick.Controls
import Moravine

// The page of one book (/audiobooks/books/:bookId): cover and meta block
// with the continue-playing button, then the chapters page by page (20, 50 or 100 a page).
// A chapter opens the full player and plays it from its start.
Rectangle {
    id: page
    objectName: "audiobook-book-page"
    property var routeParams: ({})
    property var routeQuery
    property var routeExtra
    property string routeLocation

    readonly property alias model: bookModel
    color: Theme.pageBackground

    function t(key, args) { return L10n.current.text(key, args || ({})) }

    AudiobookBookPageModel {
        id: bookModel
        view: page
        bookId: page.routeParams && page.routeParams.bookId ? page.routeParams.bookId : ""
    }

    BusyIndicator {
        objectName: "audiobook-book-loading"
        anchors.centerIn: parent
        running: bookModel.status === "loading"
        visible: running
    }
    AudiobookRetryView {
        objectName: "audiobook-book-retry"
        anchors.centerIn: parent
        visible: bookModel.status === "error"
        onClicked: bookModel.retry()
    }

    ListView {
        id: list
        objectName: "audiobook-book-content"
        anchors.fill: parent
        visible: bookModel.status === "data"
        clip: true
        leftMargin: 16
        rightMargin: 16
        topMargin: 12
        bottomMargin: 24
        spacing: 8
        readonly property real contentW: width - 32
        ScrollBar.vertical: ScrollBar {}
        header: Column {
            width: list.contentW
            spacing: 12
            // Back row: the arrow and its words go back alike.
            Row {
                id: backRow
                spacing: 8
                function goBack() { if (!Router.pop()) Router.go("/tracks") }
                AudiobookScreenIconButton {
                    objectName: "audiobook-book-back"
                    icon: "arrowBack"
                    tooltip: page.t("audiobookScreens.back")
                    onClicked: backRow.goBack()
                }
                Text {
                    objectName: "audiobook-book-back-label"
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.t("audiobookScreens.backToShelf")
                    color: Theme.onSurface
                    font.pixelSize: 15
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -6
                        cursorShape: Qt.PointingHandCursor
                        onClicked: backRow.goBack()
                    }
                }
            }
            // Book block: side by side above 760 units, else stacked.
            Item {
                id: block
                objectName: "audiobook-book-block"
                readonly property bool wide: width > 760
                width: parent.width
                height: wide ? Math.max(250, meta.implicitHeight) : 220 + 16 + meta.implicitHeight
                AudiobookScreenCover {
                    id: cover
                    objectName: "audiobook-book-cover"
                    width: block.wide ? 250 : 220
                    height: width
                    radius: 18
                    decodeSize: 256
                    url: bookModel.coverUrl
                    cacheKey: bookModel.coverKey
                    title: bookModel.title
                }
                Column {
                    id: meta
                    objectName: "audiobook-book-meta"
                    x: block.wide ? cover.width + 24 : 0
                    y: block.wide ? 0 : cover.height + 16
                    width: block.width - x
                    spacing: 10
                    Text {
                        textFormat: Text.PlainText
                        objectName: "audiobook-book-title"
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: bookModel.title
                        color: Theme.onSurface
                        font.pixelSize: 26
                        font.weight: Font.ExtraBold
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        visible: text !== ""
                        text: bookModel.authorLine
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 14
                    }
                    AudiobookFilledButton {
                        objectName: "audiobook-book-resume"
                        icon: "play"
                        text: page.t("audiobookScreens.continuePlaying")
                        enabled: bookModel.chapterCount > 0
                        onClicked: bookModel.resume()
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        visible: text !== ""
                        text: bookModel.description
                        wrapMode: Text.Wrap
                        maximumLineCount: 6
                        elide: Text.ElideRight
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 13
                    }
                }
            }
            // Heading with the page size.
            Item {
                width: parent.width
                height: 44
                Text {
                    textFormat: Text.PlainText
                    objectName: "audiobook-book-chapters-heading"
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.t("audiobookScreens.chaptersHeading", { count: bookModel.chapterCount })
                    color: Theme.onSurface
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                }
                AudiobookScreenComboBox {
                    id: sizeBox
                    objectName: "audiobook-book-page-size"
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    width: 130
                    readonly property var sizes: [20, 50, 100]
                    model: sizes.map((size) => page.t("audiobookScreens.perPage", { size: size }))
                    currentIndex: sizes.indexOf(bookModel.pageSize)
                    onActivated: (index) => bookModel.setPageSize(sizes[index])
                }
            }
            Item { width: 1; height: 2 }
        }
        model: bookModel.pageChapters
        delegate: Rectangle {
            id: card
            required property var modelData
            objectName: "audiobook-book-chapter-" + modelData.number
            width: list.contentW
            height: 60
            radius: 14
            color: cardMouse.containsMouse ? Theme.alpha(Theme.primary, 0.08) : Theme.cardColor
            border.width: Theme.cardBorderWidth
            border.color: Theme.cardBorderColor
            Rectangle {
                id: numberBadge
                anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
                width: 34
                height: 34
                radius: 17
                color: Theme.surfaceContainerHigh
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: card.modelData.number
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
            }
            Column {
                anchors { left: numberBadge.right; leftMargin: 12; right: playIcon.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: card.modelData.title
                    elide: Text.ElideRight
                    color: Theme.onSurface
                    font.pixelSize: 14
                }
                Text {
                    textFormat: Text.PlainText
                    text: card.modelData.kind
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
            }
            AudiobookScreenIcon {
                id: playIcon
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                name: "play"
                size: 20
                color: Theme.primary
            }
            MouseArea {
                id: cardMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: bookModel.playChapter(card.modelData.index)
            }
        }
        footer: Item {
            width: list.contentW
            height: 64
            Row {
                anchors.centerIn: parent
                spacing: 12
                AudiobookScreenIconButton {
                    objectName: "audiobook-book-previous-page"
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "chevronLeft"
                    tooltip: page.t("audiobookScreens.previousPage")
                    enabled: bookModel.canPreviousPage
                    onClicked: bookModel.previousPage()
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "audiobook-book-pager-text"
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.t("audiobookScreens.pageOf", { page: bookModel.pageIndex + 1, pages: bookModel.pages })
                    color: Theme.onSurface
                    font.pixelSize: 14
                }
                AudiobookScreenIconButton {
                    objectName: "audiobook-book-next-page"
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "chevronRight"
                    tooltip: page.t("audiobookScreens.nextPage")
                    enabled: bookModel.canNextPage
                    onClicked: bookModel.nextPage()
                }
            }
        }
    }
}
