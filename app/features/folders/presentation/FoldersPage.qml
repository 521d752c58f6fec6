import QtQuick
import QtQuick.Controls
import Moravine

// The folder page (/folders): the library list, then a library's mounts and
// its directory tree level by level, with a breadcrumb bar and a toolbar
// (track count, layout, tile size, multi-select). Its state lives in
// FoldersPageController; back requests of the root navigation reach it
// through FoldersBack.
Rectangle {
    id: page
    objectName: "folders-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: false

    readonly property alias controller: pageState

    color: Theme.pageBackground

    FoldersPageController {
        id: pageState
        onRouteRequested: (path) => Router.push(path)
        onMessageRequested: (text) => snack.show(text)
        onPlaylistPickerRequested: (request) => playlistPrompts.openPicker(request)
        onEditMetadataRequested: (trackId) => editor.openFor(trackId)
        onPlaylistNameRequested: (request) => playlistPrompts.askName(request)
    }
    PlaylistPrompts { id: playlistPrompts }
    TrackMetadataEditor { id: editor; controller: pageState }

    // ---- library list ----
    Item {
        id: librariesView
        objectName: "folders-libraries"
        anchors.fill: parent
        visible: !pageState.libraryOpen

        Text {
            textFormat: Text.PlainText
            id: listTitle
            x: 20; y: 16
            text: L10n.current.text("folders.title")
            color: Theme.onSurface
            font.pixelSize: 22
            font.weight: Font.DemiBold
        }
        BusyIndicator {
            anchors.centerIn: parent
            running: pageState.librariesStatus === "loading"
            visible: running
        }
        EmptyState {
            objectName: "folders-libraries-error"
            anchors.centerIn: parent
            visible: pageState.librariesStatus === "error"
            icon: "cloudOff"
            title: L10n.current.text("folders.requestFailed")
            message: pageState.librariesError
            action: Component {
                FilledButton {
                    objectName: "folders-libraries-retry"
                    text: L10n.current.text("folders.retry")
                    onClicked: pageState.refreshLibraries()
                }
            }
        }
        EmptyState {
            objectName: "folders-no-libraries"
            anchors.centerIn: parent
            visible: pageState.librariesStatus === "data" && pageState.libraries.length === 0
            icon: "library"
            title: L10n.current.text("folders.noLibraries")
            message: L10n.current.text("folders.noLibrariesText")
        }
        ListView {
            id: libraryList
            objectName: "folders-library-list"
            activeFocusOnTab: true
            readonly property int takesArrowKeys: Qt.Vertical
            Keys.onPressed: (event) => libraryKeys.handleKey(event)
            ItemViewKeys { id: libraryKeys; view: libraryList; onActivated: (index, item) => item.tapped() }
            FocusFollower { view: libraryList }
            anchors { left: parent.left; right: parent.right; top: listTitle.bottom; bottom: parent.bottom; margins: 16 }
            // Under a floating capsule the list runs to the foot and keeps
            // the room after its last row instead.
            anchors.bottomMargin: PageInsets.bottom > 0 ? 0 : 16
            bottomMargin: PageInsets.bottom > 0 ? 16 + PageInsets.bottom : 0
            visible: pageState.librariesStatus === "data"
            clip: true
            spacing: 10
            model: pageState.libraries
            onDragEnded: if (atYBeginning && verticalOvershoot < -60) pageState.refreshLibraries()
            delegate: FolderCard {
                required property var modelData
                width: ListView.view.width
                objectName: "folders-library-" + modelData.id
                title: modelData.name
                subtitle: modelData.line
                glyph: "music"
                focusRingShown: ListView.isCurrentItem && libraryList.activeFocus
                onTapped: pageState.openLibrary(modelData.id, modelData.name)
            }
        }
    }

    // ---- browse view ----
    Item {
        id: browseView
        objectName: "folders-browse"
        anchors.fill: parent
        visible: pageState.libraryOpen

        Column {
            objectName: "folders-error"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            spacing: 12
            visible: pageState.errorText !== ""
            NavigationIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "cloudOff"; size: 48; color: Theme.error }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: L10n.current.text("folders.loadFailed")
                color: Theme.onSurface
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: pageState.errorText
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
            }
            // An error always has a way out: one level up (the list of
            // libraries from a library's first level).
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                FilledButton {
                    objectName: "folders-error-back"
                    text: L10n.current.text("folders.back")
                    onClicked: pageState.handleBack()
                }
                FilledButton {
                    objectName: "folders-retry"
                    text: L10n.current.text("folders.retry")
                    onClicked: pageState.refreshCurrent()
                }
            }
        }

        BusyIndicator {
            anchors.centerIn: parent
            running: pageState.errorText === "" && !pageState.hasPage && pageState.loading
            visible: running
        }

        // Breadcrumb bar.
        Flickable {
            id: crumbs
            objectName: "folders-breadcrumb"
            visible: pageState.errorText === "" && pageState.hasPage
            anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 12; rightMargin: 12 }
            // Hidden by scrolling down (the auto-hide preference).
            height: pageState.chromeHidden ? 0 : 52
            opacity: pageState.chromeHidden ? 0 : 1
            contentWidth: crumbRow.implicitWidth
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            Row {
                id: crumbRow
                height: parent.height
                spacing: 4
                CrumbChip {
                    objectName: "folders-crumb-libraries"
                    text: L10n.current.text("folders.selectLibrary")
                    onClicked: pageState.backToLibraries()
                }
                Repeater {
                    model: pageState.breadcrumb
                    Row {
                        required property var modelData
                        required property int index
                        height: crumbRow.height
                        spacing: 4
                        Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: "›"; color: Theme.onSurfaceVariant; font.pixelSize: 16 }
                        CrumbChip {
                            objectName: "folders-crumb-" + index
                            text: modelData.label
                            enabled: modelData.enabled
                            onClicked: pageState.openBreadcrumb(index)
                        }
                    }
                }
            }
        }

        // Toolbar (not at the mount level).
        Item {
            id: toolbar
            objectName: "folders-toolbar"
            visible: crumbs.visible && !pageState.mountLevel && !pageState.chromeHidden
            anchors { left: parent.left; right: parent.right; top: crumbs.bottom; leftMargin: 20; rightMargin: 12 }
            height: visible ? 44 : 0
            Text {
                textFormat: Text.PlainText
                objectName: "folders-count"
                anchors.verticalCenter: parent.verticalCenter
                text: pageState.countText
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                ToolGlyphButton {
                    objectName: "folders-view-style"
                    visible: !pageState.selectionMode
                    glyph: pageState.viewStyle === "grid" ? "grid" : (pageState.viewStyle === "list" ? "list" : "detailed")
                    tip: L10n.current.text("folders.switchView")
                    onClicked: styleMenu.popup()
                    Menu {
                        id: styleMenu
                        ThemedMenuItem { text: L10n.current.text("libraryPage.viewDetailed"); onTriggered: pageState.setViewStyle("detailed") }
                        ThemedMenuItem { text: L10n.current.text("libraryPage.viewList"); onTriggered: pageState.setViewStyle("list") }
                        ThemedMenuItem { text: L10n.current.text("libraryPage.viewGrid"); onTriggered: pageState.setViewStyle("grid") }
                    }
                }
                ToolGlyphButton {
                    objectName: "folders-grid-size"
                    visible: !pageState.selectionMode && pageState.viewStyle === "grid"
                    glyph: "photoSize"
                    tip: L10n.current.text("allTracks.gridSize")
                    onClicked: sizeMenu.popup()
                    Menu {
                        id: sizeMenu
                        ThemedMenuItem { text: L10n.current.text("allTracks.gridSmall"); onTriggered: pageState.setGridSize(100) }
                        ThemedMenuItem { text: L10n.current.text("allTracks.gridMedium"); onTriggered: pageState.setGridSize(140) }
                        ThemedMenuItem { text: L10n.current.text("allTracks.gridLarge"); onTriggered: pageState.setGridSize(190) }
                    }
                }
                ThemedPushButton {
                    objectName: "folders-select-all"
                    visible: pageState.selectionMode
                    flat: true
                    text: L10n.current.text("folders.selectAll")
                    onClicked: pageState.selectAll()
                }
                ToolGlyphButton {
                    objectName: "folders-add-to-playlist"
                    visible: pageState.selectionMode
                    enabled: pageState.selectedCount > 0
                    glyph: "playlistAdd"
                    tip: L10n.current.text("libraryPage.addToPlaylist")
                    onClicked: pageState.addSelectedToPlaylist()
                }
                ToolGlyphButton {
                    objectName: "folders-exit-selection"
                    visible: pageState.selectionMode
                    glyph: "close"
                    tip: L10n.current.text("folders.exitSelection")
                    onClicked: pageState.exitSelection()
                }
            }
        }

        // Mount list.
        ListView {
            id: mountList
            objectName: "folders-mounts"
            activeFocusOnTab: true
            readonly property int takesArrowKeys: Qt.Vertical
            Keys.onPressed: (event) => mountKeys.handleKey(event)
            ItemViewKeys { id: mountKeys; view: mountList; onActivated: (index, item) => item.tapped() }
            FocusFollower { view: mountList }
            visible: crumbs.visible && pageState.mountLevel
            anchors { left: parent.left; right: parent.right; top: toolbar.bottom; bottom: parent.bottom; margins: 16 }
            // Under a floating capsule the list runs to the foot and keeps
            // the room after its last row instead.
            anchors.bottomMargin: PageInsets.bottom > 0 ? 0 : 16
            bottomMargin: PageInsets.bottom > 0 ? 16 + PageInsets.bottom : 0
            clip: true
            spacing: 10
            model: pageState.mounts
            onDragEnded: if (atYBeginning && verticalOvershoot < -60) pageState.refreshCurrent()
            delegate: FolderCard {
                required property var modelData
                width: ListView.view.width
                objectName: "folders-mount-" + modelData.id
                title: modelData.name
                subtitle: modelData.path
                glyph: "folder"
                focusRingShown: ListView.isCurrentItem && mountList.activeFocus
                onTapped: pageState.openMount(modelData.id)
            }
        }

        // Level content: the level's folders, then its tracks, as rows or
        // tiles.
        EmptyState {
            objectName: "folders-empty"
            anchors.fill: levelList
            visible: crumbs.visible && !pageState.mountLevel && pageState.folders.length === 0 && pageState.trackCount === 0
            icon: "folders"
            title: L10n.current.text("folders.empty")
        }

        ListView {
            id: levelList
            objectName: "folders-content"
            visible: crumbs.visible && !pageState.mountLevel && pageState.viewStyle !== "grid"
            anchors { left: parent.left; right: parent.right; top: toolbar.bottom; bottom: parent.bottom }
            leftMargin: 16
            rightMargin: 16
            bottomMargin: 24 + PageInsets.bottom
            // Each row holds the space after it (see `gapAfter`).
            spacing: 0
            clip: true
            boundsBehavior: Flickable.DragOverBounds
            ScrollBar.vertical: ScrollBar {}
            model: visible ? pageState.folders.length + pageState.tracks.length : 0
            onDragEnded: if (atYBeginning && verticalOvershoot < -60) pageState.refreshCurrent()
            onContentYChanged: page._levelScrolled(levelList)
            activeFocusOnTab: true
            readonly property int takesArrowKeys: Qt.Vertical
            Keys.onPressed: (event) => levelListKeys.handleKey(event)
            ItemViewKeys {
                id: levelListKeys
                view: levelList
                onActivated: (index) => page._openEntry(index)
                onMenuRequested: (index, item) => page._openMenu(item)
            }
            FocusFollower { view: levelList }
            delegate: Item {
                id: row
                required property int index
                readonly property bool isFolder: index < pageState.folders.length
                readonly property var entry: isFolder ? pageState.folders[index] : pageState.tracks[index - pageState.folders.length]
                readonly property bool ringed: ListView.isCurrentItem && levelList.activeFocus
                // 8 between the last folder and the first track, 10 between
                // the other rows, none after the last.
                readonly property real gapAfter: index === levelList.count - 1 ? 0
                                                 : index === pageState.folders.length - 1 ? 8 : 10
                readonly property alias item: rowContent.item
                width: levelList.width - 32
                height: rowContent.height + gapAfter
                Loader {
                    id: rowContent
                    width: parent.width
                    sourceComponent: row.isFolder ? levelFolderRow : levelTrackRow
                }
                Component {
                    id: levelFolderRow
                    FolderCard {
                        objectName: "folders-folder-" + row.entry.name
                        title: row.entry.name
                        artworkUrl: row.entry.artwork
                        focusRingShown: row.ringed
                        onTapped: page._openEntry(row.index)
                    }
                }
                Component {
                    id: levelTrackRow
                    TrackListCard {
                        readonly property var modelData: row.entry
                        implicitHeight: pageState.viewStyle === "list" ? 56 : 78
                        trackId: modelData.id
                        title: modelData.title
                        artistLine: pageState.viewStyle === "list" ? modelData.artist : modelData.artistLine
                        detailLine: pageState.viewStyle === "list" ? "" : modelData.detailLine
                        artworkShown: pageState.viewStyle !== "list"
                        artworkSource: pageState.viewStyle === "list" ? "" : pageState.artworkSource(modelData.id, 58, Screen.devicePixelRatio)
                        placeholderLetter: modelData.placeholderLetter
                        placeholderPair: modelData.placeholderPair
                        selected: pageState.selectionMode && pageState.selectedCount >= 0 && pageState.isSelected(modelData.id)
                        color: selected ? Theme.secondaryContainer : "transparent"
                        focusRingShown: row.ringed
                        onTapped: page._openEntry(row.index)
                        onLongPressed: pageState.enterSelection(modelData.id)
                        ThemedCheckBox {
                            visible: pageState.selectionMode
                            checked: pageState.selectedCount >= 0 && pageState.isSelected(modelData.id)
                            onToggled: pageState.toggleSelection(modelData.id)
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: !pageState.selectionMode && pageState.viewStyle === "list" && modelData.duration !== ""
                            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                            text: modelData.duration
                            color: Theme.onSurfaceVariant
                            font.pixelSize: 13
                        }
                        function openMenu() { rowMenu.openFromKeyboard() }
                        TrackActionMenu {
                            id: rowMenu
                            visible: !pageState.selectionMode
                            controller: pageState
                            trackId: modelData.id
                        }
                    }
                }
            }
        }

        GridView {
            id: grid
            objectName: "folders-grid"
            visible: crumbs.visible && !pageState.mountLevel && pageState.viewStyle === "grid"
            anchors { left: parent.left; right: parent.right; top: toolbar.bottom; bottom: parent.bottom }
            // Each cell holds its tile and the 8 of space after it (the
            // last column's takes 8 of the right margin); the width is
            // rounded down so that a row holds `_columns` cells.
            leftMargin: 16
            rightMargin: 8
            bottomMargin: 16 + PageInsets.bottom
            readonly property real _available: width - 32
            readonly property int _columns: Math.max(1, Math.ceil((_available + 8) / (pageState.gridSize + 8)))
            cellWidth: Math.floor((_available + 8) / _columns)
            cellHeight: pageState.gridSize + 48 + 8
            clip: true
            boundsBehavior: Flickable.DragOverBounds
            ScrollBar.vertical: ScrollBar {}
            model: visible ? pageState.folders.length + pageState.tracks.length : 0
            onDragEnded: if (atYBeginning && verticalOvershoot < -60) pageState.refreshCurrent()
            onContentYChanged: page._levelScrolled(grid)
            activeFocusOnTab: true
            readonly property int takesArrowKeys: Qt.Horizontal | Qt.Vertical
            Keys.onPressed: (event) => gridKeys.handleKey(event)
            ItemViewKeys {
                id: gridKeys
                view: grid
                onActivated: (index) => page._openEntry(index)
                onMenuRequested: (index, item) => page._openMenu(item)
            }
            FocusFollower { view: grid }
            delegate: Loader {
                id: cell
                required property int index
                readonly property bool isFolder: index < pageState.folders.length
                readonly property var entry: isFolder ? pageState.folders[index] : pageState.tracks[index - pageState.folders.length]
                readonly property bool ringed: GridView.isCurrentItem && grid.activeFocus
                width: grid.cellWidth - 8
                height: pageState.gridSize + 48
                sourceComponent: isFolder ? folderTile : trackTile
                Component {
                    id: folderTile
                    Rectangle {
                        objectName: "folders-tile-" + cell.entry.name
                        radius: 16
                        color: Theme.alpha(Theme.secondaryContainer, 0.35)
                        FocusRing { radius: 16; shown: cell.ringed }
                        FolderArtwork {
                            id: tileArt
                            anchors.horizontalCenter: parent.horizontalCenter
                            y: 10
                            width: Math.min(116, Math.min(parent.width - 20, parent.height - 62))
                            height: width
                            url: cell.entry.artworkLarge
                            decodeSize: 256
                        }
                        Text {
                            id: tileName
                            textFormat: Text.PlainText
                            anchors { left: parent.left; right: tileChevron.left; top: tileArt.bottom; margins: 10 }
                            anchors.rightMargin: 2
                            text: cell.entry.name
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            color: Theme.onSurface
                            font.pixelSize: 13
                        }
                        // At the end of the name's last row.
                        LibraryGlyph {
                            id: tileChevron
                            objectName: "folders-tile-chevron-" + cell.entry.name
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            y: tileName.y + tileName.height - (tileName.lineCount > 0 ? tileName.height / tileName.lineCount : tileName.height) / 2 - height / 2
                            name: "chevronRight"
                            size: 16
                            color: Theme.onSurfaceVariant
                        }
                        MouseArea { anchors.fill: parent; onClicked: page._openEntry(cell.index) }
                    }
                }
                Component {
                    id: trackTile
                    Rectangle {
                        objectName: "folders-track-tile-" + cell.entry.id
                        radius: 16
                        color: pageState.selectionMode && pageState.selectedCount >= 0 && pageState.isSelected(cell.entry.id)
                               ? Theme.secondaryContainer : Theme.cardColor
                        FocusRing { radius: 16; shown: cell.ringed }
                        LibraryTrackArtwork {
                            id: trackArt
                            anchors.horizontalCenter: parent.horizontalCenter
                            y: 6
                            size: Math.min(parent.width - 12, parent.height - 52)
                            source: pageState.artworkSource(cell.entry.id, size, Screen.devicePixelRatio)
                            letter: cell.entry.placeholderLetter
                            pair: cell.entry.placeholderPair
                        }
                        Column {
                            anchors { left: parent.left; right: parent.right; top: trackArt.bottom; margins: 8 }
                            Text { textFormat: Text.PlainText; width: parent.width; text: cell.entry.title; elide: Text.ElideRight; color: Theme.onSurface; font.pixelSize: 13 }
                            Text { textFormat: Text.PlainText; width: parent.width; text: cell.entry.artist; elide: Text.ElideRight; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: page._openEntry(cell.index)
                            onPressAndHold: pageState.enterSelection(cell.entry.id)
                        }
                        function openMenu() { tileMenu.openFromKeyboard() }
                        // At the cover's top right corner: the track's menu,
                        // or its check box in selection mode.
                        TrackActionMenu {
                            id: tileMenu
                            visible: !pageState.selectionMode
                            anchors { right: trackArt.right; top: trackArt.top; margins: 4 }
                            controller: pageState
                            trackId: cell.entry.id
                        }
                        ThemedCheckBox {
                            objectName: "folders-track-check-" + cell.entry.id
                            visible: pageState.selectionMode
                            anchors { right: trackArt.right; top: trackArt.top; margins: 4 }
                            checked: pageState.selectedCount >= 0 && pageState.isSelected(cell.entry.id)
                            onToggled: pageState.toggleSelection(cell.entry.id)
                        }
                    }
                }
            }
        }
    }

    // The menu key on a level's entry: a track's menu (a folder has none).
    function _openMenu(entry) {
        if (!pageState.selectionMode && entry.item && entry.item.openMenu) entry.item.openMenu()
    }
    // A level's entry chosen (clicked, or Return on the ringed one): a
    // folder opens, a track plays from there.
    function _openEntry(index) {
        const folders = pageState.folders.length
        if (index < folders) pageState.enterFolder(pageState.folders[index].name)
        else pageState.tapTrack(index - folders)
    }
    property real _lastLevelY: 0
    function _levelScrolled(list) {
        const position = list.contentY - list.originY
        // Only the finger's own moves count: a fling after it left, the
        // wheel or a move made by the page change nothing away from the top.
        pageState.handleScroll(position, position - _lastLevelY, list.dragging)
        _lastLevelY = position
    }

    // The keyboard follows the walk down and back up: a list that had the
    // focus and is hidden (its entry opened, or a back request) hands it to
    // the next list shown, on its first entry.
    property bool _focusNext: false
    component FocusFollower: QtObject {
        id: follower
        property Flickable view
        function take() {
            if (!page._focusNext || !view.visible || view.count === 0) return
            page._focusNext = false
            view.currentIndex = 0
            view.positionViewAtBeginning()
            view.forceActiveFocus()
        }
        property Connections _view: Connections {
            target: follower.view
            function onVisibleChanged() {
                if (!follower.view.visible && follower.view.activeFocus) page._focusNext = true
                else follower.take()
            }
            function onCountChanged() { follower.take() }
        }
        property Connections _page: Connections {
            target: page
            function on_FocusNextChanged() { follower.take() }
        }
    }

    // ---- message bar ----
    Rectangle {
        id: snack
        objectName: "folders-snack"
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
        anchors.bottomMargin: 24 + PageInsets.bottom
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

    component CrumbChip: Rectangle {
        id: chip
        property string text
        signal clicked()
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        height: 34
        width: Math.min(chipText.implicitWidth + 24, 220)
        radius: 17
        color: chip.enabled ? Theme.surfaceContainerHigh : "transparent"
        border.color: Theme.outlineVariant
        border.width: 1
        Text {
            textFormat: Text.PlainText
            id: chipText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, 196)
            text: chip.text
            elide: Text.ElideRight
            color: chip.enabled ? Theme.onSurface : Theme.onSurfaceVariant
            font.pixelSize: 13
        }
        MouseArea { anchors.fill: parent; enabled: chip.enabled; onClicked: chip.clicked() }
    }

    component ToolGlyphButton: Rectangle {
        id: tool
        property string glyph
        property string tip
        signal clicked()
        width: 40; height: 40; radius: 20
        opacity: enabled ? 1 : 0.4
        color: toolMouse.containsMouse ? Theme.surfaceContainerHigh : "transparent"
        LibraryGlyph { anchors.centerIn: parent; name: tool.glyph; size: 22; color: Theme.onSurfaceVariant }
        MouseArea { id: toolMouse; anchors.fill: parent; hoverEnabled: true; onClicked: tool.clicked() }
        ToolTip.visible: toolMouse.containsMouse && tool.tip !== ""
        ToolTip.text: tool.tip
    }

    component FolderCard: Rectangle {
        id: card
        property string title
        property string subtitle
        property string glyph: ""
        property string artworkUrl
        // Ringed while the keyboard is on this card.
        property bool focusRingShown: false
        signal tapped()
        implicitHeight: 72
        radius: 16
        color: cardMouse.containsMouse ? Theme.surfaceContainer : Theme.cardColor
        border.color: Theme.cardBorderColor
        border.width: Theme.cardBorderWidth
        FolderArtwork {
            id: cardArt
            visible: card.glyph === ""
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 52; height: 52
            url: card.artworkUrl
        }
        LibraryGlyph {
            id: cardGlyph
            visible: card.glyph !== ""
            x: 22
            anchors.verticalCenter: parent.verticalCenter
            name: card.glyph
            size: 28
            color: Theme.primary
        }
        Column {
            anchors { left: parent.left; leftMargin: 76; right: chevron.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; width: parent.width; text: card.title; elide: Text.ElideRight; color: Theme.onSurface; font.pixelSize: 15; font.weight: Font.Medium }
            Text { textFormat: Text.PlainText; width: parent.width; visible: text !== ""; text: card.subtitle; elide: Text.ElideRight; color: Theme.onSurfaceVariant; font.pixelSize: 13 }
        }
        Text { textFormat: Text.PlainText; id: chevron; anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter } text: "›"; color: Theme.onSurfaceVariant; font.pixelSize: 22 }
        MouseArea { id: cardMouse; anchors.fill: parent; hoverEnabled: true; onClicked: card.tapped() }
        FocusRing { radius: card.radius; shown: card.focusRingShown }
    }
}
