import QtQuick
import QtQuick.Controls
import Moravine

// The playlist import page (/plugins/playlists/import): parse a share link
// through one of the server's import plug-ins or a local playlist file,
// review the matches and save them as a new playlist or into an existing
// one. Its texts are Chinese in both languages.
Rectangle {
    id: page
    objectName: "playlist-import-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation
    property bool backButtonVisible: true

    readonly property alias controller: importState

    color: Theme.pageBackground

    // A line glyph on a 24-pixel grid: "upload", "search" or "playlist".
    component ActionGlyph: GlyphSet {
        size: 18
        paths: ({
            "upload": "M12 15 V4 M7.5 8.5 L12 4 L16.5 8.5 M5 19.5 H19",
            "search": "M10.5 4 A6.5 6.5 0 1 0 10.501 4 Z M15.2 15.2 L20 20",
            "playlist": "M4 6 H15 M4 10.5 H15 M4 15 H10 M17 12 V20 M13 16 H21"
        })
    }

    // A filled button with its glyph, or a small spinner while `busy`.
    component ActionButton: Rectangle {
        id: button
        property string text
        property string glyph
        property bool busy: false
        signal clicked()
        implicitWidth: content.implicitWidth + 36
        implicitHeight: 40
        radius: height / 2
        color: mouse.pressed ? Qt.darker(Theme.primary, 1.15) : Theme.primary
        opacity: enabled || busy ? 1 : 0.5
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 8
            Item {
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                ActionGlyph { anchors.fill: parent; visible: !button.busy; name: button.glyph; color: Theme.onPrimary }
                BusyIndicator {
                    objectName: button.objectName + "-busy"
                    anchors.fill: parent
                    padding: 0
                    running: button.busy
                    visible: running
                }
            }
            PlainLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                color: Theme.onPrimary
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: button.clicked()
        }
    }

    PlaylistImportController {
        id: importState
        onMessageRequested: (text) => snack.show(text)
        onReplaceRequested: (path) => Router.go(path)
    }
    Component.onCompleted: importState.loadProviders()

    // ---- app bar ----
    Item {
        id: appBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        AdaptiveAppBarLeading {
            id: leading
            visible: page.backButtonVisible
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            fallbackLocation: "/plugins"
        }
        Text {
            textFormat: Text.PlainText
            anchors { left: leading.visible ? leading.right : parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: L10n.current.text("navigation.page.PlaylistImportPage")
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        ThemedPushButton {
            objectName: "playlist-import-refresh"
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            flat: true
            text: L10n.current.text("playlistImport.refresh")
            enabled: !importState.loadingProviders
            onClicked: importState.loadProviders()
        }
    }

    BusyIndicator {
        objectName: "playlist-import-loading"
        anchors.centerIn: parent
        running: importState.loadingProviders
        visible: running
    }

    Flickable {
        id: scroller
        objectName: "playlist-import-content"
        visible: !importState.loadingProviders
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 16
            y: 8
            width: Math.min(scroller.width - 32, 880)
            spacing: 12

            // Introduction.
            Card {
                Column {
                    width: parent.width
                    spacing: 8
                    Row {
                        spacing: 10
                        LibraryGlyph { name: "queue"; size: 26; color: Theme.primary }
                        Text { textFormat: Text.PlainText; text: L10n.current.text("playlistImport.heroTitle"); color: Theme.onSurface; font.pixelSize: 17; font.weight: Font.DemiBold }
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.WordWrap
                        text: L10n.current.text("playlistImport.heroLine")
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 14
                    }
                    ThemedPushButton {
                        id: fileButton
                        objectName: "playlist-import-file"
                        text: L10n.current.text("playlistImport.importFile")
                        enabled: !importState.parsing
                        onClicked: importState.pickFile()
                        contentItem: Row {
                            spacing: 8
                            ActionGlyph { anchors.verticalCenter: parent.verticalCenter; name: "upload"; color: fileButton.labelColor }
                            PlainLabel {
                                anchors.verticalCenter: parent.verticalCenter
                                text: fileButton.text
                                color: fileButton.labelColor
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                            }
                        }
                    }
                }
            }

            // Share link.
            Card {
                Column {
                    width: parent.width
                    spacing: 10
                    Text { textFormat: Text.PlainText; text: L10n.current.text("playlistImport.linkTitle"); color: Theme.onSurface; font.pixelSize: 16; font.weight: Font.DemiBold }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "playlist-import-no-plugins"
                        visible: importState.providers.length === 0
                        width: parent.width
                        wrapMode: Text.WordWrap
                        text: L10n.current.text("playlistImport.noPlugins")
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 14
                    }
                    Column {
                        visible: importState.providers.length > 0
                        width: parent.width
                        spacing: 8
                        Text { textFormat: Text.PlainText; text: L10n.current.text("playlistImport.plugin"); color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                        ThemedComboBox {
                            objectName: "playlist-import-plugin"
                            width: Math.min(parent.width, 320)
                            model: importState.providers
                            textRole: "name"
                            currentIndex: importState.chosenProvider
                            enabled: !importState.parsing
                            onActivated: (index) => importState.chosenProvider = index
                        }
                        Text { textFormat: Text.PlainText; text: L10n.current.text("playlistImport.linkLabel"); color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                        Row {
                            width: parent.width
                            spacing: 8
                            ThemedTextArea {
                                id: linkField
                                objectName: "playlist-import-link"
                                width: parent.width - parseButton.width - 8
                                height: Math.min(Math.max(implicitHeight, 44), 64)
                                placeholderText: L10n.current.text("playlistImport.linkHint")
                                wrapMode: TextEdit.Wrap
                            }
                            ActionButton {
                                id: parseButton
                                objectName: "playlist-import-parse"
                                glyph: "search"
                                busy: importState.parsing
                                text: L10n.current.text(importState.parsing ? "playlistImport.parsing" : "playlistImport.parse")
                                enabled: !importState.parsing
                                onClicked: importState.fetchLink(linkField.text)
                            }
                        }
                    }
                }
            }

            // Error.
            Rectangle {
                objectName: "playlist-import-error"
                visible: importState.errorText !== ""
                width: parent.width
                height: errorText.implicitHeight + 24
                radius: 12
                color: Theme.errorContainer
                Text {
                    id: errorText
                    x: 12; y: 12
                    width: parent.width - 24
                    wrapMode: Text.WordWrap
                    text: importState.errorText
                    textFormat: Text.PlainText
                    color: Theme.onErrorContainer
                    font.pixelSize: 14
                }
            }

            // Result.
            Card {
                objectName: "playlist-import-result"
                visible: importState.hasResult
                Column {
                    width: parent.width
                    spacing: 10
                    Text { textFormat: Text.PlainText; text: importState.resultName; color: Theme.onSurface; font.pixelSize: 17; font.weight: Font.DemiBold; width: parent.width; elide: Text.ElideRight }
                    Text { textFormat: Text.PlainText; objectName: "playlist-import-summary"; text: importState.resultSummary; color: Theme.onSurfaceVariant; font.pixelSize: 14 }
                    Row {
                        spacing: 8
                        ThemedPushButton {
                            objectName: "playlist-import-new"
                            text: L10n.current.text("playlistImport.createNew")
                            checkable: true
                            checked: !importState.intoExisting
                            onClicked: importState.intoExisting = false
                        }
                        ThemedPushButton {
                            objectName: "playlist-import-existing"
                            text: L10n.current.text("playlistImport.addToExisting")
                            checkable: true
                            checked: importState.intoExisting
                            onClicked: importState.intoExisting = true
                        }
                    }
                    Column {
                        visible: importState.intoExisting
                        spacing: 4
                        Text { textFormat: Text.PlainText; text: L10n.current.text("playlistImport.target"); color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                        ThemedComboBox {
                            objectName: "playlist-import-target"
                            width: 320
                            model: importState.playlists
                            textRole: "name"
                            valueRole: "id"
                            // Shows the target the import will use: none
                            // after a new result cleared it.
                            currentIndex: {
                                const list = importState.playlists
                                for (let i = 0; i < list.length; ++i)
                                    if (list[i].id === importState.targetPlaylistId) return i
                                return -1
                            }
                            onActivated: importState.targetPlaylistId = currentValue
                        }
                    }
                    Column {
                        visible: !importState.intoExisting
                        width: parent.width
                        spacing: 4
                        Text { textFormat: Text.PlainText; text: L10n.current.text("playlistImport.newName"); color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                        ThemedTextField {
                            objectName: "playlist-import-name"
                            width: Math.min(parent.width, 420)
                            text: importState.nameText
                            onTextEdited: importState.nameText = text
                        }
                    }
                    ActionButton {
                        objectName: "playlist-import-commit"
                        glyph: "playlist"
                        busy: importState.committing
                        text: importState.committing ? L10n.current.text("playlistImport.importing") : L10n.current.text("playlistImport.importMatched", { count: importState.importableCount })
                        enabled: importState.importableCount >= 1 && !importState.committing
                        onClicked: importState.commit()
                    }
                    Text { textFormat: Text.PlainText; text: L10n.current.text("playlistImport.preview"); color: Theme.onSurface; font.pixelSize: 15; font.weight: Font.DemiBold }
                    Repeater {
                        model: importState.previewSongs
                        Item {
                            required property var modelData
                            width: parent.width
                            height: 44
                            Text {
                                textFormat: Text.PlainText
                                id: mark
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.matched ? "✓" : "⊖"
                                color: modelData.matched ? Theme.primary : Theme.onSurfaceVariant
                                font.pixelSize: 16
                            }
                            Column {
                                anchors { left: mark.right; leftMargin: 10; right: state.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                                Text { textFormat: Text.PlainText; width: parent.width; text: modelData.title; elide: Text.ElideRight; color: Theme.onSurface; font.pixelSize: 14 }
                                Text { textFormat: Text.PlainText; width: parent.width; text: modelData.artist; elide: Text.ElideRight; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                            }
                            Text {
                                textFormat: Text.PlainText
                                id: state
                                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                                text: L10n.current.text(modelData.matched ? "playlistImport.matched" : "playlistImport.unmatched")
                                color: modelData.matched ? Theme.primary : Theme.onSurfaceVariant
                                font.pixelSize: 13
                            }
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: importState.previewCut
                        text: L10n.current.text("playlistImport.previewLimit")
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 12
                    }
                }
            }
        }
    }

    // ---- message bar ----
    Rectangle {
        id: snack
        objectName: "playlist-import-snack"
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
        anchors.bottomMargin: 24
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

}
