import QtQuick
import QtQuick.Controls
import Moravine

// The music library page (/tracks): section chips (or a narrow rail on short
// landscape windows), the search field, the view-style menu and the content
// of the selected section. Its state lives in TracksPageController.
Rectangle {
    id: page
    objectName: "tracks-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: false

    readonly property alias controller: pageState
    // Measured on the window, not on the space the shell leaves the page.
    readonly property real _windowWidth: Window.window ? Window.window.width : width
    readonly property real _windowHeight: Window.window ? Window.window.height : height
    readonly property bool compactLandscape: _windowHeight < 520 && _windowWidth > _windowHeight
    readonly property bool chromeVisible: !pageState.autoHideChrome || !pageState.chromeHidden
    readonly property bool railLayout: compactLandscape && chromeVisible
    readonly property string section: pageState.selectedSection
    property bool _started: false

    color: Theme.pageBackground

    function _routeQ() { return routeQuery && routeQuery.q !== undefined ? String(routeQuery.q) : "" }

    TracksPageController {
        id: pageState
        musicMode: Navigation.playerMode !== "audiobook"
        lyricMatchCount: lyricMatches.count
        onRouteRequested: (path, extra) => Router.push(path, extra)
        onMessageRequested: (text) => snack.show(text)
        onEditMetadataRequested: (trackId) => editor.openFor(trackId)
        onDeleteDownloadConfirmationRequested: (trackId, title) => deleteDownloadDialog.openFor(trackId, title)
        onPlaylistPickerRequested: (request) => playlistPrompts.openPicker(request)
        onPlaylistNameRequested: (request) => playlistPrompts.askName(request)
        onSearchTextChanged: if (searchField.text !== pageState.searchText) searchField.text = pageState.searchText
        onSearchSettled: lyricMatches.refresh()
    }

    LyricSearchController {
        id: lyricMatches
        searchText: pageState.searchText
        onRouteRequested: (path, extra) => Router.push(path, extra)
        onMessageRequested: (text) => snack.show(text)
        onEditMetadataRequested: (trackId) => editor.openFor(trackId)
        onPlaylistPickerRequested: (request) => playlistPrompts.openPicker(request)
        onPlaylistNameRequested: (request) => playlistPrompts.askName(request)
    }

    Component.onCompleted: {
        pageState.start(_routeQ())
        searchField.text = pageState.searchText
        _started = true
        const win = page.Window.window
        if (win) _tellFirstFrame(win)
        else Qt.callLater(pageState.firstFrameShown)
    }
    // The page's state told of the window's next frame, once. (A function of
    // its own, not a closure made in a block's scope: Qt 6.4's compiled
    // script could crash the collector there.)
    function _tellFirstFrame(win) {
        const once = function() {
            win.frameSwapped.disconnect(once)
            if (page) pageState.firstFrameShown()
        }
        win.frameSwapped.connect(once)
    }
    onRouteQueryChanged: if (_started) pageState.setRouteQuery(_routeQ())

    // ---- rail (short landscape windows) ----
    ListView {
        id: rail
        objectName: "library-section-rail"
        visible: page.railLayout
        width: visible ? 108 : 0
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        // The rail's insets lie inside its 108.
        leftMargin: 8
        rightMargin: 8
        topMargin: 8
        bottomMargin: 12 + PageInsets.bottom
        clip: true
        spacing: 4
        model: pageState.sections
        delegate: Rectangle {
            objectName: "library-section-rail-" + modelData.name
            readonly property bool current: modelData.name === pageState.selectedSection
            width: ListView.view.width - 16
            height: 40
            radius: 14
            color: current ? Theme.secondaryContainer : "transparent"
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                LibraryGlyph { name: modelData.glyph; size: 18; color: Theme.onSurface; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    width: parent.parent.width - 8 - 18 - 6 - 8
                    text: modelData.label
                    elide: Text.ElideRight
                    font.weight: current ? Font.Bold : Font.Normal
                    color: Theme.onSurface
                    font.pixelSize: 13
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            MouseArea { anchors.fill: parent; onClicked: pageState.selectSection(modelData.name) }
        }
    }
    Rectangle {
        id: railDivider
        objectName: "library-section-rail-divider"
        visible: page.railLayout
        x: rail.x + rail.width
        width: visible ? 1 : 0
        height: parent.height
        color: Theme.outlineVariant
    }

    // ---- column chrome ----
    Column {
        id: chrome
        anchors.left: page.railLayout ? railDivider.right : parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        visible: !page.railLayout && page.chromeVisible
        height: visible ? implicitHeight : 0

        Item { width: 1; height: 12 }
        // The chips stay in one row while they fit; when they do not but
        // two rows hold them, they fold onto a second row, so that no chip
        // is cut at the window's edge. In a window narrower still the one
        // row scrolls sideways, by a drag (which the page swipe leaves to
        // the row) or by the mouse wheel.
        Flickable {
            id: chips
            objectName: "library-section-tabs"
            width: parent.width
            // The chips' widths in one row, and whether they fold.
            readonly property real _available: width - leftMargin - rightMargin
            property real _oneRowWidth: 0
            property real _widestChip: 0
            readonly property bool folded: _oneRowWidth > _available && _oneRowWidth + _widestChip <= 2 * _available
            height: folded ? chipLine.height : 36
            clip: true
            interactive: false
            // 16 at the sides at either end; the chips scroll out to the
            // window's edges.
            leftMargin: 16
            rightMargin: 16
            contentX: -leftMargin
            contentWidth: folded ? chipLine.width : _oneRowWidth
            contentHeight: height
            readonly property real minX: -leftMargin
            readonly property real maxX: Math.max(minX, contentWidth + rightMargin - width)
            function scrollTo(x) { contentX = Math.max(minX, Math.min(maxX, x)) }
            onMaxXChanged: if (contentX > maxX) contentX = maxX

            Flow {
                id: chipLine
                spacing: 8
                width: chips.folded ? chips._available : chips._oneRowWidth + 1
                function measure() {
                    let total = 0, widest = 0
                    for (let i = 0; i < chipRepeater.count; ++i) {
                        const chip = chipRepeater.itemAt(i)
                        if (!chip) continue
                        total += chip.width + (i > 0 ? spacing : 0)
                        widest = Math.max(widest, chip.width)
                    }
                    chips._oneRowWidth = total
                    chips._widestChip = widest
                }
                Repeater {
                    id: chipRepeater
                    model: pageState.sections
                    onItemAdded: chipLine.measure()
                    onItemRemoved: chipLine.measure()
                    delegate: Rectangle {
                        objectName: "library-section-chip-" + modelData.name
                        readonly property bool current: modelData.name === pageState.selectedSection
                        height: 36
                        width: chipRow.implicitWidth + 24
                        onWidthChanged: chipLine.measure()
                        radius: 8
                        color: current ? Theme.secondaryContainer : "transparent"
                        border.color: activeFocus ? Theme.primary : current ? Theme.secondaryContainer : Theme.outline
                        border.width: activeFocus ? 2 : 1
                        // From the keyboard: Tab walks along the chips, Return
                        // opens the section (the arrows and Space belong to
                        // the playback shortcuts).
                        activeFocusOnTab: true
                        Accessible.role: Accessible.PageTab
                        Accessible.name: modelData.label
                        Keys.onReturnPressed: pageState.selectSection(modelData.name)
                        Keys.onEnterPressed: pageState.selectSection(modelData.name)
                        // A chip that takes the focus scrolls into the row's view.
                        onActiveFocusChanged: {
                            if (!activeFocus) return
                            if (x < chips.contentX) chips.scrollTo(x)
                            else if (x + width > chips.contentX + chips.width) chips.scrollTo(x + width - chips.width)
                        }
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 6
                            LibraryGlyph { name: modelData.glyph; size: 18; color: Theme.onSurface; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                textFormat: Text.PlainText
                                text: modelData.label
                                color: current ? Theme.onSecondaryContainer : Theme.onSurface
                                font.pixelSize: 14
                                font.weight: Font.Medium
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: pageState.selectSection(modelData.name) }
                    }
                }
            }

            // A sideways drag on the row scrolls it. Once it moves the row it
            // keeps the pointer: neither the chip under it (no click) nor
            // the page swipe can take it over.
            DragHandler {
                id: chipDrag
                target: null
                yAxis.enabled: false
                enabled: chips.maxX > chips.minX
                grabPermissions: PointerHandler.CanTakeOverFromAnything
                property real startX: 0
                onActiveChanged: if (active) startX = chips.contentX
                onTranslationChanged: if (active) chips.scrollTo(startX - translation.x)
            }
            WheelHandler {
                target: null
                enabled: chips.maxX > chips.minX
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                onWheel: (event) => {
                    const d = Math.abs(event.angleDelta.x) > Math.abs(event.angleDelta.y)
                            ? event.angleDelta.x : event.angleDelta.y
                    chips.scrollTo(chips.contentX - d / 120 * 48)
                }
            }
        }

        // Search (all, favourites, downloads, local).
        Item {
            width: parent.width
            visible: ["all", "favorites", "downloaded", "local"].indexOf(page.section) >= 0
            height: visible ? 12 + 44 : 0
            Rectangle {
                x: 16
                y: 12
                width: parent.width - 32
                height: 44
                radius: 22
                color: Theme.surfaceContainer
                LibraryGlyph {
                    id: searchGlyph
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 20
                    color: Theme.onSurfaceVariant
                }
                TextField {
                    id: searchField
                    objectName: "library-search-field"
                    anchors.left: searchGlyph.right
                    anchors.leftMargin: 6
                    anchors.right: clearButton.left
                    anchors.verticalCenter: parent.verticalCenter
                    placeholderText: L10n.current.text("library.searchHint")
                    background: null
                    color: Theme.onSurface
                    placeholderTextColor: Theme.onSurfaceVariant
                    font.pixelSize: 14
                    inputMethodHints: Qt.ImhNoPredictiveText
                    EnterKey.type: Qt.EnterKeySearch
                    onTextChanged: pageState.setSearchText(text)
                    // The caret moving counts as a change of the field too:
                    // the lyric matches fold up and a pending search waits.
                    onCursorPositionChanged: if (text === pageState.searchText) {
                        lyricMatches.expanded = false
                        pageState.searchCaretMoved()
                    }
                }
                Item {
                    id: clearButton
                    objectName: "library-search-clear"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: pageState.searchText !== "" ? 32 : 0
                    height: 32
                    visible: pageState.searchText !== ""
                    LibraryGlyph { anchors.centerIn: parent; name: "close"; size: 18; color: Theme.onSurfaceVariant }
                    MouseArea { id: clearMouse; anchors.fill: parent; hoverEnabled: true; onClicked: searchField.text = "" }
                    ToolTip.visible: clearMouse.containsMouse
                    ToolTip.text: L10n.current.text("libraryPage.clearSearch")
                }
            }
        }

        // View style (albums, artists, playlists).
        Item {
            width: parent.width
            visible: ["albums", "artists", "playlists"].indexOf(page.section) >= 0
            height: visible ? 8 + 40 : 0
            Rectangle {
                id: styleButton
                objectName: "library-view-style"
                anchors.right: parent.right
                anchors.rightMargin: 16
                y: 8
                width: 40
                height: 40
                radius: 20
                color: styleMouse.containsMouse ? Theme.surfaceContainerHigh : "transparent"
                LibraryGlyph { anchors.centerIn: parent; name: pageState.viewStyle; size: 22; color: Theme.onSurface }
                MouseArea { id: styleMouse; anchors.fill: parent; hoverEnabled: true; onClicked: styleMenu.open() }
                ToolTip.visible: styleMouse.containsMouse && !styleMenu.visible
                ToolTip.text: L10n.current.text("libraryPage.viewStyle")
                Popup {
                    id: styleMenu
                    y: styleButton.height
                    x: styleButton.width - width
                    width: 160
                    padding: 6
                    background: Rectangle { color: Theme.menuColor; radius: 8; border.color: Theme.outlineVariant }
                    contentItem: Column {
                        Repeater {
                            model: [{ v: "detailed", k: "libraryPage.viewDetailed" }, { v: "list", k: "libraryPage.viewList" },
                                    { v: "grid", k: "libraryPage.viewGrid" }]
                            delegate: Rectangle {
                                width: 148; height: 44; radius: 8
                                color: sm.containsMouse ? Theme.surfaceContainerHigh : "transparent"
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.left: parent.left; anchors.leftMargin: 12; anchors.verticalCenter: parent.verticalCenter
                                    text: L10n.current.text(modelData.k)
                                    color: modelData.v === pageState.viewStyle ? Theme.primary : Theme.onSurface
                                    font.pixelSize: 14
                                }
                                MouseArea { id: sm; anchors.fill: parent; hoverEnabled: true; onClicked: { styleMenu.close(); pageState.setViewStyle(modelData.v) } }
                            }
                        }
                    }
                }
            }
        }
    }

    // ---- section content (a fresh subtree per section) ----
    Loader {
        id: content
        objectName: "library-section-content"
        anchors.left: page.railLayout ? railDivider.right : parent.left
        anchors.right: parent.right
        anchors.top: chrome.visible ? chrome.bottom : parent.top
        anchors.bottom: parent.bottom
        // Two sections can share one view (favourites and downloads,
        // albums and artists): a change of section still builds it afresh,
        // so nothing of the last section (its scroll position) carries over.
        readonly property string _section: page.section
        on_SectionChanged: {
            active = false
            active = true
        }
        sourceComponent: {
            switch (page.section) {
            case "all": return allSection
            // The favourites load from the server: a spinner until they are
            // there, the failure with Retry when they could not be read, in
            // place of the list. In the list or grid style the all-tracks
            // renderers draw them.
            case "favorites":
                if (pageState.sectionStatus !== "data") return favoritesStatus
                return pageState.viewStyle === "detailed" ? listSection : favoritesRendered
            case "downloaded": return listSection
            default: return handOverSection
            }
        }
    }

    // The downloads' batch bar while rows are selected (no download action:
    // they are downloaded already).
    BatchActionBar {
        objectName: "downloads-batch-bar"
        visible: page.section === "downloaded" && pageState.selectionMode
        z: 6
        anchors.left: content.left
        anchors.right: content.right
        anchors.bottom: content.bottom
        anchors.margins: 16
        anchors.bottomMargin: 16 + PageInsets.bottom
        controller: pageState
        offerDownload: false
        offerDeleteDownloads: true
        canSelectAll: pageState.sectionTracks.count > 0
        onDeleteDownloadsRequested: {
            const shownSelected = pageState.shownSelectedCount()
            if (shownSelected > 0) batchDeleteDialog.openFor(shownSelected)
        }
    }

    component ScrollReporter: QtObject {
        id: reporter
        property var controller
        property Flickable view
        property real lastY: 0
        function report() {
            const position = view.contentY - view.originY
            const delta = position - lastY
            lastY = position
            reporter.controller.handleScroll(position, delta, view.dragging)
        }
    }

    component TrackRow: TrackListCard {
        property var controller
        id: row
        required property int index
        required property bool selected
        required trackId
        required title
        required artistLine
        required detailLine
        required placeholderLetter
        required placeholderPair
        // The list keeps 16 clear at each side.
        width: ListView.view ? ListView.view.width - 32 : 0
        flat: controller ? controller.flatCards : true
        artworkSource: controller ? controller.artworkSource(trackId, 58, Screen.devicePixelRatio) : ""
        // The downloads offer selection: a long press starts it, a tap then
        // toggles the row, a check box stands for the menu.
        readonly property bool selecting: controller !== null && controller.selectionMode && page.section === "downloaded"
        Binding on color { when: row.selecting && row.selected; value: Theme.secondaryContainer }
        onTapped: selecting ? row.controller.toggleSelection(trackId) : row.controller.playRow(index)
        onLongPressed: if (page.section === "downloaded") row.controller.enterSelection(trackId)
        TrackActionMenu { visible: !row.selecting; controller: row.controller; trackId: row.trackId }
        Rectangle {
            objectName: "track_select_" + row.trackId
            visible: row.selecting
            width: 24
            height: 24
            radius: 4
            color: row.selected ? Theme.primary : "transparent"
            border.color: row.selected ? Theme.primary : Theme.onSurfaceVariant
            border.width: 2
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            LibraryGlyph { anchors.centerIn: parent; visible: row.selected; name: "check"; size: 18; color: Theme.onPrimary }
            MouseArea { anchors.fill: parent; onClicked: row.controller.toggleSelection(row.trackId) }
        }
    }

    Component {
        id: allSection
        Item {
            BusyIndicator {
                objectName: "all-tracks-loading"
                anchors.centerIn: parent
                running: pageState.allStatus === "loading"
                visible: running
            }
            RemoteError {
                objectName: "all-tracks-error"
                controller: pageState
                anchors.fill: parent
                visible: pageState.allStatus === "error"
            }
            AllTracksList {
                objectName: "all-tracks-list"
                anchors.fill: parent
                visible: pageState.allStatus === "data"
                controller: pageState
                lyricSearch: lyricMatches
            }
        }
    }

    Component {
        id: favoritesStatus
        Item {
            Item {
                objectName: "section-loading"
                anchors.fill: parent
                visible: pageState.sectionStatus === "loading"
                BusyIndicator { anchors.centerIn: parent; running: parent.visible }
            }
            RemoteError {
                objectName: "section-error"
                controller: pageState
                anchors.fill: parent
                visible: pageState.sectionStatus === "error"
            }
        }
    }

    Component {
        id: favoritesRendered
        AllTracksList {
            objectName: "favorites-tracks-list"
            controller: pageState
            rows: pageState.sectionTracks
            wholeList: true
        }
    }

    Component {
        id: listSection
        ListView {
            id: sectionList
            objectName: "section-track-list"
            leftMargin: 16
            rightMargin: 16
            flickableDirection: Flickable.VerticalFlick
            clip: true
            // While downloads are being selected every card keeps the
            // floating batch bar's height below it.
            spacing: pageState.selectionMode ? PageInsets.bottom + 80 : 10
            boundsBehavior: Flickable.DragOverBounds
            bottomMargin: PageInsets.bottom
            model: pageState.sectionTracks
            header: Column {
                width: sectionList.width - 32
                Item { width: 1; height: 12 }
                // Music videos matching the search, above the matching tracks.
                // The list scrolls to keep the card the keyboard is on in sight.
                NamedViewSlot {
                    id: sectionVideoMatches
                    width: parent.width
                    active: pageState.searchText.trim() !== ""
                    viewName: "MusicVideoSearchSection"
                    Binding { when: sectionVideoMatches.view !== null; target: sectionVideoMatches.view; property: "searchText"; value: pageState.searchText.trim() }
                    Binding { when: sectionVideoMatches.view !== null; target: sectionVideoMatches.view; property: "enclosingView"; value: sectionList }
                }
                TracksSectionHeading { width: parent.width; controller: pageState; section: page.section }
                Item { width: 1; height: 16 }
                Item {
                    objectName: "section-empty-state"
                    visible: pageState.sectionTracks.count === 0
                    width: parent.width
                    height: visible ? emptyColumn.implicitHeight + 96 : 0
                    Column {
                        id: emptyColumn
                        anchors.centerIn: parent
                        width: Math.min(parent.width - 48, 460)
                        spacing: 10
                        LibraryGlyph { anchors.horizontalCenter: parent.horizontalCenter; name: pageState.emptyGlyph; size: 48; color: Theme.onSurfaceVariant }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "section-empty-title"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: pageState.emptyTitle
                            color: Theme.onSurface
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "section-empty-message"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            text: pageState.emptyMessage
                            color: Theme.onSurfaceVariant
                            font.pixelSize: 14
                        }
                    }
                }
            }
            delegate: TrackRow { controller: pageState }
            footer: Item { width: 1; height: pageState.selectionMode ? PageInsets.bottom + 104 : 24 }
            // The favourites scroll to the playing track, estimated at 76 px a row.
            Component.onCompleted: pageState.setScrollTargetAttached(true)
            Component.onDestruction: pageState.setScrollTargetAttached(false)
            Connections {
                target: pageState
                function onScrollToIndexRequested(index, gridEstimate) {
                    const maxY = Math.max(0, sectionList.contentHeight - sectionList.height)
                    sectionScrollAnimation.to = sectionList.originY + Math.max(0, Math.min(index * 76 + 120, maxY))
                    sectionScrollAnimation.restart()
                }
            }
            NumberAnimation { id: sectionScrollAnimation; target: sectionList; property: "contentY"; duration: 320; easing.type: Easing.OutCubic }
            // Pull to refresh: the list stays on screen while it reloads.
            onDragEnded: if (contentY - originY < -sectionPull.threshold) pageState.refreshSection()
            PullRefreshIndicator {
                id: sectionPull
                objectName: "section-pull-refresh"
                parent: sectionList
                anchors.horizontalCenter: parent.horizontalCenter
                z: 5
                view: sectionList
                refreshing: pageState.sectionRefreshing
            }
            ScrollReporter { id: sectionScroll; view: sectionList; controller: pageState }
            onContentYChanged: sectionScroll.report()
        }
    }

    Component {
        id: handOverSection
        Item {
            id: handOverArea
            // Albums and artists wait for the library's tracks, the playlists
            // for their first tracks: a spinner, or the failure with Retry,
            // until the section's view can be shown.
            LibrarySectionSource { id: handOverSource; section: page.section }
            Item {
                objectName: "section-loading"
                anchors.fill: parent
                visible: handOverSource.status === "loading"
                BusyIndicator { anchors.centerIn: parent; running: parent.visible }
            }
            RemoteError {
                objectName: "section-error"
                controller: handOverSource
                anchors.fill: parent
                visible: handOverSource.status === "error"
            }
            NamedViewSlot {
                id: handOver
                // The section's view fills the content area; the slot's own
                // height (its view's implicit height) would fall to nothing when
                // the section changes and another view is loaded into it.
                width: parent.width
                height: parent.height
                active: handOverSource.status === "data"
                viewName: ({ local: "LocalMusicSection", albums: "AlbumLibraryView", artists: "ArtistLibraryView",
                             playlists: "PlaylistLibraryView", musicVideos: "MusicVideoLibraryView" })[page.section] || ""
                // The album, artist and playlist views follow the page's view style.
                readonly property bool _groups: page.section === "albums" || page.section === "artists" || page.section === "playlists"
                Binding { when: handOver.view !== null && handOver._groups; target: handOver.view; property: "compact"; value: pageState.viewStyle === "list" }
                Binding { when: handOver.view !== null && handOver._groups; target: handOver.view; property: "showGrid"; value: pageState.viewStyle === "grid" }
                Binding { when: handOver.view !== null && handOver._groups; target: handOver.view; property: "gridCellSize"; value: pageState.gridCellSize }
                Binding { when: handOver.view !== null && page.section === "playlists"; target: handOver.view; property: "showHeader"; value: true }
                Binding { when: handOver.view !== null && page.section === "musicVideos"; target: handOver.view; property: "searchText"; value: pageState.searchText }
                Connections {
                    target: handOver.view
                    ignoreUnknownSignals: true
                    function onMessage(text) { snack.show(text) }
                    // Scrolling the section's view hides and shows the chips
                    // and the search field as the page's own lists do.
                    function onScrolled(position, delta, dragging) { pageState.handleScroll(position, delta, dragging) }
                }
            }
        }
    }

    component RemoteError: Item {
        id: remoteError
        property var controller
        Column {
            anchors.centerIn: parent
            padding: 24
            spacing: 12
            LibraryGlyph { anchors.horizontalCenter: parent.horizontalCenter; name: "cloudOff"; size: 48; color: Theme.onSurfaceVariant }
            Text {
                objectName: "library-request-failed"
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: L10n.current.text("libraryPage.requestFailed")
                color: Theme.onSurface
                font.pixelSize: 16
            }
            // A restored session whose server does not answer: a way out.
            Text {
                objectName: "library-unreachable-hint"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(420, remoteError.width - 48)
                visible: recovery.offline
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: L10n.current.text("libraryPage.serverUnreachable")
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                // Filled, with a refresh glyph before its text.
                ThemedButton {
                    id: retryButton
                    objectName: "library-retry"
                    look: "filled"
                    implicitWidth: retryRow.implicitWidth + 40
                    implicitHeight: 40
                    Accessible.name: L10n.current.text("libraryPage.retry")
                    onClicked: remoteError.controller.retry()
                    Row {
                        id: retryRow
                        anchors.centerIn: parent
                        spacing: 8
                        NavigationIcon {
                            objectName: "library-retry-glyph"
                            anchors.verticalCenter: parent.verticalCenter
                            name: "refresh"
                            size: 18
                            color: retryButton._ink
                        }
                        Text {
                            objectName: "library-retry-text"
                            anchors.verticalCenter: parent.verticalCenter
                            text: L10n.current.text("libraryPage.retry")
                            textFormat: Text.PlainText
                            color: retryButton._ink
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                    }
                }
                FilledButton {
                    objectName: "library-change-server"
                    visible: recovery.offline
                    enabled: !recovery.busy
                    text: L10n.current.text("libraryPage.changeServer")
                    onClicked: recovery.changeServer()
                }
                FilledButton {
                    objectName: "library-sign-out"
                    visible: recovery.offline
                    enabled: !recovery.busy
                    text: L10n.current.text("libraryPage.signOut")
                    onClicked: recovery.signOut()
                }
            }
        }
        SessionRecovery { id: recovery }
    }

    PlaylistPrompts { id: playlistPrompts }

    // ---- message bar ----
    MessageBar {
        id: snack
        objectName: "library-snack"
        textObjectName: "library-snack-text"
        z: 20
    }

    TrackMetadataEditor { id: editor; controller: pageState }

    // ---- deleting the selection's downloads: asked first ----
    Popup {
        id: batchDeleteDialog
        objectName: "batch-delete-dialog"
        property int count: 0
        function openFor(n) {
            count = n
            open()
        }
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 420)
        modal: true
        padding: 20
        background: Rectangle { color: Theme.dialogColor; radius: Theme.dialogRadius }
        contentItem: Column {
            spacing: 16
            Text {
                width: batchDeleteDialog.availableWidth
                text: L10n.current.text("library.batchDeleteTitle")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurface
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "batch-delete-question"
                width: batchDeleteDialog.availableWidth
                text: L10n.current.text("library.batchDeleteQuestion", { count: batchDeleteDialog.count })
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurface
                font.pixelSize: 15
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                ThemedPushButton {
                    objectName: "batch-delete-cancel"
                    text: L10n.current.text("libraryPage.deleteDownloadCancel")
                    flat: true
                    onClicked: batchDeleteDialog.close()
                }
                FilledButton {
                    objectName: "batch-delete-confirm"
                    text: L10n.current.text("libraryPage.deleteDownloadConfirm")
                    onClicked: {
                        batchDeleteDialog.close()
                        pageState.batchDeleteDownloads()
                    }
                }
            }
        }
    }

    // ---- "delete local download": asked first ----
    Popup {
        id: deleteDownloadDialog
        objectName: "delete-download-dialog"
        property string trackId
        property string title
        function openFor(id, name) {
            trackId = id
            title = name
            open()
        }
        anchors.centerIn: parent
        width: Math.min(page.width - 48, 420)
        modal: true
        padding: 20
        background: Rectangle { color: Theme.dialogColor; radius: Theme.dialogRadius }
        contentItem: Column {
            spacing: 16
            Text {
                objectName: "delete-download-title"
                width: deleteDownloadDialog.availableWidth
                text: L10n.current.text("libraryPage.deleteDownloadTitle")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurface
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "delete-download-question"
                // The dialog's own width, not the column's (which is measured from this text).
                width: deleteDownloadDialog.availableWidth
                text: L10n.current.text("libraryPage.deleteDownloadQuestion", { title: deleteDownloadDialog.title })
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurface
                font.pixelSize: 15
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                ThemedPushButton {
                    objectName: "delete-download-cancel"
                    text: L10n.current.text("libraryPage.deleteDownloadCancel")
                    flat: true
                    onClicked: deleteDownloadDialog.close()
                }
                FilledButton {
                    objectName: "delete-download-confirm"
                    text: L10n.current.text("libraryPage.deleteDownloadConfirm")
                    onClicked: {
                        deleteDownloadDialog.close()
                        pageState.confirmDeleteDownload(deleteDownloadDialog.trackId)
                    }
                }
            }
        }
    }
}
