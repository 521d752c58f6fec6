import QtQuick
import QtQuick.Controls
import Moravine

// The audiobook download search (/audiobooks/downloads): search the
// server's download sources, pick chapters of a found book, queue them,
// and watch, cancel or clear the server's download jobs. Progress changes
// only on a refresh (button, pull, or after a job change).
Rectangle {
    id: page
    objectName: "audiobook-download-page"
    property var routeParams
    property var routeQuery
    property var routeExtra
    property string routeLocation

    readonly property alias model: downloads
    color: Theme.pageBackground

    function t(key, args) { return L10n.current.text(key, args || ({})) }

    AudiobookDownloadSearchPageModel {
        id: downloads
        onMessageRequested: (text) => messages.show(text)
    }
    MessageBar {
        id: messages
        objectName: "audiobook-download-message"
        textObjectName: "audiobook-download-message-text"
        z: 10
    }

    function openPicker(index) {
        const source = downloads.sourceForResult(index)
        if (source === "") return
        const sheet = pickerComponent.createObject(page, { resultIndex: index, source: source })
        sheet.closed.connect(sheet.destroy)
        sheet.open()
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
            text: page.t("audiobookScreens.downloadTitle")
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        AudiobookScreenIconButton {
            objectName: "audiobook-download-refresh"
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            icon: "refresh"
            onClicked: downloads.refresh()
        }
    }

    BusyIndicator {
        objectName: "audiobook-download-loading"
        anchors.centerIn: parent
        running: downloads.loading
        visible: running
    }

    Flickable {
        id: scroller
        objectName: "audiobook-download-content"
        visible: !downloads.loading
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}
        onDragEnded: if (contentY < -72) downloads.refresh()

        Column {
            id: column
            x: 16
            y: 8
            width: Math.min(scroller.width - 32, 920)
            spacing: 12

            Card {
                padding: 14
                radius: Theme.cardRadius
                Column {
                    width: parent.width
                    spacing: 10
                    Text { textFormat: Text.PlainText; text: page.t("audiobookScreens.downloadHeading"); color: Theme.onSurface; font.pixelSize: 17; font.weight: Font.DemiBold }
                    Text { textFormat: Text.PlainText; width: parent.width; wrapMode: Text.WordWrap; text: page.t("audiobookScreens.downloadNote"); color: Theme.onSurfaceVariant; font.pixelSize: 13 }
                    Row {
                        width: parent.width
                        spacing: 8
                        TextField {
                            id: query
                            objectName: "audiobook-download-query"
                            width: parent.width - searchButton.width - 8
                            placeholderText: page.t("audiobookScreens.downloadSearchHint")
                            leftPadding: 38
                            color: Theme.onSurface
                            placeholderTextColor: Theme.onSurfaceVariant
                            font.pixelSize: 14
                            onAccepted: downloads.search(text)
                            background: Rectangle { radius: 12; color: Theme.surfaceContainerHigh }
                            AudiobookScreenIcon {
                                anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                                name: "search"
                                size: 18
                                color: Theme.onSurfaceVariant
                            }
                        }
                        FilledButton {
                            id: searchButton
                            objectName: "audiobook-download-search"
                            enabled: !downloads.searching
                            text: downloads.searching ? "" : page.t("audiobookScreens.downloadSearch")
                            width: Math.max(implicitWidth, 96)
                            onClicked: downloads.search(query.text)
                            BusyIndicator {
                                anchors.centerIn: parent
                                width: 24
                                height: 24
                                running: downloads.searching
                                visible: running
                            }
                        }
                    }
                    AudiobookScreenComboBox {
                        objectName: "audiobook-download-source"
                        width: Math.min(parent.width, 420)
                        label: page.t("audiobookScreens.downloadSource")
                        model: [page.t("audiobookScreens.downloadAllSources")].concat(downloads.providers.map((p) => p.name))
                        currentIndex: downloads.providerIndex
                        onActivated: (index) => downloads.chooseProvider(index)
                    }
                }
            }
            Card {
                padding: 14
                radius: Theme.cardRadius
                visible: !downloads.hasProviders
                Text {
                    textFormat: Text.PlainText
                    objectName: "audiobook-download-no-sources"
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: page.t("audiobookScreens.downloadNoSources")
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 13
                }
            }
            Rectangle {
                objectName: "audiobook-download-error"
                visible: downloads.errorText !== ""
                width: column.width
                height: errorText.implicitHeight + 28
                radius: Theme.cardRadius
                color: Theme.errorContainer
                Text {
                    id: errorText
                    textFormat: Text.PlainText
                    objectName: "audiobook-download-error-text"
                    x: 14
                    y: 14
                    width: parent.width - 28
                    wrapMode: Text.Wrap
                    text: downloads.errorText
                    color: Theme.onErrorContainer
                    font.pixelSize: 13
                }
            }
            Text {
                textFormat: Text.PlainText
                visible: downloads.results.length > 0
                text: page.t("audiobookScreens.downloadResults")
                color: Theme.onSurface
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            Repeater {
                model: downloads.results
                Card {
                    padding: 14
                    radius: Theme.cardRadius
                    id: resultCard
                    required property var modelData
                    objectName: "audiobook-download-result-" + modelData.index
                    Item {
                        width: parent.width
                        height: 52
                        Rectangle {
                            id: coverBox
                            width: 48
                            height: 48
                            radius: 8
                            clip: true
                            color: Theme.surfaceContainerHighest
                            anchors.verticalCenter: parent.verticalCenter
                            AudiobookScreenIcon { anchors.centerIn: parent; visible: coverImage.status !== Image.Ready; name: "book"; size: 22; color: Theme.onSurfaceVariant }
                            Image {
                                id: coverImage
                                anchors.fill: parent
                                fillMode: Image.PreserveAspectCrop
                                source: resultCard.modelData.cover
                                visible: status === Image.Ready
                            }
                        }
                        Column {
                            anchors { left: coverBox.right; leftMargin: 12; right: pick.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                            Text { textFormat: Text.PlainText; width: parent.width; text: resultCard.modelData.title; elide: Text.ElideRight; color: Theme.onSurface; font.pixelSize: 14; font.weight: Font.DemiBold }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "audiobook-download-result-line-" + resultCard.modelData.index
                                width: parent.width
                                text: resultCard.modelData.line
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                color: Theme.onSurfaceVariant
                                font.pixelSize: 12
                            }
                        }
                        AudiobookScreenIconButton {
                            id: pick
                            objectName: "audiobook-download-pick-" + resultCard.modelData.index
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            icon: "download"
                            tooltip: page.t("audiobookScreens.downloadPick")
                            onClicked: page.openPicker(resultCard.modelData.index)
                        }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                visible: downloads.jobs.length > 0
                text: page.t("audiobookScreens.downloadQueue")
                color: Theme.onSurface
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            Repeater {
                model: downloads.jobs
                Card {
                    padding: 14
                    radius: Theme.cardRadius
                    id: jobCard
                    required property var modelData
                    objectName: "audiobook-download-job-" + modelData.id
                    Item {
                        width: parent.width
                        height: 44
                        Column {
                            anchors { left: parent.left; right: jobAction.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                            Text { textFormat: Text.PlainText; width: parent.width; text: jobCard.modelData.title; elide: Text.ElideRight; color: Theme.onSurface; font.pixelSize: 14 }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "audiobook-download-job-line-" + jobCard.modelData.id
                                width: parent.width
                                text: jobCard.modelData.line
                                elide: Text.ElideRight
                                color: Theme.onSurfaceVariant
                                font.pixelSize: 12
                            }
                        }
                        AudiobookScreenIconButton {
                            id: jobAction
                            objectName: (jobCard.modelData.running ? "audiobook-download-cancel-" : "audiobook-download-remove-") + jobCard.modelData.id
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            icon: jobCard.modelData.running ? "close" : "delete"
                            tooltip: page.t(jobCard.modelData.running ? "audiobookScreens.downloadCancel" : "audiobookScreens.downloadRemove")
                            onClicked: jobCard.modelData.running ? downloads.cancelJob(jobCard.modelData.id) : downloads.removeJob(jobCard.modelData.id)
                        }
                    }
                }
            }
        }
    }

    Component {
        id: pickerComponent
        AudiobookChapterPickerSheet {
            page: downloads
            onQueued: downloads.queued()
            onMessage: (text) => messages.show(text)
        }
    }
}
