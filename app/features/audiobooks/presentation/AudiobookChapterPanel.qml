import QtQuick
import QtQuick.Controls
import Moravine

// The searchable chapter list of the audiobook player: every chapter with
// its number in the book, title, kind and length; the playing one marked.
// A tap opens that chapter from its start (again when it is the playing
// one); the panel stays open. The search starts empty on every showing.
Rectangle {
    id: panel
    objectName: "audiobook-chapter-panel"
    property AudiobookPlayerPageModel model
    signal closeRequested()

    radius: 22
    color: Theme.surfaceContainer
    border.width: 1
    border.color: Theme.alpha(Theme.outlineVariant, 0.5)

    function t(key, args) { return L10n.current.text(key, args || ({})) }

    // The rows for the book, the current chapter and the search, as the
    // model computes them; the list shows them through rowModel, which is
    // changed in place, so that the list keeps its place when the current
    // chapter moves on.
    readonly property string rowKey: panel.model
        ? panel.model.bookId + "|" + panel.model.chapterIndex + "|" + panel.model.chapterCount + "|" + search.text : ""
    onRowKeyChanged: syncRows()
    Component.onCompleted: syncRows()

    function syncRows() {
        const rows = panel.model ? panel.model.chapterRows(search.text) : []
        if (rowModel.count !== rows.length) {
            rowModel.clear()
            for (let i = 0; i < rows.length; ++i) rowModel.append(panel.rowOf(rows[i]))
            return
        }
        for (let j = 0; j < rows.length; ++j) {
            const row = panel.rowOf(rows[j])
            const shown = rowModel.get(j)
            if (shown.chapter !== row.chapter || shown.title !== row.title || shown.subtitle !== row.subtitle
                    || shown.current !== row.current || shown.number !== row.number)
                rowModel.set(j, row)
        }
    }
    function rowOf(row) {
        return { chapter: row.index, number: String(row.number), title: row.title || "",
                 subtitle: row.subtitle || "", current: row.current === true }
    }
    // Every showing starts with an empty search.
    function reset() { search.text = "" }

    ListModel { id: rowModel }

    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        height: 40
        Text {
            textFormat: Text.PlainText
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            text: panel.t("audiobookScreens.chapterList")
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.ExtraBold
        }
        AudiobookScreenIconButton {
            objectName: "audiobook-chapter-panel-close"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            icon: "close"
            tooltip: panel.t("audiobookScreens.close")
            onClicked: panel.closeRequested()
        }
    }

    TextField {
        id: search
        objectName: "audiobook-chapter-search"
        anchors { left: parent.left; right: parent.right; top: header.bottom; leftMargin: 16; rightMargin: 16; topMargin: 8 }
        placeholderText: panel.t("audiobookScreens.searchChapters")
        leftPadding: 38
        color: Theme.onSurface
        placeholderTextColor: Theme.onSurfaceVariant
        font.pixelSize: 14
        background: Rectangle {
            radius: 12
            color: Theme.surfaceContainerHigh
            border.width: search.activeFocus ? 1.5 : 0
            border.color: Theme.primary
        }
        AudiobookScreenIcon {
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            name: "search"
            size: 18
            color: Theme.onSurfaceVariant
        }
    }

    ListView {
        id: list
        objectName: "audiobook-chapter-list"
        anchors { left: parent.left; right: parent.right; top: search.bottom; bottom: parent.bottom; topMargin: 8; bottomMargin: 8 }
        clip: true
        model: rowModel
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            id: row
            required property int chapter
            required property string number
            required property string title
            required property string subtitle
            required property bool current
            objectName: "audiobook-chapter-row-" + chapter
            width: list.width
            height: Math.max(56, titleText.implicitHeight + subtitleText.implicitHeight + 18)
            color: current ? Theme.alpha(Theme.primary, 0.14) : (rowMouse.containsMouse ? Theme.alpha(Theme.onSurface, 0.05) : "transparent")
            Rectangle {
                id: badge
                anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                width: 32
                height: 32
                radius: 16
                color: row.current ? Theme.primary : Theme.surfaceContainerHigh
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: row.number
                    color: row.current ? Theme.onPrimary : Theme.onSurfaceVariant
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
            }
            Column {
                anchors { left: badge.right; leftMargin: 12; right: trailing.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                Text {
                    id: titleText
                    textFormat: Text.PlainText
                    objectName: "audiobook-chapter-title-" + row.chapter
                    width: parent.width
                    text: row.title
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    color: row.current ? Theme.primary : Theme.onSurface
                    font.pixelSize: 14
                    font.weight: row.current ? Font.DemiBold : Font.Normal
                }
                Text {
                    id: subtitleText
                    textFormat: Text.PlainText
                    objectName: "audiobook-chapter-subtitle-" + row.chapter
                    text: row.subtitle
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
            }
            AudiobookScreenIcon {
                id: trailing
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                name: row.current ? "equalizer" : "play"
                size: 20
                color: row.current ? Theme.primary : Theme.onSurfaceVariant
            }
            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: panel.model.openChapter(row.chapter)
            }
        }
    }
}
