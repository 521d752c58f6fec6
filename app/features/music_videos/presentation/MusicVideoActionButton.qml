import QtQuick
import QtQuick.Controls
import Moravine

// The player's music-video button beside the favourite button (music mode
// only): one linked video plays at once, several ask which version, none
// opens the sheet that searches the server's videos and links one.
Item {
    id: button
    objectName: "player-mv-action"
    property string trackId
    property string trackTitle
    property string trackArtist
    property real iconSize: 21
    readonly property bool linked: actions.linked

    visible: actions.musicMode
    implicitWidth: visible ? 40 : 0
    implicitHeight: visible ? 40 : 0

    // The sheets belong to the song they were opened for: when the player
    // moves on to another song they close, so that neither a version of
    // the old song nor a link to it is made for the new one.
    property var openSheets: []
    function keepSheet(sheet) {
        openSheets = openSheets.filter((s) => !!s).concat([sheet])
        sheet.open()
    }
    onTrackIdChanged: {
        const sheets = openSheets
        openSheets = []
        for (const sheet of sheets) if (sheet) sheet.close()
    }

    function showMessage(text) {
        const win = button.Window.window
        const host = win ? win.contentItem : button
        messageComponent.createObject(host).show(text)
    }

    MvActionButtonModel {
        id: actions
        trackId: button.trackId
        trackTitle: button.trackTitle
        trackArtist: button.trackArtist
        onBindSheetRequested: {
            const win = button.Window.window
            button.keepSheet(bindSheet.createObject(win ? win.contentItem : button, { trackTitle: button.trackTitle, trackArtist: button.trackArtist }))
        }
        onVersionSheetRequested: (entries) => {
            const win = button.Window.window
            button.keepSheet(versionSheet.createObject(win ? win.contentItem : button, { entries: entries }))
        }
        onMessageRequested: (text) => button.showMessage(text)
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.alpha(Theme.onSurface, tap.pressed ? 0.14 : 0.07)
    }
    MvIcon {
        anchors.centerIn: parent
        name: actions.linked ? "movieFilled" : "movie"
        size: button.iconSize
        color: actions.linked ? Theme.onSurface : Theme.alpha(Theme.onSurface, 0.45)
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: actions.press()
    }
    ToolTip.visible: tap.containsMouse
    ToolTip.delay: 500
    ToolTip.text: L10n.current.text(actions.linked ? "mv.musicVideo" : "mv.tapToLink")

    Component {
        id: bindSheet
        MvBindSheet { onChosen: (video) => actions.linkAndPlay(video) }
    }
    Component {
        id: versionSheet
        MvVersionSheet { onChosen: (mvId) => actions.playVersion(mvId) }
    }
    Component {
        id: messageComponent
        MessageBar {
            textObjectName: "mv-action-message"
            onVisibleChanged: if (!visible) destroy()
        }
    }
}
