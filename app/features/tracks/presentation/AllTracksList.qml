import QtQuick
import QtQuick.Controls
import Moravine

// The all-tracks section: the window of the paged list in one of three
// renderers (detailed cards, a compact list, a grid of tiles), its header,
// the initial-letter rail laid over it and, in selection mode, the batch
// bar. Rows are built lazily; the window grows by scrolling within 320 px
// of either end and keeps the rows in view when a page goes in above them.
//
// With `wholeList` the renderers draw another complete list instead (the
// favourites in the list or grid style): `rows` holds all of it, nothing
// pages, no rail and no selection.
Item {
    id: root
    property var controller
    property var rows: controller.allTracks
    property bool wholeList: false
    readonly property int _total: wholeList ? rows.count : controller.allTotal
    // The lyric matches of the search text (LyricSearchController), or null.
    property var lyricSearch: null
    readonly property bool grid: controller.viewStyle === "grid"
    readonly property Flickable view: viewLoader.item
    readonly property real _windowWidth: Window.window ? Window.window.width : width
    readonly property real _windowHeight: Window.window ? Window.window.height : height
    readonly property bool _selecting: !wholeList && controller.selectionMode
    function _enterSelection(trackId) { if (!wholeList) controller.enterSelection(trackId) }
    readonly property real _bottomSpace: _selecting ? 88 : 24
    // The rail is laid over the list's right edge.
    readonly property bool _railShown: !wholeList && controller.railVisible
    // How far the rail reaches in from the list's right edge (its margin and
    // width): the header's buttons and the rows end 6 before it instead of
    // under it (so no row's menu lies under the letters).
    readonly property real _railReach: rail.anchors.rightMargin + rail.width
    readonly property real _railGap: _railShown ? Math.max(0, _railReach + 6 - 16) : 0
    // The position that rows prepended later keep the list at, and the
    // content's extent then: taken when the previous page is asked for and
    // when a jump starts or lands.
    property real _prependPosition: 0
    property real _prependExtent: 0
    function _keepPosition(v, position) {
        _prependPosition = position
        _prependExtent = v.contentHeight
    }
    // The offset from the top that the last jump scrolled to: estimated from
    // fixed row heights, so no row has to be built or measured first.
    property real scrollTarget: 0

    Component.onCompleted: controller.setScrollTargetAttached(true)
    Component.onDestruction: if (controller) controller.setScrollTargetAttached(false)

    // Whether the list shows its top: kept while the header grows (the lyric
    // matches appearing above the rows), so the header never slides out of
    // view by itself. Only the listener's scrolling and the jumps leave it.
    property bool _atTop: true

    function _above(v) { return v.contentY - v.originY }

    function _keepTop() {
        if (!_atTop) return
        Qt.callLater(function() {
            const v = root.view
            if (v && root._atTop && !v.moving) v.contentY = v.originY
        })
    }

    function _followScroll(v) {
        if (_above(v) <= 0) _atTop = true
        else if (v.moving || v.dragging) _atTop = false
    }
    function _below(v) { return v.contentHeight - _above(v) - v.height }

    function onScrolled(v) {
        if (wholeList || controller.selectedSection !== "all" || !v || v.height <= 0) return
        // A jump's scroll passes rows it does not stop at: the window pages
        // from where the jump lands.
        if (scrollAnimation.running) return
        if (_above(v) <= 320 && controller.allOffset > 0 && !controller.allFallback && !controller.allLoadingMore) {
            _keepPosition(v, _above(v))
            controller.loadPrevious()
        }
        if (_below(v) <= 320 && controller.allHasMore && !controller.allLoadingMore)
            controller.loadMore()
    }

    Connections {
        target: root.controller
        function onPreviousPagePrepended() {
            // One frame later the new rows are laid out: move by the growth of
            // the content so the rows that were in view stay in view.
            Qt.callLater(function() {
                const v = root.view
                if (!v) return
                v.forceLayout()
                const d = v.contentHeight - root._prependExtent
                if (d <= 0) return
                const maxY = Math.max(0, v.contentHeight - v.height)
                root._atTop = false
                // A jump still scrolling ends where its target moved to.
                scrollAnimation.stop()
                v.contentY = v.originY + Math.max(0, Math.min(root._prependPosition + d, maxY))
            })
        }
        function onScrollToTopRequested() {
            const v = root.view
            scrollAnimation.stop()
            if (v) { v.cancelFlick(); v.contentY = v.originY }
        }
        function onScrollToIndexRequested(index, gridEstimate) {
            const v = root.view
            if (!v) return
            // The window it scrolls in may have arrived just now.
            v.forceLayout()
            let y = index * 76
            if (gridEstimate) {
                const columns = Math.max(1, Math.min(8, Math.floor(root._windowWidth / 168)))
                y = Math.floor(index / columns) * 168
            }
            const maxY = Math.max(0, v.contentHeight - v.height)
            root.scrollTarget = Math.max(0, Math.min(y + 120, maxY))
            // Rows a page asked for earlier may still arrive above: they
            // then keep the jump's row in view, not the rows shown before.
            root._keepPosition(v, root.scrollTarget)
            root._atTop = false
            scrollAnimation.stop()
            scrollAnimation.target = v
            scrollAnimation.from = v.contentY
            scrollAnimation.to = v.originY + root.scrollTarget
            scrollAnimation.start()
        }
    }

    NumberAnimation {
        id: scrollAnimation
        objectName: "all-tracks-scroll-animation"
        property: "contentY"
        duration: 320
        easing.type: Easing.OutCubic
        // Where the jump landed decides whether a page is missing.
        onFinished: if (target) root.onScrolled(target)
    }

    Loader {
        id: viewLoader
        anchors.fill: parent
        sourceComponent: root.grid ? gridView : listView
    }

    // ---- the initial-letter rail ----
    // Laid over the list and cut at its edges.
    Item {
        id: railBox
        anchors.fill: parent
        z: 5
        clip: true
        visible: root._railShown
        Rectangle {
            id: rail
            objectName: "track-initial-rail"
            visible: root._railShown
            anchors.right: parent.right
            anchors.rightMargin: 6
            y: 12
            width: 22
            // Each letter keeps a 16 px step whatever the window's height: a
            // short list cuts the last ones off at its lower edge.
            readonly property int letterHeight: 16
            height: letterHeight * root.controller.railLetters.length + 6
            radius: 16
            color: Qt.rgba(Theme.surfaceContainerHighest.r, Theme.surfaceContainerHighest.g, Theme.surfaceContainerHighest.b,
                           Math.round(root.controller.railOpacity * 255) / 255)
            Behavior on color { ColorAnimation { duration: 200 } }
            Column {
                y: 3
                width: parent.width
                Repeater {
                    model: root.controller.railLetters
                    delegate: Item {
                        objectName: "track-initial-" + modelData.letter
                        readonly property bool enabled_: modelData.enabled
                        // A letter the list's lower edge would cut is left out whole.
                        visible: rail.y + 3 + (index + 1) * rail.letterHeight <= railBox.height
                        width: 22
                        height: rail.letterHeight
                        Text {
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: modelData.letter
                            font.pixelSize: 8
                            font.bold: true
                            color: modelData.enabled ? Theme.primary : Theme.onSurface
                            opacity: modelData.enabled ? 1 : 0.25
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: modelData.enabled
                            onClicked: root.controller.jumpToInitial(modelData.letter)
                        }
                    }
                }
            }
        }
    }

    // ---- the batch bar ----
    BatchActionBar {
        objectName: "all-tracks-batch-bar"
        visible: root._selecting
        z: 6
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        anchors.bottomMargin: 16 + PageInsets.bottom
        controller: root.controller
        canSelectAll: root.rows.count > 0
    }

    // ---- pieces shared by the renderers ----
    component RoundButton_: Rectangle {
        id: button
        property string glyph
        property string tip
        property bool tonal: false
        property bool enabled_: true
        signal clicked()
        width: 36
        height: 36
        radius: 18
        color: tonal ? Theme.secondaryContainer : (m.containsMouse ? Theme.surfaceContainerHigh : "transparent")
        opacity: enabled_ ? 1 : 0.38
        LibraryGlyph { anchors.centerIn: parent; name: button.glyph; size: 20; color: button.tonal ? Theme.onSecondaryContainer : Theme.onSurface }
        MouseArea { id: m; anchors.fill: parent; hoverEnabled: true; enabled: button.enabled_; onClicked: button.clicked() }
        ToolTip.visible: m.containsMouse && tip !== ""
        ToolTip.text: tip
        ToolTip.delay: 600
    }

    component Header: Column {
        id: header
        spacing: 0
        onHeightChanged: root._keepTop()
        property real topSpace: 12
        // The header stands 16 in from the list's right edge; what the rail
        // covers beyond that is left free.
        property real railGap: root._railGap
        Item { width: 1; height: header.topSpace }
        // The lyric matches, while a search text is given and a search runs
        // or found something.
        Item {
            readonly property bool _shown: root.lyricSearch !== null && root.controller.selectedSection === "all"
                                           && root.controller.searchText.trim() !== ""
                                           && (root.lyricSearch.inFlight || root.lyricSearch.count > 0)
            width: parent.width - header.railGap
            height: _shown && lyricLoader.item ? lyricLoader.item.height + 10 : 0
            Loader {
                id: lyricLoader
                width: parent.width
                active: parent._shown
                sourceComponent: LyricSearchPanel { search: root.lyricSearch }
            }
        }
        Item {
            width: parent.width
            height: 44
            // Only the all section chooses its library here.
            // The heading takes the width the buttons leave: a long library
            // name is cut short instead of running under them.
            LibrarySwitcher {
                visible: !root._selecting && !root.wholeList && root.controller.selectedSection === "all"
                controller: root.controller
                maximumWidth: Math.max(0, Math.min(280, parent.width - headerButtons.width - headerButtons.anchors.rightMargin - 12))
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                objectName: "all-tracks-selection-summary"
                visible: root._selecting
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, parent.width - headerButtons.width - headerButtons.anchors.rightMargin - 12))
                elide: Text.ElideRight
                text: root.controller.selectionSummary
                color: Theme.onSurface
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            Row {
                id: headerButtons
                anchors.right: parent.right
                anchors.rightMargin: header.railGap
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                RoundButton_ {
                    objectName: "all_tracks_play_sequential"
                    // Another list drawn here (favourites) has its play
                    // buttons on the page's header.
                    visible: !root._selecting && !root.wholeList
                    tonal: true
                    glyph: "play"
                    tip: L10n.current.text("library.playAllSequential")
                    enabled_: root._total > 0
                    onClicked: root.controller.playAll(false)
                }
                RoundButton_ {
                    objectName: "all_tracks_play_shuffle"
                    visible: !root._selecting && !root.wholeList
                    tonal: true
                    glyph: "shuffle"
                    tip: L10n.current.text("library.playAllShuffle")
                    enabled_: root._total > 0
                    onClicked: root.controller.playAll(true)
                }
                RoundButton_ {
                    objectName: "tracks-jump-to-now-playing"
                    visible: !root._selecting
                    glyph: "myLocation"
                    tip: L10n.current.text("allTracks.nowPlaying")
                    onClicked: root.controller.jumpToNowPlaying()
                }
                RoundButton_ {
                    id: styleButton
                    objectName: "all-tracks-view-style"
                    glyph: root.controller.viewStyle
                    tip: L10n.current.text("libraryPage.viewStyle")
                    onClicked: styleMenu.open()
                    Menu {
                        id: styleMenu
                        y: styleButton.height
                        Repeater {
                            model: [{ v: "detailed", k: "libraryPage.viewDetailed" }, { v: "list", k: "libraryPage.viewList" },
                                    { v: "grid", k: "libraryPage.viewGrid" }]
                            delegate: MenuItem {
                                objectName: "all-tracks-view-" + modelData.v
                                text: L10n.current.text(modelData.k)
                                onTriggered: root.controller.setViewStyle(modelData.v)
                            }
                        }
                    }
                }
                RoundButton_ {
                    id: sizeButton
                    objectName: "all-tracks-grid-size"
                    visible: root.grid
                    glyph: "photoSize"
                    tip: L10n.current.text("allTracks.gridSize")
                    onClicked: sizeMenu.open()
                    Menu {
                        id: sizeMenu
                        y: sizeButton.height
                        Repeater {
                            model: [{ v: 100, k: "allTracks.gridSmall" }, { v: 140, k: "allTracks.gridMedium" },
                                    { v: 190, k: "allTracks.gridLarge" }]
                            delegate: MenuItem {
                                text: L10n.current.text(modelData.k)
                                onTriggered: root.controller.setGridSize(modelData.v)
                            }
                        }
                    }
                }
                LibrarySortControl {
                    controller: root.controller
                    compact: header.width < 520
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        // The empty state, when the window has no rows.
        // In the grid it fills the rest of the viewport.
        Item {
            id: emptyState
            objectName: "all-tracks-empty-state"
            visible: root.rows.count === 0
            width: parent.width
            height: !visible ? 0 : root.grid ? Math.max(emptyColumn.implicitHeight + 96, root.height - emptyState.y)
                                             : emptyColumn.implicitHeight + 96
            Column {
                id: emptyColumn
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 460)
                spacing: 10
                LibraryGlyph { anchors.horizontalCenter: parent.horizontalCenter; name: root.controller.emptyGlyph; size: 48; color: Theme.onSurfaceVariant }
                Text {
                    textFormat: Text.PlainText
                    objectName: "all-tracks-empty-title"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.controller.emptyTitle
                    color: Theme.onSurface
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "all-tracks-empty-message"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: root.controller.emptyMessage
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                }
            }
        }
    }

    // The row below the last track while more pages exist. Its indicator
    // turns while the row is inside the view (also after a page failed to
    // load: the row stays until the window has its rows): a running
    // animation far below the viewport would redraw the window on every
    // frame for nothing.
    component Footer: Column {
        id: footer
        property Flickable view
        // Its top in the view's content (the grid wraps it in a cell-wide row).
        property real contentTop: y
        width: parent ? parent.width : 0
        Item {
            id: loadingRow
            objectName: "all-tracks-loading-row"
            visible: !root.wholeList && (root.controller.allHasMore || root.controller.allLoadingMore)
            width: parent.width
            height: visible ? 32 + 32 : 0
            readonly property bool onScreen: visible && footer.view !== null
                && footer.contentTop + height > footer.view.contentY
                && footer.contentTop < footer.view.contentY + footer.view.height
            BusyIndicator {
                objectName: "all-tracks-loading-indicator"
                anchors.centerIn: parent
                width: 32
                height: 32
                running: loadingRow.onScreen
                visible: running
            }
        }
        Item { width: 1; height: root._bottomSpace }
    }

    component SelectBox: Rectangle {
        id: box
        property string trackId
        property bool checked: false
        width: 24
        height: 24
        radius: 4
        color: checked ? Theme.primary : "transparent"
        border.color: checked ? Theme.primary : Theme.onSurfaceVariant
        border.width: 2
        LibraryGlyph { anchors.centerIn: parent; visible: box.checked; name: "check"; size: 18; color: Theme.onPrimary }
        MouseArea { anchors.fill: parent; onClicked: root.controller.toggleSelection(box.trackId) }
    }

    function _tap(index, trackId) {
        if (controller.selectionMode) controller.toggleSelection(trackId)
        else controller.playRow(index)
    }

    // From the keyboard: Tab reaches the rows, the arrows move the ringed
    // one, Return does what a click does and the menu key opens its menu.
    function _menuRequested(item) { if (!_selecting) item.openMenu() }

    // ---- detailed and compact renderers ----
    Component {
        id: listView
        ListView {
            id: list
            objectName: "all-tracks-view"
            clip: true
            leftMargin: 16
            rightMargin: 16
            bottomMargin: PageInsets.bottom
            boundsBehavior: Flickable.DragAndOvershootBounds
            reuseItems: false
            model: root.rows
            spacing: root.controller.viewStyle === "list" ? 4 : 10
            header: Header { width: list.width - 32 }
            footer: Footer { width: list.width - 32; view: list }
            delegate: root.controller.viewStyle === "list" ? compactRow : detailedRow
            activeFocusOnTab: true
            readonly property int takesArrowKeys: Qt.Vertical
            Keys.onPressed: (event) => listKeys.handleKey(event)
            ItemViewKeys {
                id: listKeys
                view: list
                onActivated: (index, item) => root._tap(index, item.trackId)
                onMenuRequested: (index, item) => root._menuRequested(item)
            }
            // Pull to refresh: the window reloads from its first page.
            onDragEnded: if (contentY - originY < -listPull.threshold) root.controller.refreshSection()
            PullRefreshIndicator {
                id: listPull
                objectName: "all-tracks-pull-refresh"
                parent: list
                anchors.horizontalCenter: parent.horizontalCenter
                z: 5
                view: list
                refreshing: root.controller.sectionRefreshing
            }
            property real _lastY: 0
            onContentYChanged: {
                const position = contentY - originY
                root.controller.handleScroll(position, position - _lastY, dragging)
                _lastY = position
                root._followScroll(list)
                root.onScrolled(list)
            }
        }
    }

    Component {
        id: detailedRow
        TrackListCard {
            id: row
            required property int index
            required property bool selected
            required trackId
            required title
            required artistLine
            required detailLine
            required placeholderLetter
            required placeholderPair
            width: ListView.view ? ListView.view.width - 32 - root._railGap : 0
            // Cards under the glass and vinyl-card player styles, flat rows
            // under the others, like the page's other library lists.
            flat: root.controller.flatCards
            Binding on color { when: row.selected; value: Theme.secondaryContainer }
            artworkSource: root.controller.artworkSource(trackId, 58, Screen.devicePixelRatio)
            onTapped: root._tap(index, trackId)
            onLongPressed: root._enterSelection(trackId)
            focusRingShown: row.ListView.isCurrentItem && row.ListView.view.activeFocus
            function openMenu() { rowMenu.openFromKeyboard() }
            TrackActionMenu { id: rowMenu; visible: !root._selecting; controller: root.controller; trackId: row.trackId }
            SelectBox {
                objectName: "track_select_" + row.trackId
                visible: root._selecting
                trackId: row.trackId
                checked: row.selected
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            }
        }
    }

    Component {
        id: compactRow
        Rectangle {
            id: tile
            required property int index
            required property string trackId
            required property string title
            required property string artistLine
            required property string durationText
            required property bool selected
            objectName: "track-row-" + trackId
            width: ListView.view ? ListView.view.width - 32 - root._railGap : 0
            height: 52
            radius: 12
            color: selected ? Theme.secondaryContainer : Theme.cardColor
            MouseArea {
                anchors.fill: parent
                onClicked: root._tap(tile.index, tile.trackId)
                onPressAndHold: root._enterSelection(tile.trackId)
            }
            function openMenu() { tileMenu.openFromKeyboard() }
            FocusRing { radius: tile.radius; shown: tile.ListView.isCurrentItem && tile.ListView.view.activeFocus }
            Column {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: trailing.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text { textFormat: Text.PlainText; width: parent.width; text: tile.title; elide: Text.ElideRight; maximumLineCount: 1; color: Theme.onSurface; font.pixelSize: 14 }
                Text { textFormat: Text.PlainText; width: parent.width; text: tile.artistLine; elide: Text.ElideRight; maximumLineCount: 1; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
            }
            Row {
                id: trailing
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    visible: !root._selecting && tile.durationText !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    text: tile.durationText
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
                TrackActionMenu { id: tileMenu; visible: !root._selecting; controller: root.controller; trackId: tile.trackId }
                SelectBox {
                    objectName: "track_select_" + tile.trackId
                    visible: root._selecting
                    trackId: tile.trackId
                    checked: tile.selected
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }

    // ---- grid renderer ----
    Component {
        id: gridView
        GridView {
            id: gridList
            objectName: "all-tracks-view"
            clip: true
            // Each cell keeps 4 px of its tile's 8 px gap on either side: the
            // outer tiles stand 16 from the edges.
            leftMargin: 12
            rightMargin: 12
            bottomMargin: PageInsets.bottom
            boundsBehavior: Flickable.DragAndOvershootBounds
            reuseItems: false
            model: root.rows
            readonly property real _available: width - 32 - root._railGap
            // Tiles at most the cell size wide: as many columns as fit.
            readonly property int _columns: Math.max(1, Math.ceil((_available + 8) / (root.controller.gridCellSize + 8)))
            cellWidth: (_available + 8) / _columns
            cellHeight: root.controller.gridCellSize + 48 + 12
            header: Item {
                width: gridList._available + 8
                height: gridHeader.height
                Header {
                    id: gridHeader
                    x: 4
                    width: gridList._available
                    railGap: 0
                    topSpace: root._windowHeight < 520 ? 6 : 12
                    bottomPadding: 16
                }
            }
            footer: Item {
                width: gridList._available + 8
                height: gridFooter.height
                Footer { id: gridFooter; x: 4; width: gridList._available; view: gridList; contentTop: parent.y }
            }
            onDragEnded: if (contentY - originY < -gridPull.threshold) root.controller.refreshSection()
            PullRefreshIndicator {
                id: gridPull
                objectName: "all-tracks-pull-refresh"
                parent: gridList
                anchors.horizontalCenter: parent.horizontalCenter
                z: 5
                view: gridList
                refreshing: root.controller.sectionRefreshing
            }
            activeFocusOnTab: true
            readonly property int takesArrowKeys: Qt.Horizontal | Qt.Vertical
            Keys.onPressed: (event) => gridKeys.handleKey(event)
            ItemViewKeys {
                id: gridKeys
                view: gridList
                onActivated: (index, item) => root._tap(index, item.trackId)
                onMenuRequested: (index, item) => root._menuRequested(item)
            }
            delegate: Item {
                id: cell
                required property int index
                required property string trackId
                required property string title
                required property string artistName
                required property string placeholderLetter
                required property int placeholderPair
                required property bool selected
                width: gridList.cellWidth
                height: gridList.cellHeight
                function openMenu() { cellMenu.openFromKeyboard() }
                Rectangle {
                    objectName: "track-tile-" + cell.trackId
                    x: 4
                    width: parent.width - 8
                    height: root.controller.gridCellSize + 48
                    radius: 16
                    clip: true
                    antialiasing: true
                    color: cell.selected ? Theme.secondaryContainer : Theme.cardColor
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root._tap(cell.index, cell.trackId)
                        onPressAndHold: root._enterSelection(cell.trackId)
                    }
                    FocusRing { radius: 16; shown: cell.GridView.isCurrentItem && gridList.activeFocus }
                    Item {
                        id: artArea
                        x: 8; y: 8
                        width: parent.width - 16
                        height: parent.height - 16 - 8 - titleText.height - (artistText.visible ? artistText.height : 0)
                        LibraryTrackArtwork {
                            anchors.centerIn: parent
                            size: Math.min(artArea.width, artArea.height)
                            cornerRadius: 18
                            source: root.controller.artworkSource(cell.trackId, size, Screen.devicePixelRatio)
                            letter: cell.placeholderLetter
                            pair: cell.placeholderPair
                        }
                        TrackActionMenu {
                            id: cellMenu
                            visible: !root._selecting
                            anchors.right: parent.right
                            anchors.top: parent.top
                            controller: root.controller
                            trackId: cell.trackId
                        }
                        SelectBox {
                            visible: root._selecting
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 4
                            trackId: cell.trackId
                            checked: cell.selected
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        id: titleText
                        x: 8
                        anchors.bottom: artistText.visible ? artistText.top : parent.bottom
                        anchors.bottomMargin: artistText.visible ? 0 : 8
                        width: parent.width - 16
                        text: cell.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.onSurface
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                    Text {
                        textFormat: Text.PlainText
                        id: artistText
                        x: 8
                        visible: cell.artistName !== ""
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 8
                        width: parent.width - 16
                        text: cell.artistName
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 12
                    }
                }
            }
            property real _lastY: 0
            onContentYChanged: {
                const position = contentY - originY
                root.controller.handleScroll(position, position - _lastY, dragging)
                _lastY = position
                root._followScroll(gridList)
                root.onScrolled(gridList)
            }
        }
    }
}
