import QtQuick
import QtQuick.Controls
import Moravine

// A row of music videos for an album, an artist or a search text: a heading
// and cards 200 wide in one scrolling row. Nothing at all (no height) while
// it loads, when it failed and when nothing matched.
Item {
    id: strip
    property alias kind: videos.kind
    property alias text: videos.text
    property string heading
    property bool showCount: false
    // Space below the row when it shows.
    property real bottomSpace: 12
    // The page's own Flickable the strip lies in, if any: it scrolls to keep
    // the card the keyboard is on in sight.
    property Flickable enclosingView: null

    visible: videos.count > 0
    implicitHeight: visible ? column.implicitHeight + bottomSpace : 0
    implicitWidth: 400

    MvStripModel { id: videos }

    Column {
    id: column
    width: strip.width
    spacing: 8

    Item {
        width: strip.width
        height: 24
        Text {
            objectName: "mv-strip-heading"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: strip.heading
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 17
            font.weight: Font.Bold
        }
        Text {
            objectName: "mv-strip-count"
            visible: strip.showCount
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: String(videos.count)
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            font.pixelSize: 13
        }
    }
    ListView {
        id: row
        objectName: "mv-strip-row"
        width: strip.width
        height: 168
        orientation: ListView.Horizontal
        spacing: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: videos.cards
        // From the keyboard: Tab reaches the row, Left and Right move the
        // ringed card, Return opens it.
        activeFocusOnTab: true
        readonly property int takesArrowKeys: Qt.Horizontal
        Keys.onPressed: (event) => rowKeys.handleKey(event)
        ItemViewKeys { id: rowKeys; view: row; enclosingView: strip.enclosingView; onActivated: (index) => videos.open(index) }
        delegate: MusicVideoCard {
            width: 200
            height: 168
            card: modelData
            focusRingShown: ListView.isCurrentItem && row.activeFocus
            onTapped: videos.open(index)
        }
    }
}
}
