import QtQuick
import Moravine

// The full player (route /player). On every size change it picks its
// layout: driving when driving mode is on, desktop from 960 units of width,
// landscape when wider than high, else portrait. Every layout lies on the
// immersive backdrop; the portrait and landscape layouts sit in the dismiss
// shell (the portrait stage drives it). The page
// never pops plainly: back, Escape and every close action close it back to
// the library (pop when possible, else "/").
//
// The queue, collections and quality sheets open over the window; the
// desktop queue column and its shown state survive layout switches.
Item {
    id: page
    objectName: "player-page"
    property var routeParams
    property var routeQuery
    property var routeExtra
    property string routeLocation

    PlayerPageModel {
        id: pageModel
        // Hidden under the lyrics page, or the window unseen (minimised or
        // covered), the slider and the times stand still; they catch up
        // when they show again.
        followsPosition: page.visible && exposure.shown
        onMessageRequested: (text) => messages.show(text)
    }
    WindowExposure { id: exposure; item: page }
    MessageBar {
        id: messages
        objectName: "player-page-message"
        textObjectName: "player-page-message-text"
    }
    // What the page's panels have to say (the information panel's "Path
    // copied") shows in the page's message bar, for `durationMs` when given.
    function showMessage(text, durationMs) { messages.show(text, durationMs) }
    readonly property PlayerPageModel model: pageModel
    // Driving mode read here too, so that switching it on while the page is
    // open changes the layout at once (not only at the next resize).
    readonly property string layoutName: pageModel.drivingMode ? "driving" : pageModel.layoutFor(width, height)
    property bool showDesktopQueue: true
    property bool navigationRailHidden: false
    readonly property QtObject dismiss: QtObject {
        objectName: "player-dismiss-progress"
        property real progress: 0
    }

    // The page takes the keys when it opens, so that Escape closes it also
    // when there is nothing to go back to.
    focus: true
    Component.onCompleted: Qt.callLater(() => { if (page.visible) page.forceActiveFocus() })
    onVisibleChanged: if (visible) forceActiveFocus()
    Keys.onEscapePressed: closeToLibrary()
    Keys.onBackPressed: closeToLibrary()

    function closeToLibrary() {
        if (!page.visible && !page.parent) return
        // The portrait cover flies back into the mini player disc.
        ArtworkFlight.requestDeparture("moravine-player-artwork-hero")
        if (Router.canPop) Router.pop()
        else Router.go("/")
    }
    function openDetails() {
        if (pageModel.detailsRoute !== "") Router.push(pageModel.detailsRoute, pageModel.detailsExtra())
    }
    function openLyrics() {
        if (pageModel.lyricsRoute !== "") Router.push(pageModel.lyricsRoute)
    }
    function showQueueSheet() { return sheets.openQueue() }
    function showQualitySheet() { return sheets.openQuality() }
    function showCollectionsSheet() {
        const sheet = collectionsComponent.createObject(page)
        if (!sheet) return null
        sheet.closed.connect(sheet.destroy)
        sheet.open()
        return sheet
    }
    function openCastSheet() {
        const url = Router.viewUrl("CastDeviceSheet")
        if (url.toString() === "") return
        const component = Qt.createComponent(url)
        const sheet = component.createObject(page, { trackId: pageModel.trackId })
        if (sheet && sheet.open) sheet.open()
    }

    PlayerSheets {
        id: sheets
        anchor: page
        backdrop: page
    }
    Component {
        id: collectionsComponent
        PlayerCollectionsSheet { model: pageModel }
    }

    Loader {
        id: layoutLoader
        objectName: "player-layout-" + page.layoutName
        anchors.fill: parent
        sourceComponent: page.layoutName === "driving" ? drivingLayout
                       : page.layoutName === "desktop" ? desktopLayout
                       : page.layoutName === "landscape" ? landscapeLayout : portraitLayout
    }

    Component {
        id: drivingLayout
        Rectangle {
            color: Theme.pageBackground
            ImmersiveBackdrop {
                anchors.fill: parent
                artworkUrl: pageModel.artworkUrl
                artworkKey: pageModel.trackId
                PlayerDrivingLayout {
                    anchors.fill: parent
                    model: pageModel
                    onCloseRequested: page.closeToLibrary()
                    onQueueRequested: page.showQueueSheet()
                    onDetailsRequested: page.openDetails()
                    onOpenLyricsRequested: page.openLyrics()
                }
            }
        }
    }
    Component {
        id: desktopLayout
        PlayerDesktopLayout {
            readonly property Item scope: Navigation.desktopScopeOf(page)
            model: pageModel
            showQueue: page.showDesktopQueue
            railHidden: scope ? scope.railHidden : page.navigationRailHidden
            onToggleQueue: page.showDesktopQueue = !page.showDesktopQueue
            onOpenLyricsRequested: page.openLyrics()
            onCastRequested: page.openCastSheet()
            onQualityRequested: page.showQualitySheet()
        }
    }
    Component {
        id: landscapeLayout
        PlayerDismissShell {
            dismiss: page.dismiss
            ImmersiveBackdrop {
                anchors.fill: parent
                artworkUrl: pageModel.artworkUrl
                artworkKey: pageModel.trackId
                PlayerLandscapeLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    model: pageModel
                    onCloseRequested: page.closeToLibrary()
                    onQueueRequested: page.showQueueSheet()
                    onCollectionsRequested: page.showCollectionsSheet()
                    onCastRequested: page.openCastSheet()
                    onDetailsRequested: page.openDetails()
                    onOpenLyricsRequested: page.openLyrics()
                    onQualityRequested: page.showQualitySheet()
                }
            }
        }
    }
    Component {
        id: portraitLayout
        PlayerDismissShell {
            dismiss: page.dismiss
            ImmersiveBackdrop {
                anchors.fill: parent
                artworkUrl: pageModel.artworkUrl
                artworkKey: pageModel.trackId
                PlayerMobileLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    model: pageModel
                    dismiss: page.dismiss
                    onCloseRequested: page.closeToLibrary()
                    onQueueRequested: page.showQueueSheet()
                    onCollectionsRequested: page.showCollectionsSheet()
                    onCastRequested: page.openCastSheet()
                    onDetailsRequested: page.openDetails()
                    onOpenLyricsRequested: page.openLyrics()
                    onQualityRequested: page.showQualitySheet()
                }
            }
        }
    }
}
