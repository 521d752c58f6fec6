import QtQuick
import Moravine

// One track row: artwork, title, artist line, detail line and the trailing
// views the page gives (the track menu). Flat rows lie on the page; the
// others sit in a card of the theme.
Rectangle {
    id: card
    property string trackId
    property string title
    property string artistLine
    property string detailLine
    property string artworkSource
    property string placeholderLetter
    property int placeholderPair: 0
    property bool flat: true
    // A dense row (no artwork): title and subtitle start at the card's edge.
    property bool artworkShown: true
    property bool selected: false
    // Ringed while the keyboard is on this row.
    property bool focusRingShown: false
    default property alias trailing: trailingRow.data
    signal tapped()
    signal longPressed()

    objectName: "track-card-" + trackId
    implicitHeight: 58 + 20
    radius: flat ? 18 : 24
    color: flat ? (mouse.containsMouse ? Theme.surfaceContainer : "transparent") : Theme.cardColor
    border.width: flat ? 0 : Theme.cardBorderWidth
    border.color: Theme.cardBorderColor
    Behavior on color { ColorAnimation { duration: 200 } }

    Accessible.role: Accessible.ListItem
    Accessible.name: title
    Accessible.selected: selected

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: card.tapped()
        onPressAndHold: card.longPressed()
    }

    FocusRing { radius: card.radius; shown: card.focusRingShown }

    LibraryTrackArtwork {
        id: art
        objectName: "card-artwork"
        visible: card.artworkShown
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        size: 58
        source: card.artworkSource
        letter: card.placeholderLetter
        pair: card.placeholderPair
    }

    Column {
        anchors.left: card.artworkShown ? art.right : card.left
        anchors.leftMargin: card.artworkShown ? 12 : 16
        anchors.right: trailingRow.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        Text {
            width: parent.width
            text: card.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.onSurface
            font.pixelSize: 15
            font.weight: Font.Medium
        }
        Item { width: 1; height: 3 }
        Text {
            width: parent.width
            text: card.artistLine
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.onSurface
            font.pixelSize: 13
        }
        Item { width: 1; height: 7; visible: card.detailLine !== "" }
        Text {
            width: parent.width
            visible: card.detailLine !== ""
            text: card.detailLine
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.onSurfaceVariant
            font.pixelSize: 12
        }
    }

    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
    }
}
