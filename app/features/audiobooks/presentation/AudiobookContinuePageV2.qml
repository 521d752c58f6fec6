import QtQuick
import QtQuick.Controls
import Moravine

// The discover destination in audiobook mode: the continue-listening heading with one card per
// book in progress, then the bookmarks heading with all the user's bookmarks. A card
// opens its book at its place in the full player; a long press on a
// bookmark offers to delete it (asked twice).
Rectangle {
    id: page
    objectName: "audiobook-continue-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: false

    color: Theme.pageBackground

    AudiobookContinuePageModel {
        id: pageModel
        view: page
        onMessageRequested: (text) => messages.show(text)
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: pageModel.status === "loading"
        visible: running
    }
    AudiobookRetryView {
        visible: pageModel.status === "error"
        onClicked: pageModel.retry()
    }

    component NoticeCard: Rectangle {
        property alias text: label.text
        width: parent ? parent.width : 0
        height: 64
        radius: 16
        color: Theme.surfaceContainer
        Text {
            id: label
            textFormat: Text.PlainText
            anchors.centerIn: parent
            color: Theme.onSurfaceVariant
            font.pixelSize: 14
        }
    }

    Flickable {
        anchors.fill: parent
        visible: pageModel.status === "data"
        contentHeight: column.implicitHeight + 32
        bottomMargin: PageInsets.bottom
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 10

            Text {
                textFormat: Text.PlainText
                text: L10n.current.text("audiobookPages.continueTitle")
                color: Theme.onSurface
                font.pixelSize: 22
                font.weight: Font.Bold
            }
            NoticeCard {
                objectName: "audiobook-continue-empty"
                visible: pageModel.items.length === 0
                text: L10n.current.text("audiobookPages.continueEmpty")
            }
            Repeater {
                model: pageModel.items
                delegate: Rectangle {
                    objectName: "audiobook-continue-card-" + index
                    width: column.width
                    height: 116
                    radius: 18
                    color: Theme.surfaceContainer
                    AudiobookCover {
                        id: cover
                        objectName: "audiobook-continue-cover-" + index
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 72; height: 72; radius: 12
                        url: modelData.coverUrl
                        cacheKey: modelData.coverKey
                        title: modelData.title
                    }
                    Column {
                        anchors.left: cover.right
                        anchors.leftMargin: 14
                        anchors.right: playIcon.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 5
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: modelData.title
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.onSurface
                            font.pixelSize: 15
                            font.weight: Font.Bold
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: modelData.chapterLine
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.onSurfaceVariant
                            font.pixelSize: 12
                        }
                        Rectangle {
                            width: parent.width
                            height: 4
                            radius: 2
                            color: Theme.alpha(Theme.onSurface, 0.12)
                            Rectangle {
                                objectName: "audiobook-continue-progress"
                                height: parent.height
                                radius: 2
                                width: parent.width * modelData.progress
                                color: Theme.primary
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: modelData.timeLine
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.onSurfaceVariant
                            font.pixelSize: 12
                        }
                    }
                    PlayerIcon {
                        id: playIcon
                        anchors.right: parent.right
                        anchors.rightMargin: 18
                        anchors.verticalCenter: parent.verticalCenter
                        name: "playCircle"
                        size: 28
                        color: Theme.primary
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: pageModel.openContinue(index)
                    }
                }
            }

            Item {
                width: column.width
                height: 44
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.current.text("audiobookPages.bookmarksTitle")
                    color: Theme.onSurface
                    font.pixelSize: 18
                    font.weight: Font.Bold
                }
                PlayerIconButton {
                    objectName: "audiobook-bookmarks-refresh"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "sync"
                    tooltip: L10n.current.text("audiobookPages.refreshBookmarks")
                    onClicked: pageModel.refreshBookmarks()
                }
            }
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: pageModel.bookmarksStatus === "loading"
                visible: running
            }
            NoticeCard {
                objectName: "audiobook-bookmarks-unsupported"
                visible: pageModel.bookmarksStatus === "error"
                text: L10n.current.text("audiobookPages.bookmarksUnsupported")
            }
            NoticeCard {
                objectName: "audiobook-bookmarks-empty"
                visible: pageModel.bookmarksStatus === "data" && pageModel.bookmarks.length === 0
                text: L10n.current.text("audiobookPages.bookmarksEmpty")
            }
            Repeater {
                model: pageModel.bookmarksStatus === "data" ? pageModel.bookmarks : []
                delegate: Rectangle {
                    objectName: "audiobook-bookmark-card-" + index
                    width: column.width
                    height: 80
                    radius: 16
                    color: Theme.surfaceContainer
                    AudiobookCover {
                        id: markCover
                        x: 13
                        anchors.verticalCenter: parent.verticalCenter
                        width: 54; height: 54; radius: 10
                        url: modelData.coverUrl
                        cacheKey: modelData.coverKey
                        title: modelData.title
                    }
                    Column {
                        anchors.left: markCover.right
                        anchors.leftMargin: 12
                        anchors.right: markPlay.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 3
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: modelData.title
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.onSurface
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: modelData.line
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            maximumLineCount: 2
                            color: Theme.onSurfaceVariant
                            font.pixelSize: 12
                        }
                    }
                    PlayerIcon {
                        id: markPlay
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        name: "playCircle"
                        size: 24
                        color: Theme.primary
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: pageModel.openBookmark(index)
                        onPressAndHold: page.showBookmarkActions(index, modelData)
                    }
                }
            }
        }
    }

    // The bookmark actions: a sheet with the delete-bookmark action, then a confirmation.
    // The bookmark chosen by its ids: a reload while the sheet is open
    // never turns the choice into another bookmark.
    property string _actionBookId: ""
    property string _actionBookmarkId: ""
    function showBookmarkActions(index, mark) {
        _actionBookId = mark.bookId
        _actionBookmarkId = mark.bookmarkId
        sheetTitle.text = mark.title
        sheetLine.text = mark.chapterLine
        actions.open()
    }

    Popup {
        id: actions
        objectName: "audiobook-bookmark-actions"
        parent: Overlay.overlay
        modal: true
        width: parent ? Math.min(parent.width, 520) : 360
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? parent.height - height : 0
        padding: 20
        background: Rectangle { color: Theme.surfaceContainerHigh; radius: 24 }
        contentItem: Column {
            spacing: 10
            Rectangle { objectName: "audiobook-bookmark-actions-handle"; width: 36; height: 4; radius: 2; color: Theme.outlineVariant; anchors.horizontalCenter: parent.horizontalCenter }
            Text { id: sheetTitle; textFormat: Text.PlainText; width: parent.width; elide: Text.ElideRight; color: Theme.onSurface; font.pixelSize: 16; font.weight: Font.Bold }
            Text { id: sheetLine; textFormat: Text.PlainText; width: parent.width; elide: Text.ElideRight; color: Theme.onSurfaceVariant; font.pixelSize: 13 }
            // A tonal button in the error colour, with a delete icon.
            Rectangle {
                objectName: "audiobook-bookmark-delete"
                width: parent.width
                height: 44
                radius: 22
                color: deleteMouse.pressed ? Theme.alpha(Theme.error, 0.22) : Theme.alpha(Theme.error, 0.12)
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    PlayerIcon { name: "delete"; size: 20; color: Theme.error; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.current.text("audiobookPages.deleteBookmark")
                        color: Theme.error
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                }
                MouseArea {
                    id: deleteMouse
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: { actions.close(); confirm.open() }
                }
            }
        }
    }

    Dialog {
        id: confirm
        objectName: "audiobook-bookmark-confirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: L10n.current.text("audiobookPages.deleteBookmark")
        Text { textFormat: Text.PlainText; text: L10n.current.text("audiobookPages.deleteBookmarkQuestion"); color: Theme.onSurface; wrapMode: Text.Wrap }
        footer: DialogButtonBox {
            ThemedPushButton { text: L10n.current.text("audiobookPages.cancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            ThemedPushButton {
                objectName: "audiobook-bookmark-confirm-delete"
                destructive: true
                text: L10n.current.text("audiobookPages.delete")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: pageModel.deleteBookmark(page._actionBookId, page._actionBookmarkId)
    }

    MessageBar { id: messages }
}
