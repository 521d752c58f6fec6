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

    readonly property var rows: {
        // Rebuilt on every change of the player (current chapter) and the search.
        const revision = panel.model ? [panel.model.bookId, panel.model.chapterIndex, panel.model.chapterCount] : []
        return panel.model ? panel.model.chapterRows(search.text) : []
    }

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
        placeholderText: "⌕  " + panel.t("audiobookScreens.searchChapters")
        color: Theme.onSurface
        placeholderTextColor: Theme.onSurfaceVariant
        font.pixelSize: 14
        background: Rectangle {
            radius: 12
            color: Theme.surfaceContainerHigh
            border.width: search.activeFocus ? 1.5 : 0
            border.color: Theme.primary
        }
    }

    ListView {
        id: list
        objectName: "audiobook-chapter-list"
        anchors { left: parent.left; right: parent.right; top: search.bottom; bottom: parent.bottom; topMargin: 8; bottomMargin: 8 }
        clip: true
        model: panel.rows
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            id: row
            required property var modelData
            objectName: "audiobook-chapter-row-" + modelData.index
            readonly property bool current: modelData.current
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
                    text: row.modelData.number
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
                    objectName: "audiobook-chapter-title-" + row.modelData.index
                    width: parent.width
                    text: row.modelData.title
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
                    objectName: "audiobook-chapter-subtitle-" + row.modelData.index
                    text: row.modelData.subtitle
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
                onClicked: panel.model.openChapter(row.modelData.index)
            }
        }
    }
}
