import QtQuick
import QtQuick.Controls
import Moravine

// The chapter picker of a found book: every chapter ticked at first, one
// button to tick or untick all, and the download-N-chosen-chapters button. A failed queueing
// keeps the sheet open with its choice.
PlayerBottomSheet {
    id: sheet
    objectName: "audiobook-chapter-picker"
    property AudiobookDownloadSearchPageModel page
    property int resultIndex: -1
    property string source
    signal queued()
    signal message(string text)

    heightFactor: 0.75
    maxWidth: 640

    function t(key, args) { return L10n.current.text(key, args || ({})) }

    AudiobookChapterPickerModel {
        id: picker
        onQueued: { sheet.close(); sheet.queued() }
        // While the sheet is open its messages show on it: the page's bar
        // lies under the sheet and its dimmer.
        onMessageRequested: (text) => { if (sheet.visible) sheetMessages.show(text); else sheet.message(text) }
    }
    Component.onCompleted: picker.load(sheet.page, sheet.resultIndex, sheet.source)

    // The rows are changed in place, so a tick keeps the list where it is.
    ListModel { id: chapterRows }
    Connections {
        target: picker
        function onChanged() { sheet.syncRows() }
    }
    function syncRows() {
        const rows = picker.chapters
        if (chapterRows.count !== rows.length) {
            chapterRows.clear()
            for (let i = 0; i < rows.length; ++i) chapterRows.append(sheet.rowOf(rows[i]))
            return
        }
        for (let j = 0; j < rows.length; ++j) {
            const row = sheet.rowOf(rows[j])
            const shown = chapterRows.get(j)
            if (shown.chapterId !== row.chapterId || shown.selected !== row.selected || shown.title !== row.title
                    || shown.duration !== row.duration)
                chapterRows.set(j, row)
        }
    }
    function rowOf(row) {
        return { chapterId: row.id, title: row.title || "", duration: row.duration || "", selected: row.selected === true }
    }

    Item {
        objectName: "audiobook-chapter-picker-content"
        width: sheet.width
        height: sheet.height
        Rectangle { anchors.horizontalCenter: parent.horizontalCenter; y: 8; width: 40; height: 4; radius: 2; color: Theme.alpha(Theme.onSurface, 0.3) }
        // The handle drags the sheet between 40 % and 95 % of the window.
        MouseArea {
            objectName: "audiobook-chapter-picker-handle"
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 22
            z: 1
            cursorShape: Qt.SizeVerCursor
            property real startY: 0
            property real startFactor: 0
            onPressed: (mouse) => {
                dragged = false
                startY = mapToItem(null, mouse.x, mouse.y).y
                startFactor = sheet.heightFactor
            }
            // Where the drag would put the sheet, unclamped: pulled well
            // below its lowest stop, the sheet closes.
            property real draggedFactor: 0
            property bool dragged: false
            onPositionChanged: (mouse) => {
                if (!pressed || sheet.areaHeight <= 0) return
                const y = mapToItem(null, mouse.x, mouse.y).y
                draggedFactor = startFactor - (y - startY) / sheet.areaHeight
                dragged = true
                sheet.heightFactor = Math.max(0.4, Math.min(0.95, draggedFactor))
            }
            onReleased: {
                if (dragged && draggedFactor < 0.28) sheet.close()
                dragged = false
            }
        }
        Item {
            id: header
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 18; topMargin: 22 }
            height: 44
            Column {
                anchors { left: parent.left; right: toggleAll.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                Text { textFormat: Text.PlainText; width: parent.width; text: picker.title; elide: Text.ElideRight; color: Theme.onSurface; font.pixelSize: 16; font.bold: true }
                Text { textFormat: Text.PlainText; objectName: "audiobook-chapter-picker-line"; text: picker.headerLine; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
            }
            ThemedPushButton {
                id: toggleAll
                objectName: "audiobook-chapter-picker-toggle"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                flat: true
                text: picker.allSelected ? sheet.t("audiobookScreens.downloadSelectNone") : sheet.t("audiobookScreens.downloadSelectAll")
                onClicked: picker.toggleAll()
            }
        }
        Rectangle {
            id: divider
            anchors { left: parent.left; right: parent.right; top: header.bottom; topMargin: 8 }
            height: 1
            color: Theme.alpha(Theme.outlineVariant, 0.6)
        }
        BusyIndicator { anchors.centerIn: parent; running: picker.loading; visible: running }
        Text {
            objectName: "audiobook-chapter-picker-error"
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: !picker.loading && picker.errorText !== ""
            text: sheet.t("audiobookScreens.downloadChaptersFailed", { error: picker.errorText })
            color: Theme.error
            font.pixelSize: 13
        }
        ListView {
            id: chapterList
            objectName: "audiobook-chapter-picker-list"
            visible: !picker.loading && picker.errorText === ""
            anchors { left: parent.left; right: parent.right; top: divider.bottom; bottom: submit.top; margins: 8 }
            clip: true
            model: chapterRows
            delegate: CheckDelegate {
                id: chapterRow
                required property string chapterId
                required property string title
                required property string duration
                required property bool selected
                objectName: "audiobook-chapter-pick-" + chapterId
                width: chapterList.width
                checked: selected
                onToggled: picker.setSelected(chapterId, checked)
                indicator: AudiobookScreenCheckMark { x: 8; anchors.verticalCenter: parent.verticalCenter; checked: chapterRow.checked }
                contentItem: Column {
                    leftPadding: 36
                    Text { textFormat: Text.PlainText; width: chapterRow.width - 60; text: chapterRow.title; elide: Text.ElideRight; color: Theme.onSurface; font.pixelSize: 14 }
                    Text { textFormat: Text.PlainText; visible: text !== ""; text: chapterRow.duration; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                }
            }
        }
        FilledButton {
            id: submit
            objectName: "audiobook-chapter-picker-submit"
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 16 }
            enabled: picker.selectedCount > 0 && !picker.submitting
            text: picker.submitting ? "" : sheet.t("audiobookScreens.downloadSubmit", { count: picker.selectedCount })
            onClicked: picker.submit()
            BusyIndicator {
                anchors.centerIn: parent
                width: 24
                height: 24
                running: picker.submitting
                visible: running
            }
        }
    }

    MessageBar {
        id: sheetMessages
        objectName: "audiobook-chapter-picker-message"
        textObjectName: "audiobook-chapter-picker-message-text"
        z: 10
    }
}
