import QtQuick
import QtQuick.Controls
import Moravine

// The lyric matches above the all-tracks list: a slim loading box while the
// first search runs, then a box with a header (count, the strip/list toggle)
// and the result cards, a sideways strip or a column. Snippets are plain
// text with the server's marked matches in bold.
Item {
    id: panel
    objectName: "lyric-search-panel"
    property var search
    readonly property bool _loadingOnly: search.inFlight && search.count === 0

    implicitHeight: _loadingOnly ? loadingBox.height : (search.count > 0 ? box.height : 0)
    height: implicitHeight

    Rectangle {
        id: loadingBox
        objectName: "lyric-search-loading"
        visible: panel._loadingOnly
        width: parent.width
        height: 44
        radius: 12
        color: Theme.surfaceContainer
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            BusyIndicator { width: 20; height: 20; running: loadingBox.visible; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                text: L10n.current.text("lyricSearch.searching")
                color: Theme.onSurfaceVariant
                font.pixelSize: 13
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Rectangle {
        id: box
        objectName: "lyric-search-results"
        visible: !panel._loadingOnly && panel.search.count > 0
        width: parent.width
        height: content.implicitHeight + 24
        radius: 16
        color: Theme.alpha(Theme.surfaceContainer, 0.6)
        border.color: Theme.alpha(Theme.outlineVariant, 0.6)
        border.width: 1
        Column {
            id: content
            x: 12
            y: 12
            width: parent.width - 24
            Item {
                width: parent.width
                height: 28
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    LibraryGlyph { name: "lyrics"; size: 20; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        text: L10n.current.text("lyricSearch.title")
                        color: Theme.onSurface
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Rectangle {
                        objectName: "lyric-search-count"
                        width: countText.implicitWidth + 14
                        height: 20
                        radius: 10
                        color: Theme.secondaryContainer
                        anchors.verticalCenter: parent.verticalCenter
                        Text { textFormat: Text.PlainText; id: countText; anchors.centerIn: parent; text: panel.search.count; color: Theme.onSecondaryContainer; font.pixelSize: 11 }
                    }
                    BusyIndicator { visible: panel.search.inFlight; running: visible; width: 12; height: 12; anchors.verticalCenter: parent.verticalCenter }
                }
                Rectangle {
                    objectName: "lyric-search-toggle"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: toggleRow.implicitWidth + 16
                    height: 28
                    radius: 14
                    color: toggleMouse.containsMouse ? Theme.surfaceContainerHigh : "transparent"
                    Row {
                        id: toggleRow
                        anchors.centerIn: parent
                        spacing: 4
                        Text {
                            textFormat: Text.PlainText
                            objectName: "lyric-search-toggle-label"
                            text: L10n.current.text(panel.search.expanded ? "lyricSearch.collapse" : "lyricSearch.expandAll")
                            color: Theme.primary
                            font.pixelSize: 12
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        LibraryGlyph { name: panel.search.expanded ? "arrowUp" : "arrowDown"; size: 16; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                    }
                    MouseArea { id: toggleMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: panel.search.toggleExpanded() }
                }
            }
            Item { width: 1; height: 10 }
            ListView {
                id: strip
                objectName: "lyric-search-strip"
                visible: !panel.search.expanded
                width: parent.width
                height: visible ? 126 : 0
                orientation: ListView.Horizontal
                spacing: 10
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: panel.search.results
                delegate: LyricCard {
                    required property var modelData
                    horizontal: true
                    result: modelData
                    width: 270
                    height: strip.height
                }
                ScrollBar.horizontal: ScrollBar {}
            }
            Column {
                objectName: "lyric-search-list"
                visible: panel.search.expanded
                width: parent.width
                spacing: 8
                Repeater {
                    model: panel.search.expanded ? panel.search.results : []
                    delegate: LyricCard {
                        required property var modelData
                        horizontal: false
                        result: modelData
                        width: content.width
                    }
                }
            }
        }
    }

    component LyricCard: Rectangle {
        id: card
        property var result
        property bool horizontal: true
        readonly property real _art: horizontal ? 40 : 44
        objectName: (horizontal ? "lyric-card-h-" : "lyric-card-v-") + result.trackId
        implicitHeight: cardColumn.implicitHeight + 20
        radius: 12
        color: cardMouse.containsMouse ? Theme.surfaceContainerHigh : Theme.cardColor
        border.width: Theme.cardBorderWidth
        border.color: Theme.cardBorderColor
        MouseArea { id: cardMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: panel.search.play(card.result.trackId) }
        Column {
            id: cardColumn
            x: 10
            y: 10
            width: parent.width - 20
            height: card.horizontal ? card.height - 20 : implicitHeight
            Item {
                width: parent.width
                height: card._art
                LibraryTrackArtwork {
                    id: art
                    size: card._art
                    source: panel.search.artworkSource(card.result.trackId, card._art, Screen.devicePixelRatio)
                    letter: card.result.placeholderLetter
                    pair: card.result.placeholderPair
                }
                Column {
                    anchors.left: art.right
                    anchors.leftMargin: card.horizontal ? 8 : 10
                    anchors.right: actions.left
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        objectName: "lyric-card-title"
                        width: parent.width
                        text: card.result.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.onSurface
                        font.pixelSize: 13
                        font.weight: Font.Bold
                    }
                    Text {
                        objectName: "lyric-card-subtitle"
                        width: parent.width
                        text: card.horizontal ? card.result.artist : card.result.details
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.onSurfaceVariant
                        font.pixelSize: card.horizontal ? 11 : 12
                    }
                }
                Row {
                    id: actions
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    Rectangle {
                        objectName: "lyric-card-play"
                        width: card.horizontal ? 26 : 34
                        height: width
                        radius: width / 2
                        anchors.verticalCenter: parent.verticalCenter
                        color: playMouse.containsMouse ? Theme.surfaceContainerHigh : "transparent"
                        LibraryGlyph { anchors.centerIn: parent; name: card.horizontal ? "play" : "playCircle"; size: card.horizontal ? 22 : 26; color: Theme.primary }
                        MouseArea { id: playMouse; anchors.fill: parent; hoverEnabled: true; onClicked: panel.search.play(card.result.trackId) }
                        ToolTip.visible: playMouse.containsMouse
                        ToolTip.text: L10n.current.text("lyricSearch.play")
                    }
                    TrackActionMenu { controller: panel.search; trackId: card.result.trackId; anchors.verticalCenter: parent.verticalCenter }
                }
            }
            Item { width: 1; height: 8 }
            Rectangle {
                width: parent.width
                height: card.horizontal ? Math.max(0, cardColumn.height - card._art - 8) : snippet.implicitHeight + 12
                radius: 8
                color: Theme.alpha(Theme.surfaceContainer, 0.7)
                clip: true
                LyricSnippetText {
                    id: snippet
                    objectName: "lyric-card-snippet"
                    x: 8
                    y: 6
                    width: parent.width - 16
                    height: implicitHeight
                    pieces: card.result.snippet
                    pixelSize: card.horizontal ? 11 : 12
                    lineHeight: card.horizontal ? 1.3 : 1.4
                    maximumLineCount: card.horizontal ? 2 : 3
                    color: Theme.onSurfaceVariant
                    highlightColor: Theme.primary
                }
            }
        }
    }
}
