import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// The local files section of the library page: the scan panel (folders,
// scan buttons, the short-audio filter, scan and upload progress), the last
// scan's summary, a heading with play-all, batch scraping and upload-all,
// and the local tracks (or an empty state). The page's search text and sort
// order the list; everything else comes from the local music controller
// through LocalMusicSectionModel.
Item {
    id: section
    objectName: "local-music-section"
    implicitHeight: 400

    // The library page this section is shown on (its search text, sort and
    // message bar).
    readonly property var page: {
        for (let p = parent; p; p = p.parent)
            if (p.objectName === "tracks-page") return p
        return null
    }
    readonly property var pageState: page ? page.controller : null

    LocalMusicSectionModel {
        id: sectionModel
        onMessageRequested: (text, tone, durationMs) => bar.show(text, tone, durationMs)
        onMessageQueued: (text, tone, durationMs) => bar.enqueue(text, tone, durationMs)
        onConfirmRequested: (kind, title, text, acceptLabel) => confirm.ask(kind, title, text, acceptLabel)
        onCustomDurationRequested: (initialText) => durationDialog.openWith(initialText)
        onRouteRequested: (path) => Router.push(path)
        onPlaylistPickerRequested: (request) => playlistPrompts.openPicker(request)
        onPlaylistNameRequested: (request) => playlistPrompts.askName(request)
    }
    PlaylistPrompts { id: playlistPrompts }

    function _syncQuery() {
        if (pageState) sectionModel.setQuery(pageState.searchText, pageState.sortField, pageState.sortDirection)
    }
    Component.onCompleted: _syncQuery()
    Connections {
        target: section.pageState
        ignoreUnknownSignals: true
        function onSearchTextChanged() { section._syncQuery() }
        function onSortChanged() { section._syncQuery() }
    }

    component SmallButton: Rectangle {
        id: small
        property string text
        property string glyph
        property bool outlined: false
        // A small turning ring before the text (a scan that runs).
        property bool busy: false
        signal clicked()
        implicitWidth: row.implicitWidth + 28
        implicitHeight: 36
        radius: height / 2
        color: outlined ? "transparent" : (area.pressed ? Qt.darker(Theme.primary, 1.15) : Theme.primary)
        border.width: outlined ? 1 : 0
        border.color: Theme.outline
        opacity: enabled ? 1 : 0.5
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            ArcGlyph {
                objectName: "small-button-spinner"
                visible: small.busy
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                radius: 6.5
                strokeWidth: 2
                color: small.outlined ? Theme.primary : Theme.onPrimary
                startAngle: -90
                sweepAngle: 270
                RotationAnimator on rotation {
                    running: small.busy && small.visible
                    from: 0
                    to: 360
                    duration: 900
                    loops: Animation.Infinite
                }
            }
            LibraryGlyph {
                visible: small.glyph !== "" && !small.busy
                name: small.glyph
                size: 18
                color: small.outlined ? Theme.primary : Theme.onPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                text: small.text
                color: small.outlined ? Theme.primary : Theme.onPrimary
                font.pixelSize: 13
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        MouseArea { id: area; anchors.fill: parent; enabled: small.enabled; onClicked: small.clicked() }
        Accessible.role: Accessible.Button
        Accessible.name: text
    }

    component IconAction: Rectangle {
        id: action
        property string glyph
        property string tip
        signal clicked()
        implicitWidth: 36
        implicitHeight: 36
        radius: 18
        color: hover.containsMouse ? Theme.surfaceContainerHigh : "transparent"
        opacity: enabled ? 1 : 0.5
        LibraryGlyph { anchors.centerIn: parent; name: action.glyph; size: 20; color: Theme.onSurface }
        MouseArea { id: hover; anchors.fill: parent; hoverEnabled: true; enabled: action.enabled; onClicked: action.clicked() }
        ToolTip.visible: hover.containsMouse && tip !== ""
        ToolTip.text: tip
        Accessible.role: Accessible.Button
        Accessible.name: tip
    }

    ListView {
        id: list
        objectName: "local-track-list"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        clip: true
        spacing: 8
        boundsBehavior: Flickable.DragOverBounds
        bottomMargin: PageInsets.bottom
        model: sectionModel.rows
        // The page's chips and search field hide and show as the list is dragged.
        property real _lastY: 0
        onContentYChanged: {
            const position = contentY - originY
            if (section.pageState) section.pageState.handleScroll(position, position - _lastY, dragging)
            _lastY = position
        }

        header: Column {
            width: list.width
            spacing: 12
            Item { width: 1; height: 0 }

            // ---- scan panel ----
            Rectangle {
                objectName: "local-scan-panel"
                width: parent.width
                radius: 20
                color: Theme.cardColor
                border.width: Theme.cardBorderWidth
                border.color: Theme.cardBorderColor
                implicitHeight: panel.implicitHeight + 28
                ColumnLayout {
                    id: panel
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 14
                    spacing: 10
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        LibraryGlyph { name: "music"; size: 26; color: Theme.primary }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text { textFormat: Text.PlainText; text: L10n.current.text("localMusic.scanTitle"); color: Theme.onSurface; font.pixelSize: 16; font.bold: true }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "local-scan-subtitle"
                                Layout.fillWidth: true
                                text: sectionModel.panelSubtitle
                                color: Theme.onSurfaceVariant
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                        }
                        IconAction {
                            objectName: "local-scan-modes"
                            visible: sectionModel.hasFolders
                            enabled: !sectionModel.isScanning
                            glyph: "more"
                            tip: L10n.current.text("localMusic.moreScanModes")
                            onClicked: scanModes.popup()
                            Menu {
                                id: scanModes
                                MenuItem { text: L10n.current.text("localMusic.scanFolders"); onTriggered: sectionModel.scanFolders() }
                                MenuItem { text: L10n.current.text("localMusic.scanWholeDevice"); onTriggered: sectionModel.scanWholeDevice() }
                            }
                        }
                        SmallButton {
                            objectName: "local-main-scan"
                            enabled: !sectionModel.isScanning
                            busy: sectionModel.isScanning
                            glyph: sectionModel.hasFolders ? "folder" : "globeSearch"
                            text: sectionModel.isScanning ? L10n.current.text("localMusic.scanning") : sectionModel.mainScanLabel
                            onClicked: sectionModel.runMainScan()
                        }
                    }
                    Divider { Layout.fillWidth: true }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        LibraryGlyph { name: "filter"; size: 18; color: Theme.onSurfaceVariant }
                        Text { textFormat: Text.PlainText; text: L10n.current.text("localMusic.shortAudioFilter"); color: Theme.onSurface; font.pixelSize: 13 }
                        ThemedComboBox {
                            id: filter
                            objectName: "local-duration-filter"
                            enabled: !sectionModel.isScanning
                            model: section.filterTexts
                            currentIndex: sectionModel.filterIndex
                            // Wide enough for the longest choice, never wider
                            // than the row leaves it (then it elides).
                            Layout.fillWidth: true
                            Layout.minimumWidth: 120
                            Layout.maximumWidth: implicitWidth
                            // The shown choice is always the stored minimum's (the
                            // custom entry only opens its dialog).
                            onActivated: (index) => {
                                sectionModel.chooseFilter(sectionModel.filterEntries[index].value)
                                currentIndex = Qt.binding(() => sectionModel.filterIndex)
                            }
                        }
                    }
                    // Folder list, collapsed at first.
                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            textFormat: Text.PlainText
                            objectName: "local-folder-header"
                            Layout.fillWidth: true
                            text: L10n.current.text("localMusic.customFolders", { count: sectionModel.folders.length })
                            color: Theme.onSurface
                            font.pixelSize: 13
                            MouseArea { anchors.fill: parent; onClicked: folderPanel.expanded = !folderPanel.expanded }
                        }
                        IconAction { objectName: "local-add-folder"; glyph: "playlistAdd"; tip: L10n.current.text("localMusic.addFolder"); onClicked: sectionModel.addFolder() }
                        IconAction {
                            glyph: "expand"
                            rotation: folderPanel.expanded ? 180 : 0
                            onClicked: folderPanel.expanded = !folderPanel.expanded
                        }
                    }
                    Flow {
                        id: folderPanel
                        property bool expanded: false
                        Layout.fillWidth: true
                        visible: expanded
                        spacing: 8
                        Text {
                            textFormat: Text.PlainText
                            visible: sectionModel.folders.length === 0
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: L10n.current.text("localMusic.foldersHint")
                            color: Theme.onSurfaceVariant
                            font.pixelSize: 12
                        }
                        Repeater {
                            model: sectionModel.folders
                            delegate: Rectangle {
                                objectName: "local-folder-chip-" + modelData.name
                                radius: 14
                                height: 30
                                width: chipRow.implicitWidth + 20
                                color: Theme.chipColor
                                Row {
                                    id: chipRow
                                    anchors.centerIn: parent
                                    spacing: 6
                                    LibraryGlyph { name: "folder"; size: 16; color: Theme.onSurfaceVariant; anchors.verticalCenter: parent.verticalCenter }
                                    Text { textFormat: Text.PlainText; text: modelData.name; color: Theme.onSurface; font.pixelSize: 12; anchors.verticalCenter: parent.verticalCenter }
                                    IconAction {
                                        width: 22; height: 22
                                        glyph: "close"
                                        tip: ""
                                        anchors.verticalCenter: parent.verticalCenter
                                        onClicked: sectionModel.removeFolder(modelData.path)
                                    }
                                }
                                HoverHandler { id: chipHover }
                                ToolTip.visible: chipHover.hovered
                                ToolTip.text: modelData.path
                            }
                        }
                    }
                    ColumnLayout {
                        objectName: "local-scan-progress"
                        Layout.fillWidth: true
                        visible: sectionModel.isScanning && sectionModel.scanProgress !== ""
                        ProgressBar { Layout.fillWidth: true; indeterminate: true }
                        Text { textFormat: Text.PlainText; text: sectionModel.scanProgress; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                    }
                    ColumnLayout {
                        objectName: "local-upload-progress"
                        Layout.fillWidth: true
                        visible: sectionModel.uploading
                        ProgressBar {
                            Layout.fillWidth: true
                            indeterminate: sectionModel.uploadProgress < 0
                            value: Math.max(0, sectionModel.uploadProgress)
                        }
                        Text { textFormat: Text.PlainText; text: sectionModel.uploadText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                    }
                }
            }

            // ---- summary ----
            Rectangle {
                objectName: "local-scan-summary"
                visible: sectionModel.scanSummary !== "" && !sectionModel.isScanning
                width: parent.width
                height: visible ? summaryRow.implicitHeight + 20 : 0
                radius: 14
                color: Theme.secondaryContainer
                RowLayout {
                    id: summaryRow
                    anchors.fill: parent
                    anchors.margins: 10
                    LibraryGlyph { name: "check"; size: 18; color: Theme.onSecondaryContainer }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: sectionModel.scanSummary
                        wrapMode: Text.Wrap
                        color: Theme.onSecondaryContainer
                        font.pixelSize: 13
                    }
                    IconAction { glyph: "close"; tip: ""; onClicked: sectionModel.clearSummary() }
                }
            }

            // ---- heading ----
            RowLayout {
                width: parent.width
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    // Both fill the width, so the actions and the sort control
                    // sit at the row's end.
                    Text { textFormat: Text.PlainText; Layout.fillWidth: true; elide: Text.ElideRight; text: L10n.current.text("localMusic.title"); color: Theme.onSurface; font.pixelSize: 20; font.bold: true }
                    Text { textFormat: Text.PlainText; Layout.fillWidth: true; elide: Text.ElideRight; objectName: "local-track-count"; text: sectionModel.trackCountText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                }
                Row {
                    spacing: 4
                    visible: sectionModel.count > 0 && !sectionModel.selectionMode
                    IconAction { objectName: "local-play-all"; glyph: "playCircle"; tip: L10n.current.text("localMusic.playAll"); onClicked: sectionModel.playAll() }
                    IconAction { objectName: "local-batch-scrape"; glyph: "wand"; tip: L10n.current.text("localMusic.batchScrape"); onClicked: sectionModel.requestBatchScrape() }
                    IconAction { objectName: "local-upload-all"; glyph: "cloudUp"; tip: L10n.current.text("localMusic.uploadAll"); onClicked: sectionModel.requestUploadAll() }
                }
                // Also over an empty list: the order chosen here holds for
                // the tracks a scan finds.
                LibrarySortControl {
                    objectName: "local-sort"
                    visible: !sectionModel.selectionMode && section.pageState !== null
                    controller: section.pageState
                }
            }

            // ---- empty state ----
            Column {
                objectName: "local-empty-state"
                visible: sectionModel.count === 0
                width: parent.width
                spacing: 12
                topPadding: 36
                bottomPadding: 36
                Column {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width - 48, 460)
                    spacing: 10
                    // A crossed note while nothing is found, search-off when
                    // the search matches nothing.
                    LibraryGlyph {
                        objectName: "local-empty-glyph"
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: sectionModel.searching ? "searchOff" : "musicOff"
                        size: 56
                        color: Theme.onSurfaceVariant
                    }
                    Text {
                        objectName: "empty-state-title"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: sectionModel.emptyTitle
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                    }
                    Text {
                        objectName: "empty-state-message"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: sectionModel.emptyMessage
                        textFormat: Text.PlainText
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 14
                    }
                }
                Flow {
                    id: emptyActions
                    objectName: "local-empty-actions"
                    // The buttons' width on one line: centred there when they
                    // fit, wrapped only when the page is narrower.
                    readonly property real lineWidth: emptyScan.implicitWidth + emptyAdd.implicitWidth + spacing
                                                      + (sectionModel.hasFolders ? emptyWholeDevice.implicitWidth + spacing : 0)
                    visible: !sectionModel.searching
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, lineWidth)
                    spacing: 10
                    SmallButton {
                        id: emptyScan
                        objectName: "local-empty-scan"
                        enabled: !sectionModel.isScanning
                        glyph: sectionModel.hasFolders ? "folder" : "globeSearch"
                        text: sectionModel.mainScanLabel
                        onClicked: sectionModel.runMainScan()
                    }
                    SmallButton {
                        id: emptyWholeDevice
                        visible: sectionModel.hasFolders
                        outlined: true
                        enabled: !sectionModel.isScanning
                        text: L10n.current.text("localMusic.scanWholeDevice")
                        onClicked: sectionModel.scanWholeDevice()
                    }
                    SmallButton {
                        id: emptyAdd
                        objectName: "local-empty-add-folder"
                        outlined: true
                        text: L10n.current.text("localMusic.addFolder")
                        onClicked: sectionModel.addFolder()
                    }
                }
            }
        }

        delegate: TrackListCard {
            id: row
            required property int index
            required trackId
            required title
            required artistLine
            required detailLine
            required placeholderLetter
            required placeholderPair
            required property bool selected
            width: ListView.view ? ListView.view.width : 0
            flat: sectionModel.flatCards
            artworkSource: sectionModel.artworkSource(trackId, 58, Screen.devicePixelRatio)
            Binding on color { when: row.selected; value: Theme.secondaryContainer }
            onTapped: sectionModel.selectionMode ? sectionModel.toggleSelection(trackId) : sectionModel.playRow(index)
            onLongPressed: sectionModel.enterSelection(trackId)
            // In selection mode: only the check box.
            Rectangle {
                objectName: "local_track_select_" + row.trackId
                visible: sectionModel.selectionMode
                width: 24
                height: 24
                radius: 4
                color: row.selected ? Theme.primary : "transparent"
                border.color: row.selected ? Theme.primary : Theme.onSurfaceVariant
                border.width: 2
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                LibraryGlyph { anchors.centerIn: parent; visible: row.selected; name: "check"; size: 18; color: Theme.onPrimary }
                MouseArea { anchors.fill: parent; onClicked: sectionModel.toggleSelection(row.trackId) }
            }
            LibraryGlyph {
                visible: !sectionModel.selectionMode && sectionModel.badgeRevision >= 0 && sectionModel.isScraped(row.trackId)
                name: "wand"; size: 18; color: "#2f6fde"
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                HoverHandler { id: scrapedHover }
                ToolTip.visible: scrapedHover.hovered
                ToolTip.text: L10n.current.text("localMusic.scrapedLocally")
            }
            LibraryGlyph {
                objectName: "local-uploaded-badge-" + row.trackId
                visible: !sectionModel.selectionMode && sectionModel.badgeRevision >= 0 && sectionModel.isUploaded(row.trackId)
                name: "cloudDone"; size: 18; color: "#2e9d4f"
                HoverHandler { id: uploadedHover }
                ToolTip.visible: uploadedHover.hovered
                ToolTip.text: L10n.current.text("localMusic.syncedToNas")
            }
            // The library's shared track menu (kept inside the window).
            TrackActionMenu {
                visible: !sectionModel.selectionMode
                controller: sectionModel
                trackId: row.trackId
            }
        }
        footer: Item { width: 1; height: sectionModel.selectionMode ? 104 : 24 }
    }

    BatchActionBar {
        objectName: "local-batch-bar"
        visible: sectionModel.selectionMode
        z: 6
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        anchors.bottomMargin: 16 + PageInsets.bottom
        controller: sectionModel
        canSelectAll: sectionModel.count > 0
        offerPushToXiaoAi: false
        offerDownload: false
        offerUpload: true
    }

    readonly property var filterTexts: sectionModel.filterEntries.map(e => e.text)

    // ---- message bar ----
    Rectangle {
        id: bar
        objectName: "local-message-bar"
        property string text
        property string tone: "info"
        // Messages waiting behind the one shown, each {text, tone, durationMs}.
        property var waiting: []
        // Replaces the message shown; those waiting still follow.
        function show(message, messageTone, durationMs) {
            text = message
            tone = messageTone
            visible = true
            barTimer.interval = durationMs
            barTimer.restart()
        }
        // Shows the message once those shown and waiting have had their time.
        function enqueue(message, messageTone, durationMs) {
            if (!visible) show(message, messageTone, durationMs)
            else waiting = waiting.concat([{ text: message, tone: messageTone, durationMs: durationMs }])
        }
        function next() {
            if (waiting.length === 0) {
                visible = false
                return
            }
            const message = waiting[0]
            waiting = waiting.slice(1)
            show(message.text, message.tone, message.durationMs)
        }
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16 + PageInsets.bottom
        width: Math.min(parent.width - 32, barText.implicitWidth + 40)
        height: barText.implicitHeight + 24
        radius: 12
        color: tone === "success" ? "#2e7d32" : tone === "error" ? "#c62828" : tone === "warning" ? "#ef6c00"
                                                                               : Theme.toastColor
        Text {
            textFormat: Text.PlainText
            id: barText
            objectName: "local-message-text"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, section.width - 72)
            wrapMode: Text.Wrap
            text: bar.text
            color: bar.tone === "info" ? Theme.onToastColor : "white"
        }
        Timer { id: barTimer; onTriggered: bar.next() }
    }

    // ---- confirmations ----
    Dialog {
        id: confirm
        objectName: "local-confirm-dialog"
        property string kind
        property string acceptLabel
        property string message
        function ask(k, t, text, accept) {
            kind = k
            title = t
            message = text
            acceptLabel = accept
            open()
        }
        anchors.centerIn: parent
        modal: true
        width: Math.min(section.width - 48, 420)
        contentItem: Text { textFormat: Text.PlainText; text: confirm.message; wrapMode: Text.Wrap; color: Theme.onSurface }
        footer: DialogButtonBox {
            ThemedPushButton { text: L10n.current.text("localMusic.cancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            ThemedPushButton { objectName: "local-confirm-accept"; text: confirm.acceptLabel; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: kind === "upload" ? sectionModel.startUploadAll() : sectionModel.startBatchScrape()
    }

    Dialog {
        id: durationDialog
        objectName: "local-duration-dialog"
        title: L10n.current.text("localMusic.customDurationTitle")
        function openWith(initialText) {
            durationField.text = initialText
            open()
            durationField.forceActiveFocus()
        }
        anchors.centerIn: parent
        modal: true
        width: Math.min(section.width - 48, 380)
        background: Rectangle { color: Theme.dialogColor; radius: Theme.dialogRadius }
        header: Text {
            text: durationDialog.title
            textFormat: Text.PlainText
            leftPadding: 20
            rightPadding: 20
            topPadding: 20
            bottomPadding: 4
            elide: Text.ElideRight
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        contentItem: Column {
            spacing: 10
            Text { textFormat: Text.PlainText; text: L10n.current.text("localMusic.customDurationLine"); color: Theme.onSurface }
            // An outlined field: its label sits in a gap of the top border
            // (readable while the field holds text), the unit at its end.
            Item {
                width: parent.width
                height: durationField.height + 8
                TextField {
                    id: durationField
                    objectName: "local-duration-field"
                    y: 8
                    width: parent.width
                    color: Theme.onSurface
                    font.pixelSize: 15
                    leftPadding: 12
                    rightPadding: durationUnit.implicitWidth + 24
                    topPadding: 12
                    bottomPadding: 10
                    placeholderText: L10n.current.text("localMusic.customDurationHint")
                    placeholderTextColor: Theme.onSurfaceVariant
                    inputMethodHints: Qt.ImhDigitsOnly
                    Accessible.name: L10n.current.text("localMusic.customDurationName")
                    background: Rectangle {
                        radius: 8
                        color: "transparent"
                        border.color: durationField.activeFocus ? Theme.primary : Theme.outline
                        border.width: durationField.activeFocus ? 2 : 1
                    }
                    Text {
                        id: durationUnit
                        objectName: "local-duration-unit"
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: L10n.current.text("localMusic.seconds")
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 15
                    }
                }
                Rectangle {
                    x: 8
                    width: durationLabel.implicitWidth + 8
                    height: durationLabel.implicitHeight
                    color: Theme.dialogColor
                    Text {
                        id: durationLabel
                        objectName: "local-duration-label"
                        x: 4
                        textFormat: Text.PlainText
                        text: L10n.current.text("localMusic.customDurationName")
                        color: durationField.activeFocus ? Theme.primary : Theme.onSurfaceVariant
                        font.pixelSize: 12
                    }
                }
            }
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            spacing: 8
            padding: 12
            ThemedPushButton {
                objectName: "local-duration-accept"
                text: L10n.current.text("localMusic.ok")
                onClicked: if (sectionModel.applyCustomMinimum(durationField.text)) durationDialog.close()
            }
            ThemedPushButton { objectName: "local-duration-cancel"; text: L10n.current.text("localMusic.cancel"); onClicked: durationDialog.close() }
        }
    }
}
