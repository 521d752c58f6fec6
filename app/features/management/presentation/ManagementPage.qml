import QtQuick
import QtQuick.Controls
import Moravine

// The administrator's screen for the server's music library (/management):
// the first-run setup guide, the library catalogue, the scanner's status,
// the automatic-update switch, the two scans and the last scan's result.
// The router shows it to administrators only.
Rectangle {
    id: page
    objectName: "management-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation

    readonly property alias controller: state
    readonly property color missingRed: "#D9534F"

    color: Theme.pageBackground

    function t(key, args) { return L10n.current.text(key, args || ({})) }

    ManagementPageController {
        id: state
        onMessageRequested: (text) => snack.show(text)
        onRefreshFinished: pullIndicator.running = false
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
            objectName: "management-title"
            anchors { left: leading.right; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: page.t("management.title")
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }

    ActivityIndicator {
        id: pullIndicator
        objectName: "management-pull-indicator"
        anchors { horizontalCenter: parent.horizontalCenter; top: appBar.bottom }
        running: false
        visible: running
        z: 5
    }

    Flickable {
        id: scroller
        objectName: "management-content"
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}
        // Pull to refresh.
        onDragEnded: {
            if (contentY < -72 && !pullIndicator.running) {
                pullIndicator.running = true
                state.refreshStatus()
            }
        }

        Column {
            id: column
            // Centred in a wide window, as the settings pages are.
            x: Math.max(16, (scroller.width - width) / 2)
            y: 8
            width: Math.min(scroller.width - 32, 920)
            spacing: 12

            Text {
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.WordWrap
                text: page.t("management.intro")
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
            }

            // ---- setup guide ----
            Card {
                objectName: "management-guide"
                visible: state.guideVisible
                Column {
                    width: parent.width
                    spacing: 10
                    Text { textFormat: Text.PlainText; text: page.t("management.guide.title"); color: Theme.onSurface; font.pixelSize: 17; font.weight: Font.DemiBold }
                    Text { textFormat: Text.PlainText; width: parent.width; wrapMode: Text.WordWrap; text: page.t("management.guide.line"); color: Theme.onSurfaceVariant; font.pixelSize: 14 }
                    Repeater {
                        model: state.guideSteps
                        Row {
                            required property var modelData
                            required property int index
                            objectName: "management-guide-step-" + (index + 1)
                            property bool done: modelData.done
                            width: parent.width
                            spacing: 10
                            Text {
                                textFormat: Text.PlainText
                                text: modelData.done ? "✓" : "○"
                                color: modelData.done ? Theme.primary : Theme.onSurfaceVariant
                                font.pixelSize: 18
                            }
                            Column {
                                width: parent.width - 30
                                Text { textFormat: Text.PlainText; text: modelData.title; color: Theme.onSurface; font.pixelSize: 15; font.weight: Font.DemiBold }
                                Text { textFormat: Text.PlainText; width: parent.width; wrapMode: Text.WordWrap; text: modelData.text; color: Theme.onSurfaceVariant; font.pixelSize: 13 }
                            }
                        }
                    }
                }
            }

            // ---- library catalogue ----
            LibraryCatalogCard {
                id: catalog
                width: parent.width
                onMessageRequested: (text) => snack.show(text)
            }

            // ---- status ----
            Card {
                objectName: "management-status-card"
                Column {
                    width: parent.width
                    spacing: 10
                    Item {
                        width: parent.width
                        height: 36
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: page.t("management.status.title")
                            color: Theme.onSurface
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                        }
                        ThemedButton {
                            objectName: "management-status-refresh"
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            look: "text"
                            text: "⟳"
                            enabled: !state.statusLoading
                            ToolTip.visible: hovered
                            ToolTip.text: page.t("management.status.refresh")
                            onClicked: state.refreshStatus()
                        }
                    }
                    ProgressBar {
                        objectName: "management-status-loading"
                        visible: state.statusLoading && !state.hasStatus
                        indeterminate: true
                        width: parent.width
                    }
                    ManagementErrorPanel {
                        objectName: "management-status-error"
                        visible: state.statusError !== ""
                        title: page.t("management.status.loadFailed")
                        message: state.statusError
                    }
                    Column {
                        objectName: "management-status-details"
                        visible: state.hasStatus && state.statusError === ""
                        width: parent.width
                        spacing: 6
                        ProgressBar { visible: state.serverScanning; indeterminate: true; width: parent.width }
                        ManagementValueRow { objectName: "management-status-libraries"; label: page.t("management.status.libraryCount"); value: String(state.statusLibraryCount) }
                        ManagementValueRow { objectName: "management-status-tracks"; label: page.t("management.status.trackCount"); value: String(state.statusTrackCount) }
                        ManagementValueRow {
                            objectName: "management-status-directory"
                            visible: state.statusLibraries.length === 0 && state.statusDirectory !== ""
                            label: page.t("management.status.directory")
                            value: state.statusDirectory
                            selectable: true
                        }
                        // Rows change in place: an opened entry stays open
                        // while the status reloads (as it does during a scan).
                        Repeater {
                            model: state.statusLibraryModel
                            ManagementExpandable {
                                required property var row
                                objectName: "management-status-library-" + (row.id !== "" ? row.id : row.name)
                                width: parent.width
                                title: row.name
                                subtitle: row.subtitle
                                ManagementDirectoryLines { width: parent.width; directories: row.directories }
                            }
                        }
                        ManagementValueRow {
                            objectName: "management-status-scanner"
                            label: page.t("management.status.scanner")
                            value: state.serverScanning ? page.t("management.status.scanning") : page.t("management.status.idle")
                        }
                        ManagementValueRow { objectName: "management-status-last-scan"; label: page.t("management.status.lastScan"); value: state.lastScanText }
                        ManagementErrorPanel {
                            objectName: "management-status-last-error"
                            visible: state.statusLastError !== ""
                            title: page.t("management.status.lastError")
                            message: state.statusLastError
                        }
                    }
                }
            }

            // ---- automatic updates ----
            Card {
                objectName: "management-watch-card"
                Column {
                    width: parent.width
                    spacing: 10
                    Text { textFormat: Text.PlainText; text: page.t("management.watch.title"); color: Theme.onSurface; font.pixelSize: 17; font.weight: Font.DemiBold }
                    Text { textFormat: Text.PlainText; width: parent.width; wrapMode: Text.WordWrap; text: page.t("management.watch.line"); color: Theme.onSurfaceVariant; font.pixelSize: 14 }
                    ProgressBar { visible: state.watchLoading && !state.hasWatch; indeterminate: true; width: parent.width }
                    ManagementErrorPanel {
                        objectName: "management-watch-error"
                        visible: state.watchError !== ""
                        title: page.t("management.watch.loadFailed")
                        message: state.watchError
                    }
                    Item {
                        visible: state.hasWatch && state.watchError === ""
                        width: parent.width
                        height: 52
                        Column {
                            anchors { left: parent.left; right: watchSwitch.left; verticalCenter: parent.verticalCenter }
                            Text { textFormat: Text.PlainText; text: page.t("management.watch.switch"); color: Theme.onSurface; font.pixelSize: 15 }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "management-watch-state"
                                text: state.watchActive ? page.t("management.watch.active") : page.t("management.watch.inactive")
                                color: Theme.onSurfaceVariant
                                font.pixelSize: 13
                            }
                        }
                        ThemedSwitch {
                            id: watchSwitch
                            objectName: "management-watch-switch"
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            checked: state.watchEnabled
                            enabled: !state.watchUpdating
                            onToggled: {
                                const wanted = checked
                                // The switch shows the watcher's state, not the click.
                                checked = Qt.binding(() => state.watchEnabled)
                                state.setWatchEnabled(wanted)
                            }
                        }
                    }
                    ManagementErrorPanel {
                        objectName: "management-watch-last-error"
                        visible: state.hasWatch && state.watchLastError !== ""
                        title: page.t("management.watch.lastError")
                        message: state.watchLastError
                    }
                    ManagementErrorPanel {
                        objectName: "management-watch-update-error"
                        visible: state.watchUpdateError !== ""
                        title: page.t("management.watch.updateFailed")
                        message: state.watchUpdateError
                    }
                }
            }

            // ---- scans ----
            Card {
                objectName: "management-scan-card"
                Column {
                    width: parent.width
                    spacing: 10
                    Text { textFormat: Text.PlainText; text: page.t("management.scan.title"); color: Theme.onSurface; font.pixelSize: 17; font.weight: Font.DemiBold }
                    Text { textFormat: Text.PlainText; width: parent.width; wrapMode: Text.WordWrap; text: page.t("management.scan.line"); color: Theme.onSurfaceVariant; font.pixelSize: 14 }
                    ProgressBar { objectName: "management-scan-progress"; visible: state.scanning; indeterminate: true; width: parent.width }
                    Flow {
                        width: parent.width
                        spacing: 8
                        FilledButton {
                            id: fullScanButton
                            objectName: "scan_full"
                            text: (state.scanning ? "" : "⟳ ") + (state.scanning ? page.t("management.scan.running") : page.t("management.scan.full"))
                            enabled: !state.scanning
                            onClicked: state.scan("full")
                            ActivityIndicator {
                                objectName: "scan_full-spinner"
                                visible: state.scanMode === "full"
                                running: visible
                                width: 20; height: 20
                                anchors { left: parent.left; leftMargin: 4; verticalCenter: parent.verticalCenter }
                            }
                        }
                        ThemedButton {
                            objectName: "scan_incremental"
                            look: "outlined"
                            // The pair stands as one row of equal buttons.
                            height: fullScanButton.height
                            text: (state.scanning ? "" : "↻ ") + (state.scanning ? page.t("management.scan.running") : page.t("management.scan.incremental"))
                            enabled: !state.scanning
                            onClicked: state.scan("incremental")
                            ActivityIndicator {
                                objectName: "scan_incremental-spinner"
                                visible: state.scanMode === "incremental"
                                running: visible
                                width: 20; height: 20
                                anchors { left: parent.left; leftMargin: 4; verticalCenter: parent.verticalCenter }
                            }
                        }
                    }
                    ManagementErrorPanel {
                        objectName: "management-scan-error"
                        visible: state.scanError !== ""
                        title: page.t("management.scan.failedTitle")
                        message: state.scanError
                    }
                }
            }

            // ---- last result ----
            Card {
                objectName: "management-scan-result"
                visible: state.hasResult
                Column {
                    width: parent.width
                    spacing: 6
                    Row {
                        spacing: 8
                        Text { textFormat: Text.PlainText; text: "✓"; color: Theme.primary; font.pixelSize: 18 }
                        Text { textFormat: Text.PlainText; text: page.t("management.result.title"); color: Theme.onSurface; font.pixelSize: 17; font.weight: Font.DemiBold }
                    }
                    ManagementValueRow { objectName: "management-result-total"; label: page.t("management.result.total"); value: String(state.resultTotal) }
                    ManagementValueRow { objectName: "management-result-returned"; label: page.t("management.result.returned"); value: String(state.resultReturned) }
                    ManagementValueRow { objectName: "management-result-time"; label: page.t("management.result.completedAt"); value: state.resultTime }
                }
            }
        }
    }

    // ---- message bar ----
    Rectangle {
        id: snack
        objectName: "management-snack"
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
            id: snackText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, page.width - 72)
            elide: Text.ElideRight
            text: snack.text
            textFormat: Text.PlainText
            color: Theme.onToastColor
            font.pixelSize: 14
        }
        Timer { id: snackTimer; interval: 4000; onTriggered: snack.visible = false }
    }
}
