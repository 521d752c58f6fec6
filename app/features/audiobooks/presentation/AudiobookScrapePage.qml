import QtQuick
import QtQuick.Controls
import Moravine

// The metadata scrape page (/audiobooks/plugins/scrape): pick a plug-in,
// tick books, search candidates for each ticked book, pick one candidate
// per book and apply all picks. A search or apply that fails stops at that
// book and says which one.
Rectangle {
    id: page
    objectName: "audiobook-scrape-page"
    property var routeParams
    property var routeQuery
    property var routeExtra
    property string routeLocation

    readonly property alias model: scrape
    color: Theme.pageBackground

    function t(key, args) { return L10n.current.text(key, args || ({})) }

    AudiobookScrapePageModel {
        id: scrape
        onMessageRequested: (text) => messages.show(text)
    }
    MessageBar {
        id: messages
        objectName: "audiobook-scrape-message"
        textObjectName: "audiobook-scrape-message-text"
        z: 10
    }

    Item {
        id: appBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        AdaptiveAppBarLeading {
            id: leading
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            fallbackLocation: "/plugins"
        }
        Text {
            textFormat: Text.PlainText
            anchors { left: leading.right; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: page.t("audiobookScreens.scrapeTitle")
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: scrape.status === "loading"
        visible: running
    }
    AudiobookRetryView {
        objectName: "audiobook-scrape-retry"
        anchors.centerIn: parent
        visible: scrape.status === "booksError" || scrape.status === "pluginsError"
        onClicked: scrape.retry()
    }

    Flickable {
        id: scroller
        objectName: "audiobook-scrape-content"
        visible: scrape.status === "data"
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        contentHeight: column.implicitHeight + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: column
            x: 16
            y: 8
            width: Math.min(scroller.width - 32, 920)
            spacing: 12

            AudiobookScreenComboBox {
                objectName: "audiobook-scrape-plugin"
                width: Math.min(parent.width, 420)
                label: page.t("audiobookScreens.scrapePlugin")
                model: scrape.plugins.map((p) => p.name)
                currentIndex: scrape.pluginIndex
                onActivated: (index) => scrape.choosePlugin(index)
            }
            Rectangle {
                width: parent.width
                height: bookColumn.implicitHeight + 16
                radius: Theme.cardRadius
                color: Theme.cardColor
                border.width: Theme.cardBorderWidth
                border.color: Theme.cardBorderColor
                Column {
                    id: bookColumn
                    x: 8
                    y: 8
                    width: parent.width - 16
                    Repeater {
                        model: scrape.books
                        CheckDelegate {
                            id: bookTick
                            required property var modelData
                            objectName: "audiobook-scrape-book-" + modelData.id
                            width: bookColumn.width
                            checked: modelData.ticked
                            onToggled: scrape.setTicked(modelData.id, checked)
                            indicator: AudiobookScreenCheckMark { x: 8; anchors.verticalCenter: parent.verticalCenter; checked: bookTick.checked }
                            contentItem: Column {
                                leftPadding: 36
                                Text { textFormat: Text.PlainText; text: bookTick.modelData.title; color: Theme.onSurface; font.pixelSize: 14 }
                                Text { textFormat: Text.PlainText; text: bookTick.modelData.author; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                            }
                        }
                    }
                }
            }
            AudiobookFilledButton {
                objectName: "audiobook-scrape-search"
                enabled: scrape.canSearch
                icon: "search"
                text: page.t("audiobookScreens.searchCandidates")
                onClicked: scrape.search()
            }
            Repeater {
                model: scrape.candidateSections
                Column {
                    id: section
                    required property var modelData
                    objectName: "audiobook-scrape-section-" + modelData.bookId
                    width: column.width
                    spacing: 6
                    Text { textFormat: Text.PlainText; text: section.modelData.title; color: Theme.onSurface; font.pixelSize: 15; font.bold: true }
                    Repeater {
                        model: section.modelData.candidates
                        Rectangle {
                            id: candidate
                            required property var modelData
                            objectName: "audiobook-scrape-candidate-" + section.modelData.bookId + "-" + modelData.index
                            readonly property bool chosen: modelData.chosen
                            width: section.width
                            height: candidateColumn.implicitHeight + 16
                            radius: 12
                            color: chosen ? Theme.primaryContainer : Theme.cardColor
                            Rectangle {
                                id: radio
                                x: 12
                                anchors.verticalCenter: parent.verticalCenter
                                width: 18
                                height: 18
                                radius: 9
                                color: "transparent"
                                border.width: 2
                                border.color: candidate.chosen ? Theme.primary : Theme.onSurfaceVariant
                                Rectangle { anchors.centerIn: parent; width: 8; height: 8; radius: 4; visible: candidate.chosen; color: Theme.primary }
                            }
                            Column {
                                id: candidateColumn
                                anchors { left: radio.right; leftMargin: 12; right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: candidate.objectName + "-line"
                                    width: parent.width
                                    text: candidate.modelData.line
                                    elide: Text.ElideRight
                                    color: candidate.chosen ? Theme.onPrimaryContainer : Theme.onSurface
                                    font.pixelSize: 14
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    width: parent.width
                                    text: candidate.modelData.detail
                                    elide: Text.ElideRight
                                    color: candidate.chosen ? Theme.onPrimaryContainer : Theme.onSurfaceVariant
                                    font.pixelSize: 12
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: scrape.choose(section.modelData.bookId, candidate.modelData.index)
                            }
                        }
                    }
                }
            }
            AudiobookFilledButton {
                objectName: "audiobook-scrape-apply"
                enabled: scrape.canApply
                icon: "doneAll"
                text: page.t("audiobookScreens.applyChosen", { count: scrape.chosenCount })
                onClicked: scrape.apply()
            }
        }
    }
}
