import QtQuick
import QtQuick.Controls
import Moravine

// Picks one track of the current library and appends it to the queue:
// tracks not queued yet, favourites first, filtered on every keystroke.
// Choosing a track appends it and closes the sheet; a failed append leaves
// the sheet open.
Item {
    id: sheet
    objectName: "queue-add-sheet-body"
    signal closeRequested()
    readonly property alias model: add

    QueueAddModel {
        id: add
        onAppended: (ok) => { if (ok) sheet.closeRequested() }
    }

    Rectangle {
        id: grab
        y: 10
        anchors.horizontalCenter: parent.horizontalCenter
        width: 34
        height: 4
        radius: 2
        color: Theme.alpha(Theme.onSurfaceVariant, 0.4)
    }

    Item {
        id: titleRow
        anchors.top: grab.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 18
        anchors.rightMargin: 10
        height: 48
        Column {
            anchors.left: parent.left
            anchors.right: close.left
            anchors.verticalCenter: parent.verticalCenter
            Text {
                textFormat: Text.PlainText
                text: L10n.current.text("playerBar.addToQueue")
                color: Theme.onSurface
                font.pixelSize: 20
                font.weight: Font.ExtraBold
            }
            Text {
                textFormat: Text.PlainText
                objectName: "queue-add-subtitle"
                text: add.subtitle
                color: Theme.onSurfaceVariant
                font.pixelSize: 12
            }
        }
        PlayerIconButton {
            id: close
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            icon: "close"
            iconSize: 20
            tooltip: L10n.current.text("playerBar.close")
            onClicked: sheet.closeRequested()
        }
    }

    Rectangle {
        id: searchBox
        objectName: "queue-add-search"
        anchors.top: titleRow.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        height: 44
        radius: 16
        color: Theme.surfaceContainerHighest
        PlayerIcon {
            id: searchGlyph
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "search"
            size: 20
            color: Theme.onSurfaceVariant
        }
        TextField {
            id: field
            objectName: "queue-add-search-field"
            anchors.left: searchGlyph.right
            anchors.leftMargin: 6
            anchors.right: clear.left
            anchors.verticalCenter: parent.verticalCenter
            background: null
            placeholderText: L10n.current.text("playerBar.searchHint")
            color: Theme.onSurface
            placeholderTextColor: Theme.onSurfaceVariant
            inputMethodHints: Qt.ImhNoPredictiveText
            // The list filters as one types; an on-screen keyboard offers "search".
            EnterKey.type: Qt.EnterKeySearch
            onTextChanged: add.query = text
        }
        PlayerIconButton {
            id: clear
            objectName: "queue-add-clear"
            visible: add.query !== ""
            width: visible ? implicitWidth : 0
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            icon: "close"
            iconSize: 20
            tooltip: L10n.current.text("playerBar.delete")
            onClicked: { field.text = ""; add.query = "" }
        }
    }

    Item {
        id: body
        anchors.top: searchBox.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        // No candidates at all (library empty, still loading, failed, or
        // every track already queued), whatever the query.
        QueueEmptyView {
            anchors.fill: parent
            visible: !add.hasCandidates
        }
        Text {
            textFormat: Text.PlainText
            objectName: "queue-add-no-matches"
            anchors.centerIn: parent
            visible: add.hasCandidates && add.rows.length === 0
            text: L10n.current.text("playerBar.noMatchingTracks")
            color: Theme.onSurfaceVariant
            font.pixelSize: 14
            padding: 24
        }
        ListView {
            id: list
            objectName: "queue-add-list"
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            topMargin: 4
            bottomMargin: 18
            visible: add.rows.length > 0
            clip: true
            spacing: 4
            model: add.rows
            delegate: Rectangle {
                id: tile
                required property var modelData
                objectName: "queue-add-" + modelData.trackId
                width: list.width
                height: 56
                radius: 18
                color: Theme.surfaceContainerHighest
                PlayerIcon {
                    id: lead
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    name: tile.modelData.favorite ? "heart" : "musicNote"
                    size: 20
                    color: tile.modelData.favorite ? "#FF91B6" : "#C8BAFF"
                }
                Column {
                    anchors.left: lead.right
                    anchors.leftMargin: 12
                    anchors.right: plus.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: tile.modelData.title
                        color: Theme.onSurface
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: tile.modelData.artist
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 12
                        elide: Text.ElideRight
                    }
                }
                PlayerIcon {
                    id: plus
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    name: "addCircle"
                    size: 22
                    color: Theme.primary
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: add.append(tile.modelData.trackId)
                }
            }
        }
    }
}
