import QtQuick
import Moravine

// The information panel of the player: the album card (with where the file
// is stored), the artist card, recommendations and the other tracks of the
// same album or artist, in the sections the user chose. A tap on a listed
// track plays it with its list as the queue. Texts are Chinese only.
Item {
    id: panel
    objectName: "player-info-panel"
    property string trackId
    property bool carded: false
    readonly property alias model: info

    // Whether the panel is in view (the narrow player's pages sit side by
    // side); the same-group list reads the library only then.
    property bool shown: true
    PlayerInfoPanelModel { id: info; trackId: panel.trackId; libraryWanted: panel.shown }

    // The nearest ancestor that shows short messages (a `showMessage(text,
    // durationMs)` function), or null.
    function messageHost() {
        for (let item = panel.parent; item; item = item.parent)
            if (typeof item.showMessage === "function") return item
        return null
    }

    function copyPath(path) {
        const host = messageHost()
        info.copyPath(path)
        if (host) host.showMessage(L10n.current.text("playerPage.pathCopied"), 2000)
    }

    component SectionHeader: Row {
        property string icon
        property string title
        spacing: 7
        bottomPadding: 8
        PlayerIcon { name: parent.icon; size: 17; color: Theme.alpha(Theme.primary, 0.8); anchors.verticalCenter: parent.verticalCenter }
        Text {
            textFormat: Text.PlainText
            text: parent.title
            color: Theme.onSurface
            font.pixelSize: 14
            font.weight: Font.ExtraBold
            font.letterSpacing: 0.3
        }
    }

    component OpenButton: Item {
        id: open
        property string label
        signal pressed()
        width: openText.implicitWidth + 16
        height: Math.max(32, openText.implicitHeight + 8)
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: Theme.alpha(Theme.primary, openArea.pressed ? 0.16 : openArea.containsMouse ? 0.08 : 0)
        }
        Text {
            textFormat: Text.PlainText
            id: openText
            anchors.centerIn: parent
            text: open.label
            color: Theme.primary
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        MouseArea {
            id: openArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: open.pressed()
        }
    }

    component InfoCard: Rectangle {
        id: card
        property var rows: []
        default property alias extra: extraColumn.data
        property string openLabel
        signal openPressed()
        width: parent ? parent.width : 0
        height: cardColumn.implicitHeight + 24
        radius: 18
        color: Theme.alpha(Theme.surfaceContainerHighest, 0.5)
        border.width: 1
        border.color: Theme.alpha(Theme.outlineVariant, 0.35)
        Column {
            id: cardColumn
            x: 14
            y: 12
            width: card.width - 28
            Repeater {
                model: card.rows
                Row {
                    required property var modelData
                    width: cardColumn.width
                    topPadding: 4
                    bottomPadding: 4
                    Text {
                        textFormat: Text.PlainText
                        width: 62
                        text: modelData.label
                        color: Theme.alpha(Theme.onSurface, 0.55)
                        font.pixelSize: 12
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "info-row-" + modelData.label
                        width: cardColumn.width - 62
                        text: modelData.value
                        color: Theme.onSurface
                        font.pixelSize: 14
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
            Column { id: extraColumn; width: cardColumn.width }
            Item {
                visible: card.openLabel !== ""
                width: cardColumn.width
                height: visible ? openButton.height : 0
                OpenButton {
                    id: openButton
                    anchors.right: parent.right
                    label: card.openLabel
                    onPressed: card.openPressed()
                }
            }
        }
    }

    component TrackRow: Item {
        id: trackRow
        property var entry
        property int artSize: 38
        property string secondLine
        signal tapped()
        width: parent ? parent.width : 0
        height: artSize + 12
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: Theme.alpha(Theme.onSurface, rowArea.pressed ? 0.10 : rowArea.containsMouse ? 0.05 : 0)
        }
        LibraryTrackArtwork {
            id: art
            objectName: "player-info-row-artwork"
            x: 4
            anchors.verticalCenter: parent.verticalCenter
            size: trackRow.artSize
            source: info.artworkSource(trackRow.entry.id, trackRow.artSize, Screen.devicePixelRatio)
            letter: trackRow.entry.placeholderLetter
            pair: trackRow.entry.placeholderPair
        }
        Column {
            x: art.x + art.width + 10
            width: trackRow.width - x - 34
            anchors.verticalCenter: parent.verticalCenter
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: trackRow.entry.title
                color: Theme.onSurface
                font.pixelSize: 13
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: trackRow.secondLine
                color: Theme.alpha(Theme.onSurface, 0.6)
                font.pixelSize: 11
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        PlayerIcon {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            name: "play"
            size: 18
            color: Theme.alpha(Theme.onSurface, 0.7)
        }
        MouseArea {
            id: rowArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: trackRow.tapped()
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: panel.carded
        radius: 22
        color: Theme.alpha(Theme.surfaceContainerHighest, 0.5)
        border.width: 1
        border.color: Theme.alpha(Theme.outlineVariant, 0.35)
    }

    Flickable {
        id: scroller
        objectName: "player-info-scroller"
        anchors.fill: parent
        anchors.margins: panel.carded ? 16 : 0
        clip: true
        contentWidth: width
        contentHeight: blocks.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        // Pulled down at its top on the portrait stage, the panel closes the player.
        property ListPullReporter pullReporter: ListPullReporter { flickable: scroller }

        Column {
            id: blocks
            width: scroller.width
            spacing: 20

            Column {
                objectName: "player-info-album-block"
                visible: info.showAlbum
                width: parent.width
                SectionHeader { icon: "album"; title: L10n.current.text("playerPage.infoAlbumSection") }
                InfoCard {
                    rows: info.albumRows
                    openLabel: info.albumRoute !== "" ? L10n.current.text("playerPage.infoOpenAlbum") : ""
                    onOpenPressed: Router.push(info.albumRoute)

                    // Where the file lives, with its CUE sheet.
                    Column {
                        objectName: "player-info-storage-path"
                        width: parent.width
                        topPadding: 10
                        Rectangle { width: parent.width; height: 1; color: Theme.alpha(Theme.outlineVariant, 0.28) }
                        Item { width: 1; height: 10 }
                        Item {
                            width: parent.width
                            height: Math.max(20, copyButton.visible ? copyButton.height : 0)
                            Row {
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                LibraryGlyph {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "folder"
                                    size: 15
                                    color: Theme.alpha(Theme.onSurface, 0.5)
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    text: L10n.current.text("playerPage.infoStoragePath")
                                    color: Theme.alpha(Theme.onSurface, 0.55)
                                    font.pixelSize: 12
                                }
                            }
                            Item {
                                id: copyButton
                                objectName: "player-info-copy-path"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                visible: info.storagePath !== ""
                                width: copyRow.implicitWidth + 16
                                height: Math.max(28, copyRow.implicitHeight + 8)
                                Rectangle {
                                    anchors.fill: parent
                                    radius: 8
                                    color: Theme.alpha(Theme.primary, copyArea.pressed ? 0.16 : copyArea.containsMouse ? 0.08 : 0)
                                }
                                Row {
                                    id: copyRow
                                    anchors.centerIn: parent
                                    spacing: 4
                                    LibraryGlyph {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "copy"
                                        size: 14
                                        color: Theme.primary
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: L10n.current.text("playerPage.infoCopyPath")
                                        color: Theme.primary
                                        font.pixelSize: 11
                                    }
                                }
                                MouseArea {
                                    id: copyArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: panel.copyPath(info.storagePath)
                                }
                            }
                        }
                        Item { width: 1; height: 6 }
                        TextEdit {
                            id: mainPath
                            objectName: "player-info-main-path"
                            visible: text !== ""
                            width: parent.width
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                            textFormat: TextEdit.PlainText
                            text: info.storagePath !== "" ? info.storagePath : info.cuePath
                            color: Theme.alpha(Theme.onSurface, 0.82)
                            font.pixelSize: 12
                            TextLineHeight { document: mainPath.textDocument; factor: 1.45 }
                        }
                        // Neither path recorded: a plain notice, not a path to select.
                        Text {
                            objectName: "player-info-no-path"
                            visible: info.storagePath === "" && info.cuePath === ""
                            width: parent.width
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: L10n.current.text("playerPage.infoNoPath")
                            color: Theme.alpha(Theme.onSurface, 0.45)
                            font.pixelSize: 12
                        }
                        Column {
                            objectName: "player-info-cue-block"
                            visible: info.storagePath !== "" && info.cuePath !== ""
                            width: parent.width
                            topPadding: 8
                            spacing: 3
                            Text { textFormat: Text.PlainText; text: L10n.current.text("playerPage.infoCueFile"); color: Theme.alpha(Theme.onSurface, 0.5); font.pixelSize: 11 }
                            TextEdit {
                                id: cuePathText
                                objectName: "player-info-cue-path"
                                width: parent.width
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                                textFormat: TextEdit.PlainText
                                text: info.cuePath
                                color: Theme.alpha(Theme.onSurface, 0.72)
                                font.pixelSize: 12
                                TextLineHeight { document: cuePathText.textDocument; factor: 1.45 }
                            }
                        }
                    }
                }
            }

            Column {
                objectName: "player-info-artist-block"
                visible: info.showArtist
                width: parent.width
                SectionHeader { icon: "speaker"; title: L10n.current.text("playerPage.infoArtistSection") }
                InfoCard {
                    rows: info.artistRows
                    openLabel: info.artistRoute !== "" ? L10n.current.text("playerPage.infoOpenArtist") : ""
                    onOpenPressed: Router.push(info.artistRoute)
                }
            }

            Column {
                objectName: "player-info-recommendations-block"
                visible: info.showRecommendations
                width: parent.width
                spacing: 4
                SectionHeader { icon: "bolt"; title: L10n.current.text("playerPage.infoRecommendations") }
                SmallSpinner { visible: info.recommendationStatus === "loading"; size: 18 }
                InfoCard {
                    visible: info.recommendationStatus === "error"
                             || (info.recommendationStatus === "data" && info.recommendations.length === 0)
                    rows: [{ label: L10n.current.text("playerPage.infoRecommendationLabel"), value: L10n.current.text(info.recommendationStatus === "error" ? "playerPage.infoRecommendationsFailed" : "playerPage.infoRecommendationsLater") }]
                }
                Repeater {
                    model: info.recommendationStatus === "data" ? info.recommendations : []
                    TrackRow {
                        required property var modelData
                        required property int index
                        objectName: "player-info-recommendation-" + index
                        entry: modelData
                        artSize: 38
                        secondLine: modelData.artist
                        onTapped: info.playRecommendation(index)
                    }
                }
                Item {
                    visible: info.sameGroupKind !== ""
                    width: parent.width
                    height: visible ? 30 : 0
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        PlayerIcon { name: info.sameGroupKind === "album" ? "album" : "speaker"; size: 15; color: Theme.alpha(Theme.onSurface, 0.6) }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "player-info-same-group-title"
                            text: L10n.current.text(info.sameGroupKind === "album" ? "playerPage.infoSameAlbum" : "playerPage.infoSameArtist")
                            color: Theme.alpha(Theme.onSurface, 0.7)
                            font.pixelSize: 12
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.current.text("playerPage.infoTrackCount", { count: info.sameGroup.length })
                        color: Theme.alpha(Theme.onSurface, 0.5)
                        font.pixelSize: 11
                    }
                }
                Repeater {
                    model: info.sameGroup
                    TrackRow {
                        required property var modelData
                        required property int index
                        objectName: "player-info-same-group-" + index
                        entry: modelData
                        artSize: 32
                        secondLine: modelData.duration
                        onTapped: info.playSameGroup(index)
                    }
                }
            }
        }
    }
}
