import QtQuick
import QtQuick.Controls
import Moravine

// The full audiobook player (route /audiobooks/player): the loaded book and
// chapter of the audiobook player, its controls and the chapter list. From
// 960 units of page width the desktop layout (title row, stage, controls,
// the chapter panel beside them), below it the mobile layout (chapters in a
// bottom sheet). Without a book or a valid chapter only the no-book-chosen notice.
Rectangle {
    id: page
    objectName: "audiobook-player-page"
    property var routeParams
    property var routeQuery
    property var routeExtra
    property string routeLocation

    readonly property alias model: pageModel
    property bool chapterPanelShown: true
    property bool railHidden: false
    readonly property bool desktop: width >= 960
    readonly property Item scope: Navigation.desktopScopeOf(page)
    readonly property bool railHiddenInForce: scope ? scope.railHidden : railHidden
    readonly property bool compactWindow: (Window.window ? Window.window.width : width) < 700

    color: Theme.pageBackground

    function t(key, args) { return L10n.current.text(key, args || ({})) }

    AudiobookPlayerPageModel {
        id: pageModel
        onMessageRequested: (text) => messages.show(text)
    }
    // A failure the player reports (a chapter that cannot play, a rule that
    // was not saved, a position that did not follow) is shown as it comes.
    readonly property string playerError: pageModel.errorText
    onPlayerErrorChanged: if (playerError !== "") messages.show(playerError)
    MessageBar {
        id: messages
        objectName: "audiobook-player-message"
        textObjectName: "audiobook-player-message-text"
        z: 10
    }

    function openCast() {
        const request = pageModel.castRequest()
        if (!request.track) return
        // The casting feature provides the device sheet; until then the
        // lookup reports it as not built. The sheet casts the chapter given
        // here, with the book's chapters as its list and the current
        // chapter's place in it.
        const url = Router.viewUrl("CastDeviceSheet")
        if (url.toString() === "") return
        const component = Qt.createComponent(url)
        const sheet = component.createObject(page, { track: request.track, queue: request.queue,
                                                     queueIndex: request.queueIndex,
                                                     source: "audiobook" })
        if (sheet && sheet.open) sheet.open()
    }
    function toggleChapters() {
        if (page.desktop) {
            page.chapterPanelShown = !page.chapterPanelShown
        } else {
            const sheet = chapterSheetComponent.createObject(page)
            sheet.closed.connect(sheet.destroy)
            sheet.open()
        }
    }
    function close() {
        if (Router.canPop) Router.pop()
        else Router.go("/")
    }

    Text {
        textFormat: Text.PlainText
        objectName: "audiobook-player-empty"
        anchors.centerIn: parent
        visible: !pageModel.hasBook
        text: page.t("audiobookScreens.noBook")
        color: Theme.onSurfaceVariant
        font.pixelSize: 16
    }

    Loader {
        anchors.fill: parent
        active: pageModel.hasBook
        sourceComponent: page.desktop ? (page.scope ? desktopLayout : ownRailLayout) : mobileLayout
    }

    component TitleButtons: Row {
        spacing: 8
        AudiobookScreenIconButton {
            objectName: "audiobook-player-title-cast"
            tonal: true
            icon: "cast"
            tooltip: page.t("audiobookScreens.cast")
            onClicked: page.openCast()
        }
        AudiobookScreenIconButton {
            objectName: "audiobook-player-title-bookmark"
            tonal: true
            icon: "bookmarkAdd"
            tooltip: page.t("audiobookScreens.addBookmark")
            onClicked: pageModel.addBookmark()
        }
        AudiobookScreenIconButton {
            objectName: "audiobook-player-chapters-button"
            tonal: true
            icon: "queueMusic"
            tooltip: page.t("audiobookScreens.chapterList")
            onClicked: page.toggleChapters()
        }
    }

    component Stage: Item {
        id: stage
        readonly property real side: {
            const compact = page.compactWindow
            const s = Math.min(height * (compact ? 0.68 : 0.66), width * (compact ? 0.74 : 0.58))
            return Math.max(180, Math.min(compact ? 390 : 520, s))
        }
        Column {
            anchors.centerIn: parent
            spacing: 14
            AudiobookScreenCover {
                objectName: "audiobook-player-cover"
                anchors.horizontalCenter: parent.horizontalCenter
                width: stage.side
                height: stage.side
                radius: page.compactWindow ? 24 : 28
                decodeSize: 1024
                url: pageModel.coverUrl
                cacheKey: pageModel.coverKey
                title: pageModel.bookTitle
            }
            Text {
                textFormat: Text.PlainText
                objectName: "audiobook-player-chapter-title"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(620, stage.width)
                horizontalAlignment: Text.AlignHCenter
                text: pageModel.chapterTitle
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: 22
                font.weight: Font.Black
            }
            Text {
                textFormat: Text.PlainText
                objectName: "audiobook-player-chapter-line"
                anchors.horizontalCenter: parent.horizontalCenter
                text: pageModel.chapterLine
                color: Theme.onSurfaceVariant
                font.pixelSize: 14
            }
        }
    }

    Component {
        id: desktopLayout
        Item {
            objectName: "audiobook-player-desktop"
            Item {
                id: column
                anchors { left: parent.left; top: parent.top; bottom: parent.bottom; margins: 16 }
                anchors.right: panelHolder.left
                anchors.rightMargin: panelHolder.width > 0 ? 12 : 16
                Row {
                    id: titleRow
                    width: parent.width
                    height: 48
                    spacing: 8
                    Item { width: page.railHiddenInForce ? 52 : 0; height: 1 }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "audiobook-player-book-title"
                        width: titleRow.width - (page.railHiddenInForce ? 60 : 0) - buttons.width - 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: pageModel.bookTitle
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.onSurface
                        font.pixelSize: 22
                        font.weight: Font.ExtraBold
                    }
                    TitleButtons { id: buttons; anchors.verticalCenter: parent.verticalCenter }
                }
                Stage {
                    anchors { left: parent.left; right: parent.right; top: titleRow.bottom; bottom: controls.top }
                }
                AudiobookPlayerControls {
                    id: controls
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                    model: pageModel
                    onCastRequested: page.openCast()
                }
            }
            Item {
                id: panelHolder
                objectName: "audiobook-chapter-panel-holder"
                anchors { right: parent.right; top: parent.top; bottom: parent.bottom; margins: 16 }
                width: page.chapterPanelShown ? 328 : 0
                clip: true
                Behavior on width { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
                AudiobookChapterPanel {
                    id: desktopChapterPanel
                    width: 328
                    height: parent.height
                    model: pageModel
                    onCloseRequested: page.chapterPanelShown = false
                    Connections {
                        target: page
                        function onChapterPanelShownChanged() {
                            if (page.chapterPanelShown) desktopChapterPanel.reset()
                        }
                    }
                }
            }
        }
    }

    Component {
        id: ownRailLayout
        PlayerDesktopNavigationScaffold {
            destination: ""
            compact: Navigation.compactMode
            railHidden: page.railHidden
            canSwitchMode: true
            canCollapseRail: true
            canExpandRail: true
            onSelected: (d) => Router.go(Navigation.routeOf(d))
            onOpenRoute: (route) => Router.push(route)
            onSwitchMode: Navigation.togglePlayerModeThenGo("/tracks", page)
            onCollapseRail: page.railHidden = !page.railHidden
            onExpandRail: page.railHidden = false
            Loader { anchors.fill: parent; sourceComponent: desktopLayout }
        }
    }

    Component {
        id: mobileLayout
        Item {
            objectName: "audiobook-player-mobile"
            Row {
                id: topRow
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
                height: 48
                spacing: 6
                AudiobookScreenIconButton {
                    objectName: "audiobook-player-back"
                    anchors.verticalCenter: parent.verticalCenter
                    tonal: true
                    icon: "chevronDown"
                    tooltip: page.t("audiobookScreens.back")
                    onClicked: page.close()
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "audiobook-player-book-title"
                    anchors.verticalCenter: parent.verticalCenter
                    width: topRow.width - 46 - mobileButtons.width - 12
                    horizontalAlignment: Text.AlignHCenter
                    text: pageModel.bookTitle
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.onSurface
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                }
                TitleButtons { id: mobileButtons; anchors.verticalCenter: parent.verticalCenter }
            }
            Stage {
                anchors { left: parent.left; right: parent.right; top: topRow.bottom; bottom: mobileControls.top; margins: 12 }
            }
            AudiobookPlayerControls {
                id: mobileControls
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 12 }
                model: pageModel
                onCastRequested: page.openCast()
            }
        }
    }

    Component {
        id: chapterSheetComponent
        PlayerBottomSheet {
            id: chapterSheet
            objectName: "audiobook-chapter-sheet"
            heightFactor: 0.82
            Rectangle {
                objectName: "audiobook-chapter-sheet-handle"
                x: (chapterSheet.width - width) / 2
                y: 6
                width: 40
                height: 4
                radius: 2
                color: Theme.alpha(Theme.onSurface, 0.3)
            }
            AudiobookChapterPanel {
                y: 14
                width: chapterSheet.width
                height: chapterSheet.height - 14
                // The sheet is the panel's frame: no card of its own in it.
                color: "transparent"
                border.width: 0
                model: pageModel
                onCloseRequested: chapterSheet.close()
            }
        }
    }
}
