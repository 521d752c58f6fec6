import QtQuick
import QtQuick.Controls
import Moravine

// The cast device sheet: every remote output for one track (and the list it
// belongs to). A dialog on windows at least 700 wide, a bottom sheet below.
// The refreshes start once the first frame is on screen; the sheet removes
// itself when it is closed. Its notices go to the window's message bar, so
// one that closes the sheet is still read and then goes away.
//
// The caller gives the track (a map with id, title, artist, album,
// durationSeconds, artworkUrl, or an id), the list it belongs to (maps or
// ids) and the track's index in that list; with `source: "audiobook"` and
// no track, the loaded book's chapters from the current one. With only
// `trackId`, the music player's track and queue.
//
//   const sheet = component.createObject(page, { track: t, queue: q, queueIndex: i })
//   sheet.open()
Popup {
    id: sheet
    property string trackId: ""
    property var track
    // "player" or "audiobook".
    property string source: "player"
    property var queue
    property int queueIndex: 0
    property bool destroyOnClose: true
    readonly property alias model: sheetModel

    readonly property real areaWidth: parent ? parent.width : 0
    readonly property real areaHeight: parent ? parent.height : 0
    readonly property bool dialogMode: areaWidth >= 700

    objectName: "cast-device-sheet"
    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: dialogMode ? Math.min(480, areaWidth - 32) : areaWidth
    height: dialogMode ? Math.min(600, areaHeight - 32) : areaHeight * 0.75
    x: (areaWidth - width) / 2
    y: dialogMode ? (areaHeight - height) / 2 : areaHeight - height

    // Leaving the sheet: it closes first, then the route opens.
    function navigate(route) {
        // A plug-in page with the plug-in centre off: say so and offer the
        // switch, asked over the window: the prompt outlives the sheet,
        // which goes as it closes.
        if (route.startsWith("/plugins") && !Navigation.musicDownloadSearchEnabled) {
            const host = sheet.parent
            sheet.close()
            WindowMessages.askPluginCentre(host, route)
            return
        }
        sheet.close()
        Router.push(route)
    }

    CastSheetModel {
        id: sheetModel
        onNoticeChanged: WindowMessages.show(sheet.parent ? sheet.parent : sheet.contentItem, sheetModel.notice)
        onCloseRequested: sheet.close()
        onManualAdded: {
            manualField.text = ""
            content.showManualInput = false
        }
    }
    Component.onCompleted: {
        sheetModel.audiobookSource = source === "audiobook"
        if (track !== undefined && track !== null && track !== "")
            sheetModel.useGiven(track, queue === undefined || queue === null ? [] : queue, queueIndex)
        else if (source === "audiobook") sheetModel.useAudiobookChapters()
        else if (trackId !== "") sheetModel.trackId = trackId
    }
    onClosed: if (destroyOnClose) sheet.destroy()

    // A frame is asked for so that the refreshes start even when nothing
    // else changes on screen.
    onOpened: {
        const window = sheet.contentItem.Window.window
        if (window) window.update()
    }
    property bool _started: false
    Connections {
        target: sheet.opened && !sheet._started ? sheet.contentItem.Window.window : null
        function onFrameSwapped() {
            if (sheet._started) return
            sheet._started = true
            sheetModel.start()
        }
    }

    background: Rectangle {
        color: sheet.dialogMode ? Theme.dialogColor : Theme.sheetColor
        radius: sheet.dialogMode ? 28 : Theme.sheetRadius
        border.width: 1
        border.color: Theme.alpha(Theme.outlineVariant, 0.6)
        // A bottom sheet is square at its lower edge.
        Rectangle {
            visible: !sheet.dialogMode
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: parent.radius
            color: parent.color
        }
    }

    contentItem: Item {
        id: content
        property bool showManualInput: false

        Item {
            id: header
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
            height: 48
            PlayerIcon {
                id: castGlyph
                anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                name: "cast"; size: 26
                color: Theme.primary
            }
            Column {
                anchors { left: castGlyph.right; leftMargin: 12; right: refresh.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                Text {
                    width: parent.width
                    text: L10n.current.text("castScreen.title")
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                    font.pixelSize: 17
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "cast-sheet-header-line"
                    width: parent.width
                    text: sheetModel.headerText
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            Item {
                id: refresh
                anchors { right: closeButton.left; verticalCenter: parent.verticalCenter }
                width: 40; height: 40
                PlayerIconButton {
                    objectName: "cast-sheet-rescan"
                    anchors.centerIn: parent
                    visible: !sheetModel.discovering
                    enabled: !sheetModel.discovering
                    icon: "sync"; iconSize: 20
                    tooltip: L10n.current.text("castScreen.rescan")
                    onClicked: sheetModel.rescan()
                }
                BusyIndicator {
                    objectName: "cast-sheet-scanning"
                    anchors.centerIn: parent
                    width: 22; height: 22
                    visible: sheetModel.discovering
                    running: visible
                }
            }
            PlayerIconButton {
                id: closeButton
                objectName: "cast-sheet-close"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                icon: "close"; iconSize: 20
                tooltip: L10n.current.text("castScreen.close")
                onClicked: sheet.close()
            }
        }
        Rectangle {
            id: divider
            anchors { left: parent.left; right: parent.right; top: header.bottom; topMargin: 8 }
            height: 1
            color: Theme.alpha(Theme.outlineVariant, 0.6)
        }
        Flickable {
            id: flick
            objectName: "cast-sheet-list"
            anchors { left: parent.left; right: parent.right; top: divider.bottom; bottom: parent.bottom }
            clip: true
            contentHeight: list.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            Column {
                id: list
                x: 16; y: 16
                width: flick.width - 32
                spacing: 12

                CastRemotePanel {
                    objectName: "cast-remote-panel"
                    visible: sheetModel.showsRemote
                    width: parent.width
                    model: sheetModel
                }
                CastLocalOutputSection {
                    objectName: "cast-local-section"
                    visible: sheetModel.showsLocalOutput
                    width: parent.width
                    model: sheetModel
                    onNavigate: (route) => sheet.navigate(route)
                }
                CastXiaoAiSection {
                    objectName: "cast-xiaoai-section"
                    visible: sheetModel.showsXiaoAi
                    width: parent.width
                    model: sheetModel
                    onNavigate: (route) => sheet.navigate(route)
                }
                Column {
                    objectName: "cast-airplay-section"
                    visible: sheetModel.showsAirPlay
                    width: parent.width
                    spacing: 8
                    CastSectionHeading {
                        width: parent.width
                        icon: "airplay"
                        title: L10n.current.text("castScreen.airPlayTitle")
                        CastBadge {
                            visible: sheetModel.airPlayTargets.length > 0
                            solid: true
                            text: String(sheetModel.airPlayTargets.length)
                        }
                        actions: [
                            PlayerIconButton {
                                objectName: "cast-airplay-refresh"
                                icon: "sync"; iconSize: 18
                                tooltip: L10n.current.text("castScreen.airPlayRefresh")
                                onClicked: sheetModel.rescan()
                            },
                            PlayerIconButton {
                                objectName: "cast-airplay-manage"
                                icon: "settings"; iconSize: 18
                                tooltip: L10n.current.text("castScreen.airPlayManage")
                                onClicked: sheet.navigate("/plugins/airplay")
                            }
                        ]
                    }
                    Text {
                        width: parent.width
                        text: L10n.current.text("castScreen.airPlayCaption")
                        textFormat: Text.PlainText
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                    CastSwitchRow {
                        objectName: "cast-airplay-autopush"
                        width: parent.width
                        title: L10n.current.text("castScreen.airPlayAutoPush")
                        subtitle: L10n.current.text("castScreen.airPlayAutoPushHint")
                        checked: sheetModel.airPlayAutoPush
                        onToggled: (value) => sheetModel.setAirPlayAutoPush(value)
                    }
                    CastEmptyBox {
                        visible: sheetModel.airPlayTargets.length === 0
                        width: parent.width
                        icon: "speaker"
                        line: L10n.current.text(sheetModel.discovering ? "castScreen.airPlayScanning" : "castScreen.airPlayNone")
                        hint: L10n.current.text("castScreen.airPlayHint")
                    }
                    Repeater {
                        model: sheetModel.airPlayTargets
                        delegate: CastTargetTile {
                            required property var modelData
                            width: list.width
                            model: sheetModel
                            target: modelData
                            airPlay: true
                        }
                    }
                }
                CastEmptyBox {
                    objectName: "cast-no-plugins"
                    visible: sheetModel.showsNoPluginsCard
                    width: parent.width
                    icon: "extensionOff"
                    line: L10n.current.text("castScreen.noPluginsTitle")
                    hint: L10n.current.text("castScreen.noPluginsText")
                    CastButton {
                        look: "tonal"; icon: "extension"
                        text: L10n.current.text("castScreen.openPlugins")
                        onClicked: sheet.navigate("/plugins")
                    }
                }
                Rectangle {
                    objectName: "cast-plugin-link"
                    visible: sheetModel.showsPluginLink
                    width: parent.width
                    height: 44
                    radius: 10
                    color: linkMouse.containsMouse ? Theme.alpha(Theme.onSurface, 0.05) : "transparent"
                    PlayerIcon {
                        id: extGlyph
                        anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                        name: "extension"; size: 20; color: Theme.primary
                    }
                    Text {
                        anchors { left: extGlyph.right; leftMargin: 10; right: chevron.left; verticalCenter: parent.verticalCenter }
                        text: L10n.current.text("castScreen.pluginLink")
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        font.pixelSize: 13
                        elide: Text.ElideRight
                    }
                    PlayerIcon {
                        id: chevron
                        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                        name: "chevronRight"; size: 18; color: Theme.onSurfaceVariant
                    }
                    MouseArea { id: linkMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: sheet.navigate("/plugins") }
                }
                Column {
                    objectName: "cast-dlna-section"
                    width: parent.width
                    spacing: 8
                    CastSectionHeading {
                        width: parent.width
                        icon: "tv"
                        title: L10n.current.text("castScreen.dlnaTitle")
                    }
                    CastEmptyBox {
                        objectName: "cast-dlna-empty"
                        visible: sheetModel.dlnaTargets.length === 0
                        width: parent.width
                        icon: "tv"
                        line: L10n.current.text(sheetModel.discovering ? "castScreen.dlnaScanning" : "castScreen.dlnaNone")
                        hint: L10n.current.text("castScreen.dlnaHint")
                    }
                    Repeater {
                        model: sheetModel.dlnaTargets
                        delegate: CastTargetTile {
                            required property var modelData
                            width: list.width
                            model: sheetModel
                            target: modelData
                        }
                    }
                }
                Column {
                    width: parent.width
                    spacing: 8
                    Rectangle {
                        objectName: "cast-manual-toggle"
                        width: parent.width
                        height: 36
                        color: "transparent"
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            PlayerIcon { name: content.showManualInput ? "removeCircle" : "addCircle"; size: 18; color: Theme.primary }
                            Text {
                                text: L10n.current.text(content.showManualInput ? "castScreen.manualHide" : "castScreen.manualShow")
                                textFormat: Text.PlainText
                                color: Theme.primary
                                font.pixelSize: 13
                            }
                        }
                        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: content.showManualInput = !content.showManualInput }
                    }
                    Row {
                        visible: content.showManualInput
                        width: parent.width
                        spacing: 8
                        CastTextField {
                            id: manualField
                            objectName: "cast-manual-field"
                            width: parent.width - addButton.width - 8
                            placeholderText: L10n.current.text("castScreen.manualHint")
                            color: Theme.onSurface
                            placeholderTextColor: Theme.onSurfaceVariant
                            onAccepted: sheetModel.addManualDevice(text)
                        }
                        CastButton {
                            id: addButton
                            objectName: "cast-manual-add"
                            anchors.verticalCenter: parent.verticalCenter
                            look: "filled"
                            text: L10n.current.text("castScreen.manualAdd")
                            onClicked: sheetModel.addManualDevice(manualField.text)
                        }
                    }
                }
            }
        }
    }
}
