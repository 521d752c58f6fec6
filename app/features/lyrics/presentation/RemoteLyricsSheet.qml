import QtQuick
import QtQuick.Controls
import Moravine

// Searches the server's lyric plug-ins for a track as soon as it opens,
// shows the candidates in a horizontal strip, previews the selected one,
// applies it to the track and removes lyrics applied earlier. `changedOnline`
// fires after every successful apply or remove; the sheet stays open. All
// server text is shown as plain text.
PlayerBottomSheet {
    id: sheet
    objectName: "remote-lyrics-sheet"
    property string trackId
    property string title
    property string artist
    readonly property alias search: remote
    signal changedOnline()

    heightFactor: 0.82
    maxWidth: 760

    RemoteLyricsSheetModel {
        id: remote
        onChangedOnline: sheet.changedOnline()
        onNotice: (text) => toast.show(text)
    }
    onOpened: remote.trackId = sheet.trackId
    onClosed: sheet.destroy()

    Item {
        width: sheet.width
        height: sheet.height

        Column {
            id: top
            x: 20
            width: parent.width - 40
            topPadding: 8
            spacing: 10
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 32
                height: 4
                radius: 2
                color: Theme.alpha(Theme.onSurfaceVariant, 0.4)
            }
            Row {
                width: parent.width
                Column {
                    width: parent.width - refresh.width
                    Text {
                        text: L10n.current.text("lyrics.remoteTitle")
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        font.pixelSize: 20
                        font.weight: Font.Bold
                    }
                    Text {
                        objectName: "remote-lyrics-header"
                        width: parent.width
                        text: sheet.title + " · " + sheet.artist
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 13
                    }
                }
                LyricsIconButton {
                    id: refresh
                    objectName: "remote-lyrics-refresh"
                    icon: "refresh"
                    tooltip: L10n.current.text("lyrics.remoteRefresh")
                    enabled: !remote.searching
                    onClicked: remote.search()
                }
            }
            Rectangle {
                objectName: "remote-lyrics-message"
                visible: remote.message !== ""
                width: parent.width
                height: messageText.implicitHeight + 20
                radius: 12
                color: Theme.errorContainer
                Text {
                    id: messageText
                    x: 12; y: 10
                    width: parent.width - 24
                    text: remote.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onErrorContainer
                }
            }
            Rectangle {
                objectName: "remote-lyrics-applied"
                visible: remote.applied !== undefined && remote.applied !== null
                width: parent.width
                height: 56
                radius: 12
                color: Theme.surfaceContainerHigh
                Row {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 24
                    spacing: 10
                    LyricsIcon { anchors.verticalCenter: parent.verticalCenter; name: "verified"; color: Theme.primary }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 34 - removeButton.width - 20
                        Text {
                            text: L10n.current.text("lyrics.remoteApplied")
                            textFormat: Text.PlainText
                            color: Theme.onSurface
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "remote-lyrics-applied-subtitle"
                            width: parent.width
                            text: remote.appliedSubtitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.onSurfaceVariant
                            font.pixelSize: 12
                        }
                    }
                    LyricsTextButton {
                        id: removeButton
                        objectName: "remote-lyrics-remove"
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.current.text("lyrics.remoteRemove")
                        enabled: !remote.busy
                        onClicked: remote.remove()
                    }
                }
            }
        }

        // ---- body ----
        Item {
            id: body
            anchors.top: top.bottom
            anchors.topMargin: 10
            anchors.bottom: applyButton.visible ? applyButton.top : parent.bottom
            anchors.bottomMargin: 10
            width: parent.width

            BusyIndicator {
                anchors.centerIn: parent
                visible: remote.searching
                running: visible
            }
            Column {
                objectName: "remote-lyrics-empty"
                anchors.centerIn: parent
                width: parent.width - 40
                visible: !remote.searching && remote.candidates.length === 0
                spacing: 8
                LyricsIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "lyrics"; size: 44; color: Theme.onSurfaceVariant }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: L10n.current.text("lyrics.remoteNoCandidates")
                    textFormat: Text.PlainText
                    color: Theme.onSurface
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: L10n.current.text("lyrics.remoteNoCandidatesHint")
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
            }
            Item {
                anchors.fill: parent
                visible: !remote.searching && remote.candidates.length > 0
                ListView {
                    id: strip
                    objectName: "remote-lyrics-candidates"
                    x: 20
                    width: parent.width - 40
                    height: 132
                    orientation: ListView.Horizontal
                    spacing: 10
                    clip: true
                    model: remote.candidates
                    delegate: Rectangle {
                        id: card
                        required property int index
                        required property var modelData
                        readonly property bool selected: index === remote.selectedIndex
                        objectName: "remote-lyrics-candidate-" + index
                        width: 240
                        height: 132
                        radius: 14
                        color: selected ? Theme.primaryContainer : Theme.cardColor
                        border.width: selected ? 2 : 1
                        border.color: selected ? Theme.primary : Theme.outlineVariant
                        Column {
                            x: 12; y: 10
                            width: parent.width - 24
                            spacing: 4
                            Text { width: parent.width; text: card.modelData.title; textFormat: Text.PlainText; elide: Text.ElideRight; maximumLineCount: 1; font.weight: Font.Bold; color: Theme.onSurface }
                            Text { width: parent.width; text: card.modelData.artist; textFormat: Text.PlainText; elide: Text.ElideRight; maximumLineCount: 1; font.pixelSize: 12; color: Theme.onSurfaceVariant }
                            Flow {
                                width: parent.width
                                spacing: 4
                                Repeater {
                                    model: [card.modelData.scoreText].concat(card.modelData.hasWord ? [L10n.current.text("lyrics.wordTimed")] : []).concat(card.modelData.provider !== "" ? [card.modelData.provider] : [])
                                    delegate: Rectangle {
                                        required property string modelData
                                        width: chip.implicitWidth + 12; height: chip.implicitHeight + 6; radius: 8
                                        color: Theme.alpha(Theme.onSurface, 0.08)
                                        Text { id: chip; anchors.centerIn: parent; text: parent.modelData; textFormat: Text.PlainText; font.pixelSize: 11; color: Theme.onSurface }
                                    }
                                }
                            }
                        }
                        Text {
                            x: 12
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 10
                            text: card.modelData.footer
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Theme.onSurfaceVariant
                        }
                        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: remote.select(card.index) }
                    }
                }
                Rectangle { id: divider; anchors.top: strip.bottom; anchors.topMargin: 8; width: parent.width; height: 1; color: Theme.outlineVariant }
                Item {
                    anchors.top: divider.bottom
                    anchors.bottom: parent.bottom
                    width: parent.width
                    BusyIndicator { anchors.centerIn: parent; visible: remote.previewLoading; running: visible }
                    Text {
                        objectName: "remote-lyrics-preview-error"
                        anchors.centerIn: parent
                        width: parent.width - 40
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        visible: !remote.previewLoading && remote.previewError !== ""
                        text: remote.previewError
                        textFormat: Text.PlainText
                        color: Theme.error
                    }
                    ListView {
                        id: preview
                        objectName: "remote-lyrics-preview"
                        anchors.fill: parent
                        leftMargin: 20; rightMargin: 20; topMargin: 12; bottomMargin: 24
                        clip: true
                        visible: !remote.previewLoading && remote.previewError === "" && remote.hasDocument
                        model: remote.instrumental ? [] : remote.previewLines
                        header: Column {
                            width: preview.width - 40
                            spacing: 8
                            Flow {
                                width: parent.width
                                spacing: 6
                                Repeater {
                                    model: remote.previewChips
                                    delegate: Rectangle {
                                        required property string modelData
                                        width: previewChip.implicitWidth + 14; height: previewChip.implicitHeight + 8; radius: 8
                                        color: Theme.alpha(Theme.primary, 0.12)
                                        Text { id: previewChip; anchors.centerIn: parent; text: parent.modelData; textFormat: Text.PlainText; font.pixelSize: 12; color: Theme.onSurface }
                                    }
                                }
                            }
                            Text {
                                visible: remote.instrumental || remote.previewLines.length === 0
                                width: parent.width
                                wrapMode: Text.Wrap
                                text: remote.instrumental ? L10n.current.text("lyrics.remoteInstrumentalNote") : L10n.current.text("lyrics.remoteNoText")
                                textFormat: Text.PlainText
                                color: Theme.onSurfaceVariant
                            }
                        }
                        delegate: Text {
                            required property string modelData
                            width: preview.width - 40
                            topPadding: 4; bottomPadding: 4
                            text: modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            lineHeightMode: Text.ProportionalHeight
                            lineHeight: 1.6
                            color: Theme.onSurface
                        }
                    }
                }
            }
        }

        SheetButton {
            id: applyButton
            objectName: "remote-lyrics-apply"
            visible: remote.candidates.length > 0
            enabled: remote.canApply
            opacity: enabled ? 1 : 0.4
            x: 20
            width: parent.width - 40
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            text: remote.busy ? L10n.current.text("lyrics.remoteApplying") : L10n.current.text("lyrics.remoteApply")
            onClicked: if (enabled) remote.apply()
        }
        LyricsToast { id: toast; objectName: "remote-lyrics-toast" }
    }
}
