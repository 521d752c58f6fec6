import QtQuick
import QtQuick.Controls
import Moravine

// The per-track overflow button and its menu. The entries (order, divider,
// disabled and left-out items) come from the page's controller afresh each
// time the menu opens; a choice goes back to the controller, which runs it.
Item {
    id: control
    property var controller
    property string trackId

    implicitWidth: 40
    implicitHeight: 40

    function open() {
        entries.model = controller ? controller.menuEntries(trackId) : []
        entries.currentIndex = -1
        menu.open()
    }

    // Opened from the keyboard (a row's menu key): once the menu closes the
    // focus goes back to where it was, so the arrows walk the rows again.
    property Item _returnFocus: null
    function openFromKeyboard() {
        _returnFocus = Window.activeFocusItem
        open()
    }

    function _choose(action) {
        menu.close()
        control.controller.triggerMenuAction(control.trackId, action)
    }

    Rectangle {
        objectName: "track-menu-button-" + control.trackId
        anchors.fill: parent
        radius: width / 2
        color: buttonMouse.containsMouse ? Theme.surfaceContainerHigh : "transparent"
        LibraryGlyph {
            anchors.centerIn: parent
            name: "more"
            size: 22
            color: Theme.onSurfaceVariant
        }
        MouseArea {
            id: buttonMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: control.open()
        }
        ToolTip.visible: buttonMouse.containsMouse
        ToolTip.text: L10n.current.text("library.moreOptions")
        ToolTip.delay: 600
    }

    readonly property var _icons: ({
        playNow: "playCircle", playNext: "skipNext", addToQueue: "addQueue", uploadToNas: "cloudUp",
        pushToXiaoAi: "speaker", addToPlaylist: "playlistAdd", viewAlbum: "album", viewArtist: "person",
        information: "info", toggleFavorite: "heart", hideFromLibrary: "eyeOff", lyrics: "lyrics",
        scrape: "wand", editMetadata: "pencil", download: "download", deleteDownload: "delete"
    })

    Popup {
        id: menu
        objectName: "track-action-menu"
        y: control.height
        x: control.width - width
        width: 240
        padding: 6
        modal: false
        focus: true
        // The arrows move through the entries and Return or Space chooses
        // one: the window's shortcuts leave them to the menu while it is open.
        readonly property bool takesKeys: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: {
            const item = control._returnFocus
            control._returnFocus = null
            if (item && item.visible) item.forceActiveFocus()
        }
        background: Rectangle {
            color: Theme.menuColor
            radius: Math.max(8, Theme.menuRadius)
            border.color: Theme.outlineVariant
            border.width: 1
        }
        // Kept inside the window; a window too short for every item scrolls.
        margins: 8
        contentItem: ListView {
                id: entries
                implicitHeight: contentHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: []
                focus: true
                currentIndex: -1
                // The next entry that can be chosen, `step` entries at a time
                // (1 down, -1 up); the current one when there is none.
                function _nextChoosable(step) {
                    const all = entries.model || []
                    for (let i = entries.currentIndex + step; i >= 0 && i < all.length; i += step)
                        if (!all[i].divider && all[i].enabled) return i
                    return entries.currentIndex
                }
                Keys.onDownPressed: entries.currentIndex = entries._nextChoosable(1)
                Keys.onUpPressed: entries.currentIndex = entries._nextChoosable(-1)
                Keys.onReturnPressed: entries._chooseCurrent()
                Keys.onEnterPressed: entries._chooseCurrent()
                Keys.onSpacePressed: entries._chooseCurrent()
                function _chooseCurrent() {
                    const all = entries.model || []
                    if (entries.currentIndex >= 0 && entries.currentIndex < all.length) control._choose(all[entries.currentIndex].action)
                }
                delegate: Item {
                    id: row
                    required property var modelData
                    readonly property bool isDivider: modelData.divider
                    readonly property bool enabledEntry: !isDivider && modelData.enabled
                    objectName: isDivider ? "track-menu-divider" : "track-menu-item-" + modelData.action
                    width: 228
                    height: isDivider ? 16 : 48
                    Rectangle {
                        visible: row.isDivider
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        color: Theme.outlineVariant
                    }
                    Rectangle {
                        visible: !row.isDivider
                        anchors.fill: parent
                        radius: 8
                        color: (itemMouse.containsMouse || row.ListView.isCurrentItem) && row.enabledEntry
                               ? Theme.surfaceContainerHigh : "transparent"
                        opacity: row.enabledEntry ? 1 : 0.38
                        Row {
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 12
                            LibraryGlyph {
                                name: control._icons[row.modelData.action] || ""
                                size: 20
                                color: Theme.onSurface
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: 170
                                text: row.modelData.text || ""
                                elide: Text.ElideRight
                                color: Theme.onSurface
                                font.pixelSize: 14
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        MouseArea {
                            id: itemMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            enabled: row.enabledEntry
                            onClicked: control._choose(row.modelData.action)
                        }
                    }
                }
        }
    }
}
