import QtQuick
import QtQuick.Controls
import Moravine

// Searches the server's music videos by the song's title (then its artist
// when the title finds nothing) and closes with the video chosen, which the
// button links to the song and plays. Dismissing it links nothing.
MvSheet {
    id: sheet
    objectName: "mv-bind-sheet"
    property alias trackTitle: bind.trackTitle
    property alias trackArtist: bind.trackArtist
    signal chosen(var video)
    alwaysSheet: true
    sheetFraction: 0.78

    function t(key) { return L10n.current.text(key) }

    MvBindSheetModel { id: bind }
    Component.onCompleted: {
        field.text = bind.trackTitle.trim()
        Qt.callLater(function() { bind.search(field.text) })
    }

    contentItem: Column {
        topPadding: 24
        spacing: 10
        Text {
            x: 20
            text: sheet.t("mv.bindTitle")
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        Rectangle {
            x: 20
            width: parent.width - 40
            height: 44
            radius: 22
            color: Theme.surfaceContainer
            MvIcon { id: searchIcon; x: 14; anchors.verticalCenter: parent.verticalCenter; name: "search"; size: 20; color: Theme.onSurfaceVariant }
            TextField {
                id: field
                objectName: "mv-bind-search-field"
                anchors.left: searchIcon.right
                anchors.leftMargin: 6
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                background: null
                placeholderText: sheet.t("mv.bindHint")
                color: Theme.onSurface
                placeholderTextColor: Theme.onSurfaceVariant
                font.pixelSize: 14
                onAccepted: bind.search(text)
            }
        }
        Item {
            width: parent.width
            height: sheet.height - 24 - 10 - 30 - 44 - 20 - (note.visible ? note.height + 10 : 0)
            BusyIndicator { anchors.centerIn: parent; visible: bind.loading; running: visible }
            Text {
                objectName: "mv-bind-error"
                anchors.centerIn: parent
                visible: !bind.loading && bind.errorText !== ""
                text: bind.errorText
                textFormat: Text.PlainText
                color: Theme.onSurface
            }
            Text {
                objectName: "mv-bind-nothing"
                anchors.centerIn: parent
                visible: !bind.loading && bind.errorText === "" && bind.cards.length === 0
                text: sheet.t("mv.noMatchingVideo")
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
            }
            GridView {
                id: results
                objectName: "mv-bind-results"
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                visible: !bind.loading && bind.errorText === "" && bind.cards.length > 0
                clip: true
                readonly property int columns: Math.max(1, Math.ceil(width / 232))
                cellWidth: width / columns
                cellHeight: 184
                model: bind.cards
                delegate: Item {
                    width: results.cellWidth
                    height: results.cellHeight
                    MusicVideoCard {
                        anchors.centerIn: parent
                        width: Math.min(220, parent.width - 12)
                        height: 172
                        card: modelData
                        onTapped: {
                            const video = bind.videoAt(index)
                            sheet.close()
                            sheet.chosen(video)
                        }
                    }
                }
            }
        }
        Text {
            id: note
            x: 20
            visible: bind.cards.length > 0
            text: sheet.t("mv.linkAndPlay")
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            font.pixelSize: 12
        }
    }
}
