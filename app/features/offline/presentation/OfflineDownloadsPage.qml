import QtQuick
import QtQuick.Controls
import Moravine

// The downloads page (/downloads): the storage quota with its slider, the
// download folder, and one card per download with its progress and
// actions. Its texts are Chinese in both languages.
Rectangle {
    id: page
    objectName: "offline-downloads-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: false

    color: Theme.pageBackground

    OfflineDownloadsPageModel {
        id: downloads
        onMessageRequested: (text) => snack.show(text)
    }

    // ---- app bar ----
    Item {
        id: appBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        AdaptiveAppBarLeading {
            id: leading
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            fallbackLocation: "/tracks"
        }
        Text {
            textFormat: Text.PlainText
            objectName: "offline-downloads-title"
            anchors { left: leading.right; leftMargin: 12; verticalCenter: parent.verticalCenter }
            text: L10n.current.text("offline.title")
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }

    BusyIndicator {
        objectName: "offline-downloads-loading"
        anchors.centerIn: parent
        running: downloads.status === "loading"
        visible: running
    }

    Flickable {
        id: scroller
        objectName: "offline-downloads-list"
        visible: downloads.status !== "loading"
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 16
            y: 8
            width: Math.min(scroller.width - 32, 880)
            spacing: 12

            // ---- quota card ----
            Rectangle {
                objectName: "offline-quota-card"
                visible: downloads.status === "data"
                width: parent.width
                height: quotaColumn.implicitHeight + 32
                radius: 16
                color: Theme.cardColor
                border.color: Theme.cardBorderColor
                border.width: Theme.cardBorderWidth
                Column {
                    id: quotaColumn
                    x: 16; y: 16
                    width: parent.width - 32
                    spacing: 10
                    Row {
                        spacing: 10
                        width: parent.width
                        LibraryGlyph { objectName: "offline-storage-icon"; name: "storage"; size: 22; color: Theme.primary }
                        Text {
                            textFormat: Text.PlainText
                            text: L10n.current.text("offline.storage")
                            color: Theme.onSurface
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "offline-quota-usage"
                            text: downloads.usageText
                            color: Theme.onSurfaceVariant
                            font.pixelSize: 14
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    OfflineProgressBar {
                        objectName: "offline-quota-bar"
                        width: parent.width
                        value: downloads.usageFraction
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: L10n.current.text("offline.quota")
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 13
                    }
                    Row {
                        width: parent.width
                        spacing: 12
                        // The theme's slider, as in the settings: a round
                        // handle in the accent colour, large enough to grab.
                        ThemedSlider {
                            id: quotaSlider
                            objectName: "offline-quota-slider"
                            width: parent.width - quotaValue.width - 12
                            from: downloads.sliderMinimum
                            to: downloads.sliderMaximum
                            stepSize: downloads.sliderStep
                            snapMode: Slider.SnapAlways
                            enabled: downloads.signedIn
                            value: Math.max(from, Math.min(to, downloads.quotaBytes))
                            onMoved: downloads.setQuotaBytes(Math.round(value))
                        }
                        Text {
                            textFormat: Text.PlainText
                            id: quotaValue
                            anchors.verticalCenter: parent.verticalCenter
                            text: downloads.formatBytes(Math.round(quotaSlider.value))
                            color: Theme.onSurface
                            font.pixelSize: 13
                        }
                    }
                }
            }

            // ---- folder card ----
            Rectangle {
                objectName: "offline-directory-card"
                width: parent.width
                height: 72
                radius: 16
                color: folderMouse.containsMouse ? Theme.alpha(Theme.onSurface, 0.04) : Theme.cardColor
                border.color: Theme.cardBorderColor
                border.width: Theme.cardBorderWidth
                LibraryGlyph {
                    id: folderGlyph
                    name: "folder"; size: 22; color: Theme.primary
                    anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                }
                Column {
                    anchors { left: folderGlyph.right; leftMargin: 12; right: chevron.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    spacing: 2
                    Text { textFormat: Text.PlainText; text: L10n.current.text("offline.location"); color: Theme.onSurface; font.pixelSize: 15; font.weight: Font.DemiBold }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "offline-directory-path"
                        width: parent.width
                        text: downloads.directoryText
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 13
                        maximumLineCount: 2
                        wrapMode: Text.WrapAnywhere
                        elide: Text.ElideRight
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    id: chevron
                    anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                    text: "›"
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 24
                }
                MouseArea {
                    id: folderMouse
                    anchors.fill: parent
                    enabled: !downloads.transferring
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: downloads.selectDirectory()
                }
            }

            // Downloads of the former folder are not shown until moved here.
            Column {
                objectName: "offline-transfer-section"
                visible: downloads.canTransfer
                width: parent.width
                spacing: 8
                Divider { width: parent.width }
                Text {
                    objectName: "offline-transfer-hint"
                    width: parent.width
                    text: L10n.current.text("offline.transferHint")
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                }
                ThemedPushButton {
                    id: transferButton
                    objectName: "offline-transfer-downloads"
                    enabled: !downloads.transferring
                    text: downloads.transferLabel
                    contentItem: Row {
                        spacing: 6
                        BusyIndicator {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: downloads.transferring
                            running: visible
                            width: 16
                            height: 16
                        }
                        LibraryGlyph {
                            objectName: "offline-transfer-icon"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !downloads.transferring
                            name: "folderMove"
                            size: 16
                            color: Theme.primary
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: transferButton.text
                            color: Theme.primary
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                    }
                    onClicked: downloads.transferDownloads()
                }
            }

            // The chosen folder can be read but not written.
            Text {
                objectName: "offline-directory-problem"
                visible: downloads.directoryProblem !== ""
                width: parent.width
                text: downloads.directoryProblem
                textFormat: Text.PlainText
                color: Theme.error
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }


            Text {
                textFormat: Text.PlainText
                visible: downloads.status === "data"
                text: L10n.current.text("offline.list")
                color: Theme.onSurface
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }

            OfflineMessageCard {
                objectName: "offline-downloads-message-card"
                textObjectName: "offline-downloads-message"
                visible: downloads.status === "data" && (!downloads.signedIn || downloads.tasks.count === 0)
                width: parent.width
                icon: downloads.signedIn ? "download" : "lock"
                text: L10n.current.text(downloads.signedIn ? "offline.empty" : "offline.signedOut")
            }

            Repeater {
                model: downloads.tasks
                delegate: OfflineDownloadTaskCard {
                    required property var model
                    width: column.width
                    card: model.card
                    onPauseRequested: downloads.pause(card.trackId)
                    onResumeRequested: downloads.resume(card.trackId)
                    onDeleteRequested: downloads.deleteTask(card.trackId)
                    onPlayRequested: downloads.play(card.trackId)
                }
            }
        }
    }

    // The list could not be read: the message sits in the middle of the
    // page, below the folder card that stays usable.
    OfflineMessageCard {
        objectName: "offline-downloads-error-card"
        textObjectName: "offline-downloads-error"
        visible: downloads.status === "error"
        width: Math.min(page.width - 32, 560)
        anchors.horizontalCenter: parent.horizontalCenter
        readonly property real _below: scroller.y + column.y + column.height + 12 - scroller.contentY
        y: Math.max(_below, scroller.y + (scroller.height - height) / 2)
        icon: "error"
        text: downloads.errorText
        textColor: Theme.error
    }

    // ---- message bar ----
    Rectangle {
        id: snack
        objectName: "offline-downloads-snack"
        property string text
        function show(message) {
            text = message
            visible = true
            snackTimer.restart()
        }
        visible: false
        z: 20
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(parent.width - 32, snackText.implicitWidth + 40)
        height: 48
        radius: 8
        color: Theme.toastColor
        Text {
            textFormat: Text.PlainText
            id: snackText
            anchors.centerIn: parent
            text: snack.text
            color: Theme.onToastColor
            font.pixelSize: 14
        }
        Timer { id: snackTimer; interval: 4000; onTriggered: snack.visible = false }
    }
}
