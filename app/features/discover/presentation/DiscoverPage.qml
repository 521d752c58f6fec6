import QtQuick
import QtQuick.Controls
import Moravine

// The discovery page (/discover): a search field that leads to the track
// library, the recommendation rails, the daily card and this year's
// listening ranking. Every tile plays its track at once. Pull down to fetch
// everything again.
Rectangle {
    id: page
    objectName: "discover-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: false

    color: Theme.pageBackground

    DiscoverPageModel {
        id: discover
        onRouteRequested: (path) => Router.push(path)
        onMessageRequested: (text) => snack.show(text)
    }

    function viewAll(location) { Router.go(location) }
    function openSearch() { Router.go(discover.searchLocation(searchInput.text)) }
    // Scrolls the page so that `item` (a button the keyboard reached) is in
    // full sight.
    function reveal(item) { ScrollIntoView.vertically(scroller, item) }

    // The page's ground once more, beneath the list, for the glass search
    // capsule to frost (the page itself holds the capsule).
    Rectangle {
        id: searchBackdrop
        anchors.fill: parent
        visible: LiquidGlassScope.enabled && GraphicsInfo.api !== GraphicsInfo.Software
        color: page.color
    }

    BusyIndicator {
        objectName: "discover-loading"
        anchors.centerIn: parent
        running: discover.loading
        visible: running
    }

    Flickable {
        id: scroller
        objectName: "discover-list"
        visible: !discover.loading
        anchors.fill: parent
        contentHeight: Math.max(column.implicitHeight + 40, height + 1)
        bottomMargin: PageInsets.bottom
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        ScrollBar.vertical: ScrollBar {}
        onDragEnded: if (contentY < -72) discover.refresh()

        Column {
            id: column
            x: 20
            y: 16
            width: Math.min(scroller.width - 40, 1100)
            spacing: 14

            // ---- search ----
            Item {
                objectName: "discover-search-box"
                width: parent.width
                height: 56
                // A glass capsule with the glass effect on, else a rounded box.
                LiquidGlassCapsule {
                    anchors.fill: parent
                    capsuleHeight: 56
                    visible: LiquidGlassScope.enabled
                    backdropSource: searchBackdrop
                }
                Rectangle {
                    anchors.fill: parent
                    visible: !LiquidGlassScope.enabled
                    radius: 22
                    color: Theme.surfaceContainerHigh
                    border.color: Theme.outlineVariant
                    border.width: 1
                }
                LibraryGlyph {
                    id: searchGlyph
                    anchors { left: parent.left; leftMargin: 18; verticalCenter: parent.verticalCenter }
                    name: "search"
                    size: 22
                    color: Theme.onSurfaceVariant
                }
                TextField {
                    id: searchInput
                    objectName: "discover-search-field"
                    anchors { left: searchGlyph.right; leftMargin: 10; right: openButton.left; rightMargin: 6
                              verticalCenter: parent.verticalCenter }
                    placeholderText: L10n.current.text("discover.searchHint")
                    placeholderTextColor: Theme.onSurfaceVariant
                    background: Item {}
                    color: Theme.onSurface
                    inputMethodHints: Qt.ImhNoPredictiveText
                    EnterKey.type: Qt.EnterKeySearch
                    onAccepted: page.openSearch()
                }
                ThemedToolButton {
                    id: openButton
                    objectName: "discover-search-open"
                    anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.current.text("discover.openTracks")
                    contentItem: ReportGlyph { name: "arrowForward"; size: 22; color: Theme.primary }
                    onClicked: page.openSearch()
                    // From the keyboard: Tab reaches it after the field,
                    // Space or Return opens the search.
                    focusPolicy: Qt.StrongFocus
                    readonly property bool takesActivationKeys: true
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onActiveFocusChanged: if (activeFocus) page.reveal(openButton)
                }
            }

            // ---- fallback notice ----
            Row {
                objectName: "discover-fallback-notice"
                visible: discover.showsFallback
                spacing: 10
                ReportGlyph { name: "libraryMusic"; size: 20; color: Theme.primary }
                Text {
                    textFormat: Text.PlainText
                    objectName: "discover-fallback-text"
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.current.text("discover.fallbackNotice")
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 13
                }
            }

            SectionHeading { title: L10n.current.text("discover.madeForYou"); key: "madeForYou"; target: "/tracks" }
            TrackRail { objectName: "discover-rail-madeForYou"; tracks: discover.madeForYou; listName: "madeForYou" }

            // ---- daily card ----
            Surface {
                objectName: "discover-daily-card"
                width: parent.width
                height: dailyColumn.implicitHeight + 32
                Column {
                    id: dailyColumn
                    x: 16; y: 16
                    width: parent.width - 32
                    spacing: 14
                    Item {
                        width: parent.width
                        height: 52
                        Rectangle {
                            id: dailyIcon
                            width: 48; height: 48; radius: 14
                            anchors.verticalCenter: parent.verticalCenter
                            color: Theme.primaryContainer
                            ReportGlyph { anchors.centerIn: parent; name: "calendarDay"; size: 26; color: Theme.onPrimaryContainer }
                        }
                        Column {
                            anchors { left: dailyIcon.right; leftMargin: 14; right: dailyPlay.left; rightMargin: 10
                                      verticalCenter: parent.verticalCenter }
                            spacing: 2
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                text: L10n.current.text("discover.dailyTitle")
                                color: Theme.onSurface
                                font.pixelSize: 18
                                font.weight: Font.Bold
                                elide: Text.ElideRight
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                text: L10n.current.text("discover.dailySubtitle")
                                color: Theme.onSurfaceVariant
                                font.pixelSize: 13
                                elide: Text.ElideRight
                            }
                        }
                        RoundButton {
                            id: dailyPlay
                            objectName: "discover-daily-play"
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            width: 48; height: 48
                            enabled: discover.daily.length > 0
                            ToolTip.visible: hovered
                            ToolTip.text: L10n.current.text("discover.play")
                            background: Rectangle {
                                radius: 24
                                color: dailyPlay.enabled ? Theme.primary : Theme.surfaceVariant
                            }
                            contentItem: LibraryGlyph {
                                name: "play"; size: 22
                                color: dailyPlay.enabled ? Theme.onPrimary : Theme.onSurfaceVariant
                            }
                            onClicked: discover.playDaily()
                        }
                    }
                    EmptyCard {
                        visible: discover.daily.length === 0
                        width: parent.width
                        text: L10n.current.text("discover.emptyRail")
                    }
                    ListView {
                        id: dailyList
                        objectName: "discover-daily-list"
                        visible: discover.daily.length > 0
                        width: parent.width
                        height: 78
                        orientation: ListView.Horizontal
                        spacing: 10
                        clip: true
                        model: discover.daily
                        activeFocusOnTab: true
                        readonly property int takesArrowKeys: Qt.Horizontal
                        Keys.onPressed: (event) => dailyKeys.handleKey(event)
                        ItemViewKeys {
                            id: dailyKeys
                            view: dailyList
                            enclosingView: scroller
                            onActivated: (index) => discover.playTile("daily", index)
                        }
                        delegate: Rectangle {
                            id: dailyTile
                            objectName: "discover-daily-tile-" + index
                            FocusRing { radius: dailyTile.radius; shown: dailyTile.ListView.isCurrentItem && dailyList.activeFocus }
                            width: 220
                            height: 78
                            radius: 14
                            color: dailyMouse.containsMouse ? Theme.surfaceContainer : "transparent"
                            Text {
                                textFormat: Text.PlainText
                                id: dailyNumber
                                objectName: "discover-daily-number"
                                anchors { left: parent.left; leftMargin: 6; verticalCenter: parent.verticalCenter }
                                width: 24
                                text: modelData.number
                                color: Theme.onSurfaceVariant
                                font.pixelSize: 14
                                font.weight: Font.Bold
                            }
                            LibraryTrackArtwork {
                                id: dailyArt
                                anchors { left: dailyNumber.right; leftMargin: 6; verticalCenter: parent.verticalCenter }
                                size: 50
                                cornerRadius: 8
                                letter: modelData.letter
                                pair: modelData.pair
                                source: discover.artworkSource(modelData.id, 50, Screen.devicePixelRatio)
                            }
                            Column {
                                anchors { left: dailyArt.right; leftMargin: 10; right: parent.right; rightMargin: 6
                                          verticalCenter: parent.verticalCenter }
                                Text { textFormat: Text.PlainText; width: parent.width; text: modelData.title; color: Theme.onSurface; font.pixelSize: 14; font.weight: Font.DemiBold; elide: Text.ElideRight }
                                Text { textFormat: Text.PlainText; width: parent.width; text: modelData.artist; color: Theme.onSurfaceVariant; font.pixelSize: 12; elide: Text.ElideRight }
                            }
                            MouseArea {
                                id: dailyMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: discover.playTile("daily", index)
                            }
                        }
                    }
                }
            }

            SectionHeading { title: L10n.current.text("discover.recentlyAdded"); key: "recentlyAdded"; target: "/tracks" }
            // Never filled from the library: empty, it says that nothing was
            // added lately (the library itself need not be empty).
            TrackRail {
                objectName: "discover-rail-recentlyAdded"
                tracks: discover.recentlyAdded
                listName: "recentlyAdded"
                emptyText: L10n.current.text("discover.noneRecentlyAdded")
            }

            // ---- ranking ----
            SectionHeading { title: L10n.current.text("discover.ranking"); key: "ranking"; target: "/report" }
            EmptyCard {
                objectName: "discover-ranking-empty"
                visible: discover.ranking.length === 0
                width: parent.width
                text: L10n.current.text("discover.emptyRanking")
            }
            Surface {
                objectName: "discover-ranking"
                visible: discover.ranking.length > 0
                width: parent.width
                height: rankingColumn.height + 16
                // All its rows are shown: the page scrolls, not the list.
                ListView {
                    id: rankingColumn
                    objectName: "discover-ranking-list"
                    y: 8
                    width: parent.width
                    height: contentHeight
                    interactive: false
                    keyNavigationEnabled: true
                    model: discover.ranking
                    activeFocusOnTab: true
                    readonly property int takesArrowKeys: Qt.Vertical
                    Keys.onPressed: (event) => rankingKeys.handleKey(event)
                    ItemViewKeys {
                        id: rankingKeys
                        view: rankingColumn
                        enclosingView: scroller
                        onActivated: (index) => discover.playTile("ranking", index)
                    }
                    delegate: Item {
                        id: rankingRow
                        objectName: "discover-ranking-row-" + index
                        width: rankingColumn.width
                        height: 60
                        FocusRing { radius: 12; shown: rankingRow.ListView.isCurrentItem && rankingColumn.activeFocus }
                        Text {
                            textFormat: Text.PlainText
                            id: rankText
                            objectName: "discover-ranking-rank"
                            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                            width: 30
                            horizontalAlignment: Text.AlignHCenter
                            text: modelData.rank
                            color: modelData.accent ? "#D5C8FF" : Theme.onSurfaceVariant
                            font.pixelSize: 18
                            font.weight: Font.Black
                        }
                        Column {
                            anchors { left: rankText.right; leftMargin: 14; right: rankBadge.left; rightMargin: 10
                                      verticalCenter: parent.verticalCenter }
                            Text { textFormat: Text.PlainText; width: parent.width; text: modelData.title; color: Theme.onSurface; font.pixelSize: 15; font.weight: Font.DemiBold; elide: Text.ElideRight }
                            Text { textFormat: Text.PlainText; width: parent.width; text: modelData.artist; color: Theme.onSurfaceVariant; font.pixelSize: 12; elide: Text.ElideRight }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: discover.playTile("ranking", index)
                        }
                        PlayBadge {
                            id: rankBadge
                            anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
                            onClicked: discover.playTile("ranking", index)
                        }
                        Rectangle {
                            visible: index < discover.ranking.length - 1
                            anchors { left: parent.left; leftMargin: 60; right: parent.right; bottom: parent.bottom }
                            height: 1
                            color: Theme.outlineVariant
                        }
                    }
                }
            }

            SectionHeading { title: L10n.current.text("discover.basedOnRecent"); key: "basedOnRecent"; target: "/tracks" }
            TrackRail { objectName: "discover-rail-basedOnRecent"; tracks: discover.basedOnRecent; listName: "basedOnRecent" }

            SectionHeading { title: L10n.current.text("discover.moreSongs"); key: "moreSongs"; target: "/tracks" }
            TrackRail { objectName: "discover-rail-moreSongs"; tracks: discover.moreSongs; listName: "moreSongs" }
        }
    }

    // ---- message bar ----
    Rectangle {
        id: snack
        objectName: "discover-snack"
        property string text
        function show(message) {
            text = message
            visible = true
            snackTimer.restart()
        }
        visible: false
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 24 + PageInsets.bottom }
        width: Math.min(parent.width - 48, snackText.implicitWidth + 40)
        height: 44
        radius: 10
        color: Theme.toastColor
        Text {
            textFormat: Text.PlainText
            id: snackText
            anchors.centerIn: parent
            text: snack.text
            color: Theme.onToastColor
            font.pixelSize: 14
        }
        Timer { id: snackTimer; interval: 3000; onTriggered: snack.visible = false }
    }

    // ---- parts ----

    component Surface: Rectangle {
        radius: 24
        color: Qt.rgba(Theme.surfaceContainerHigh.r, Theme.surfaceContainerHigh.g, Theme.surfaceContainerHigh.b, 0.92)
        border.color: Theme.outlineVariant
        border.width: 1
    }

    component EmptyCard: Surface {
        id: emptyCard
        property string text
        height: 64
        Row {
            anchors { left: parent.left; leftMargin: 18; verticalCenter: parent.verticalCenter }
            spacing: 12
            ReportGlyph { name: "sparkle"; size: 22; color: Theme.primary }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: emptyCard.text
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
            }
        }
    }

    component SectionHeading: Item {
        id: heading
        property string title
        property string key
        property string target
        width: column.width
        height: 40
        Text {
            textFormat: Text.PlainText
            objectName: "discover-heading-" + heading.key
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            text: heading.title
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.Bold
        }
        ThemedPushButton {
            id: viewAllButton
            objectName: "discover-viewall-" + heading.key
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            flat: true
            text: L10n.current.text("discover.viewAll")
            contentItem: Text {
                textFormat: Text.PlainText
                text: viewAllButton.text
                color: Theme.primary
                font.pixelSize: 14
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: page.viewAll(heading.target)
            // From the keyboard: Tab reaches it, Space or Return opens the
            // section's page; the page scrolls to show it.
            focusPolicy: Qt.StrongFocus
            readonly property bool takesActivationKeys: true
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onActiveFocusChanged: if (activeFocus) page.reveal(viewAllButton)
        }
    }

    component PlayBadge: Rectangle {
        id: badge
        signal clicked()
        width: 32
        height: 32
        radius: 16
        color: Theme.primary
        LibraryGlyph { anchors.centerIn: parent; name: "play"; size: 16; color: Theme.onPrimary }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: badge.clicked() }
    }

    component TrackRail: Item {
        id: rail
        property var tracks: []
        property string listName
        property string emptyText: L10n.current.text("discover.emptyRail")
        width: column.width
        height: tracks.length === 0 ? 64 : 244
        EmptyCard {
            objectName: rail.objectName + "-empty"
            visible: rail.tracks.length === 0
            width: parent.width
            text: rail.emptyText
        }
        ListView {
            id: railList
            objectName: rail.objectName + "-list"
            visible: rail.tracks.length > 0
            anchors.fill: parent
            orientation: ListView.Horizontal
            spacing: 12
            clip: true
            model: rail.tracks
            // From the keyboard: Tab reaches the rail, Left and Right move
            // the ring, Return plays the ringed track.
            activeFocusOnTab: true
            readonly property int takesArrowKeys: Qt.Horizontal
            Keys.onPressed: (event) => railKeys.handleKey(event)
            ItemViewKeys {
                id: railKeys
                view: railList
                enclosingView: scroller
                onActivated: (index) => discover.playTile(rail.listName, index)
            }
            delegate: Item {
                id: poster
                objectName: "discover-poster-" + rail.listName + "-" + index
                width: 138
                height: 244
                FocusRing { radius: 12; shown: poster.ListView.isCurrentItem && railList.activeFocus }
                // The artwork fills the poster above its two lines of text.
                LibraryTrackArtwork {
                    id: posterArt
                    size: 138
                    height: parent.height - posterTitle.height - posterArtist.height - 14
                    cornerRadius: 12
                    letter: modelData.letter
                    pair: modelData.pair
                    // Asked for at the box's longer edge: a picture smaller
                    // than the box would be blown up, its corners blurred.
                    source: discover.artworkSource(modelData.id, Math.max(posterArt.width, posterArt.height),
                                                   Screen.devicePixelRatio)
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: discover.playTile(rail.listName, index)
                }
                PlayBadge {
                    anchors { right: posterArt.right; bottom: posterArt.bottom; margins: 8 }
                    onClicked: discover.playTile(rail.listName, index)
                }
                Text {
                    id: posterTitle
                    textFormat: Text.PlainText
                    objectName: "discover-poster-title"
                    anchors { top: posterArt.bottom; topMargin: 8 }
                    width: parent.width
                    text: modelData.title
                    color: Theme.onSurface
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                Text {
                    id: posterArtist
                    textFormat: Text.PlainText
                    objectName: "discover-poster-artist"
                    anchors { top: posterTitle.bottom; topMargin: 3 }
                    width: parent.width
                    text: modelData.artist
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
            }
        }
    }
}
