import QtQuick
import QtQuick.Controls
import Moravine

// The full-screen lyrics page. On "/player/lyrics/:trackId" it follows the
// playing track (the route's track while nothing plays); on
// "/library-lyrics/:trackId" it shows the route's track. Timed lyrics show
// as an auto-following list, untimed ones as selectable text, none as an
// empty state. The top bar opens the online search and the offset sheet.
// While the page exists it keeps the display awake when the preference
// asks.
Rectangle {
    id: page
    objectName: "lyrics-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: true
    // Follow mode unless the route says otherwise.
    property bool followCurrentTrack: !String(routeLocation).startsWith("/library-lyrics/")

    readonly property alias model: pageModel
    readonly property Item body: bodyLoader.item
    property RemoteLyricsSheet remoteSheet: null

    color: Theme.pageBackground

    LyricsPageModel {
        id: pageModel
        routeTrackId: page.routeParams && page.routeParams.trackId !== undefined ? String(page.routeParams.trackId) : ""
        followCurrentTrack: page.followCurrentTrack
    }

    function openOnlineSearch() {
        if (page.remoteSheet) return page.remoteSheet
        const sheet = remoteSheetComponent.createObject(page, {
            trackId: pageModel.shownTrackId,
            title: pageModel.searchTitle(),
            artist: pageModel.searchArtist()
        })
        page.remoteSheet = sheet
        sheet.open()
        return sheet
    }
    function openOffsetSheet() { offsetSheet.open() }

    Component {
        id: remoteSheetComponent
        RemoteLyricsSheet {
            onChangedOnline: {
                pageModel.lyricsChangedOnline()
                toast.show(L10n.current.text("lyrics.updated"))
            }
        }
    }
    LyricsOffsetSheet { id: offsetSheet; page: pageModel }

    // ---- top bar ----
    Item {
        id: bar
        width: parent.width
        height: 56
        LyricsIconButton {
            id: back
            visible: page.backButtonVisible
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            icon: "back"
            onClicked: Router.pop()
        }
        Text {
            anchors.left: back.visible ? back.right : parent.left
            anchors.leftMargin: back.visible ? 4 : 20
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.current.text("lyrics.pageTitle")
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.Bold
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            LyricsIconButton {
                objectName: "search-online-lyrics"
                icon: "searchWeb"
                tooltip: L10n.current.text("lyrics.searchOnline")
                onClicked: page.openOnlineSearch()
            }
            LyricsIconButton {
                objectName: "open-lyrics-offset-controls"
                icon: "tune"
                tooltip: L10n.current.text("lyrics.timing")
                onClicked: page.openOffsetSheet()
            }
        }
    }

    // ---- body: rebuilt for every track and after every online change ----
    Loader {
        id: bodyLoader
        objectName: "lyrics-body"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        readonly property string key: "lyrics-" + pageModel.shownTrackId + "-" + pageModel.reloadCount
        readonly property string view: pageModel.lyricsStatus === "loading" ? "loading"
                                      : pageModel.lyricsStatus === "error" ? "error"
                                      : pageModel.displayText === "" ? "empty"
                                      : pageModel.hasTimestamps ? "timed" : "untimed"
        onKeyChanged: { sourceComponent = undefined; sourceComponent = _componentFor(view) }
        onViewChanged: sourceComponent = _componentFor(view)
        Component.onCompleted: sourceComponent = _componentFor(view)
        function _componentFor(s) {
            return s === "loading" ? loadingView : s === "error" ? errorView : s === "empty" ? emptyView
                 : s === "timed" ? timedView : untimedView
        }
    }

    Component {
        id: loadingView
        // The shared loading view: a centred indicator over "Loading...".
        LoadingState { objectName: "lyrics-loading" }
    }
    Component {
        id: errorView
        // The shared failure view: a cloud-off icon over the title and the
        // message (already in the user's words), centred in the body.
        AsyncValueView {
            objectName: "lyrics-error"
            error: pageModel.errorText
        }
    }
    Component {
        id: emptyView
        // The shared empty view, centred in the body, with the online search
        // as its action.
        Item {
            EmptyState {
                objectName: "lyrics-empty"
                anchors.centerIn: parent
                icon: "lyrics"
                title: L10n.current.text("lyrics.emptyTitle")
                message: L10n.current.text("lyrics.emptyMessage")
                action: Component {
                    SheetButton {
                        objectName: "search-online-lyrics-empty"
                        text: L10n.current.text("lyrics.searchOnlineButton")
                        onClicked: page.openOnlineSearch()
                    }
                }
            }
        }
    }
    Component {
        id: timedView
        TimedLyricsList {
            trackId: pageModel.shownTrackId
            content: pageModel.content
        }
    }
    Component {
        id: untimedView
        Flickable {
            objectName: "lyrics-untimed"
            contentHeight: untimedColumn.implicitHeight
            clip: true
            Column {
                id: untimedColumn
                x: 24
                width: page.width - 48
                topPadding: 24
                bottomPadding: 24
                spacing: 12
                LyricsIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "alignLeft"; size: 48; color: Theme.secondary }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: L10n.current.text("lyrics.untimedNote")
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                }
                SheetButton {
                    objectName: "search-online-lyrics-untimed"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: L10n.current.text("lyrics.searchOnlineButton")
                    onClicked: page.openOnlineSearch()
                }
                TextEdit {
                    id: untimedText
                    objectName: "lyrics-untimed-text"
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: pageModel.displayText
                    horizontalAlignment: pageModel.textAlign & Qt.AlignHorizontal_Mask
                    color: Theme.onSurface
                    font.pixelSize: 16
                    TextLineHeight { document: untimedText.textDocument; factor: 1.7 }
                }
            }
        }
    }

    LyricsToast { id: toast; objectName: "lyrics-page-toast" }
}
