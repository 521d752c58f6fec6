import QtQuick
import QtQuick.Controls
import Moravine

// The full-window music-video player: the picture on black with the gesture
// stage around it, a top bar (close, title, cast, manage) and the control
// deck (progress, times, transport, audio-role chips), which fade in and out
// together. Shown by openMusicVideoPlayer over the whole window; the close
// button answers the video's position, any other way out (Escape) none.
Popup {
    id: page
    objectName: "mv-player-page"
    property QtObject completion: null
    property MusicVideoPlayerPageModel model: null
    readonly property MoravineVideoPlayerController player: model ? model.controller : null
    property string answer: ""
    readonly property bool landscape: width > height

    function closeWithPosition() {
        answer = String(model.closePosition())
        close()
    }

    x: 0
    y: 0
    width: parent ? parent.width : 800
    height: parent ? parent.height : 600
    padding: 0
    modal: openSheets === 0
    focus: true
    closePolicy: Popup.CloseOnEscape
    // The page's own black covers the whole window: no dimmer under it.
    dim: false
    enter: null
    exit: null
    background: Rectangle { color: "black"; visible: !page.pictureShown }
    onOpened: hideWhatLiesUnder()
    onAboutToHide: showWhatLiesUnder()
    onClosed: if (completion) completion.finish(answer)
    Component.onDestruction: showWhatLiesUnder()

    // While the page is open, the window's content under it (the shell and
    // its pages) is left transparent, so that no frame draws it: the page
    // covers all of it. Popups over the window stay as they are.
    property var coveredItems: []
    function hideWhatLiesUnder() {
        showWhatLiesUnder()
        const host = page.parent
        if (!host) return
        const covered = []
        for (let i = 0; i < host.children.length; ++i) {
            const item = host.children[i]
            if (item === page.Overlay.overlay || item.opacity === 0) continue
            covered.push({ item: item, opacity: item.opacity })
            item.opacity = 0
        }
        coveredItems = covered
    }
    function showWhatLiesUnder() {
        const covered = coveredItems
        coveredItems = []
        for (const entry of covered) if (entry.item) entry.item.opacity = entry.opacity
    }
    // The picture covers its cover and its black once it has faded in.
    readonly property bool pictureShown: surface.opacity >= 1

    // Subtitles drawn in the picture stay above the bottom panel while the
    // controls show, so they never cover the transport buttons.
    readonly property real subtitleClearance: model && model.controlsVisible && height > 0
                                              ? Math.min(0.9, bottomPanel.height / height) : 0
    onSubtitleClearanceChanged: if (player) player.setSubtitleClearance(subtitleClearance)
    onPlayerChanged: if (player) player.setSubtitleClearance(subtitleClearance)

    // A sheet of the top bar is opened for the video on screen and stays
    // open, naming that video, when the page moves on to the next one,
    // until the user closes it.
    // While a sheet is open the page lets go of its modality: the sheet,
    // modal itself, keeps input from everything beneath it, and a modal page
    // under it would swallow the wheel meant for the sheet's content.
    property int openSheets: 0
    function openSheet(component) {
        const sheet = component.createObject(page.contentItem, { video: page.model.currentVideo() })
        page.openSheets += 1
        sheet.closed.connect(() => { page.openSheets -= 1 })
        sheet.open()
    }

    Connections {
        target: page.model
        function onMessageRequested(text) { messages.show(text) }
    }

    contentItem: Item {
        id: content
        focus: true
        function showMessage(text) { messages.show(text) }
        Keys.onPressed: (event) => {
            if (!page.model) return
            switch (event.key) {
            case Qt.Key_Left: page.model.keySeek(-5); break
            case Qt.Key_Right: page.model.keySeek(5); break
            case Qt.Key_Up: page.model.keyVolume(0.1); hintTimer.restart(); break
            case Qt.Key_Down: page.model.keyVolume(-0.1); hintTimer.restart(); break
            case Qt.Key_Space: page.model.togglePlayback(); break
            case Qt.Key_Escape: page.close(); break
            default: return
            }
            event.accepted = true
        }
        Timer { id: hintTimer; interval: 900; onTriggered: if (page.model) page.model.clearGestureHint() }

        // ---- gesture stage with the picture ----
        Item {
            id: stage
            objectName: "mv-gesture-stage"
            anchors.fill: parent

            // Cover, then the picture once its first frame is drawn.
            Image {
                objectName: "mv-player-cover"
                anchors.fill: parent
                source: page.model && page.model.coverUrl
                        ? ArtworkImages.source(page.model.coverUrl, "mv:" + page.model.mvId, 1024) : ""
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                visible: status === Image.Ready && !page.pictureShown
            }
            Rectangle {
                anchors.fill: parent
                color: "black"
                opacity: surface.opacity
                visible: !page.pictureShown
            }
            MvVideoSurfaceItem {
                id: surface
                objectName: "mv-player-surface"
                anchors.fill: parent
                controller: page.player
                // A new position alone moves the slider and the time with
                // the next picture, in the frame that draws it.
                onPictureArrived: if (page.model) page.model.frameComing()
                opacity: page.player && page.player.ready ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 220 } }
            }
            Text {
                objectName: "mv-player-error"
                anchors.centerIn: parent
                width: parent.width - 48
                visible: page.player !== null && page.player.errorMessage !== ""
                text: page.player ? page.player.errorMessage : ""
                textFormat: Text.PlainText
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 15
            }
            BusyIndicator {
                anchors.centerIn: parent
                running: visible
                visible: page.player !== null && page.player.buffering && page.player.errorMessage === ""
            }

            MouseArea {
                id: gestures
                anchors.fill: parent
                property bool moved: false
                property point pressedAt
                onPressed: (mouse) => {
                    moved = false
                    pressedAt = Qt.point(mouse.x, mouse.y)
                    page.model.gestureStarted(width, height, mouse.x, mouse.y)
                }
                onPositionChanged: (mouse) => {
                    if (Math.abs(mouse.x - pressedAt.x) > 4 || Math.abs(mouse.y - pressedAt.y) > 4) moved = true
                    page.model.gestureMoved(mouse.x, mouse.y)
                }
                onReleased: page.model.gestureEnded()
                onCanceled: page.model.gestureEnded()
                onClicked: if (!moved) singleTap.restart()
                onDoubleClicked: {
                    singleTap.stop()
                    if (!moved) page.model.togglePlayback()
                }
                Timer { id: singleTap; interval: 260; onTriggered: page.model.toggleControls() }
            }
            Rectangle {
                anchors.fill: parent
                color: "black"
                visible: page.model && page.model.dim > 0
                opacity: page.model ? page.model.dim : 0
            }
            Rectangle {
                objectName: "mv-gesture-hint-box"
                visible: page.model && page.model.gestureHint !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                y: parent.height / 2 - parent.height / 2 * 0.55 - height / 2
                width: hint.implicitWidth + 32
                height: hint.implicitHeight + 18
                radius: 20
                color: Qt.rgba(0, 0, 0, 0.62)
                Text {
                    id: hint
                    objectName: "mv-gesture-hint"
                    anchors.centerIn: parent
                    text: page.model ? page.model.gestureHint : ""
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 14
                }
            }
        }

        // ---- top bar ----
        // The bar lies on a scrim that stays dark behind its two lines and
        // fades out below them, so the title and the artist read over the
        // brightest picture.
        Rectangle {
            id: topBar
            objectName: "mv-player-top-bar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 104
            opacity: page.model && page.model.controlsVisible ? 1 : 0
            visible: opacity > 0
            enabled: page.model && page.model.controlsVisible
            Behavior on opacity { NumberAnimation { duration: 180 } }
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.8) }
                GradientStop { position: 0.62; color: Qt.rgba(0, 0, 0, 0.66) }
                GradientStop { position: 1; color: "transparent" }
            }
            Row {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: 72
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 4
                MvRoundButton {
                    objectName: "mv-player-close"
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "close"
                    tip: L10n.current.text("mv.close")
                    onClicked: page.closeWithPosition()
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 3 * 44 - 24
                    spacing: 2
                    Text {
                        objectName: "mv-player-title"
                        width: parent.width
                        text: page.model ? page.model.title : ""
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        objectName: "mv-player-subtitle"
                        width: parent.width
                        visible: text !== ""
                        text: page.model ? page.model.subtitleLine : ""
                        textFormat: Text.PlainText
                        color: Qt.rgba(1, 1, 1, 0.72)
                        font.pixelSize: 12
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                MvRoundButton {
                    objectName: "mv-player-cast"
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "cast"
                    tip: L10n.current.text("mv.castPlay")
                    onClicked: page.openSheet(castSheet)
                }
                MvRoundButton {
                    objectName: "mv-player-manage"
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "moreVert"
                    tip: L10n.current.text("mv.management")
                    onClicked: page.openSheet(manageSheet)
                }
            }
        }

        // ---- bottom panel ----
        Rectangle {
            id: bottomPanel
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Math.min(panelColumn.implicitHeight + 32, page.landscape ? parent.height : parent.height * 0.52)
            opacity: page.model && page.model.controlsVisible ? 1 : 0
            visible: opacity > 0
            enabled: page.model && page.model.controlsVisible
            Behavior on opacity { NumberAnimation { duration: 180 } }
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 0.35; color: Qt.rgba(0, 0, 0, 0.55) }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.85) }
            }
            Column {
                id: panelColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 12
                spacing: 6
                Text {
                    objectName: "mv-lyrics-preview"
                    visible: !page.landscape && text !== ""
                    x: 20
                    width: parent.width - 40
                    topPadding: 6
                    text: page.model ? page.model.lyricsPreview : ""
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.pixelSize: 13
                    lineHeight: 1.5
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                MvControlDeck {
                    width: parent.width
                    model: page.model
                }
            }
        }

        MessageBar { id: messages; textObjectName: "mv-player-message" }
    }

    Component { id: castSheet; MvCastSheet {} }
    Component { id: manageSheet; MvManageSheet {} }
}
