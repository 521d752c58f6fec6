import QtQuick
import Moravine

// The timed lyrics of one track as a scrolling list: the cue active at the
// player's position (with the track's lyric offset) is highlighted and
// brought to the centre (240 ms ease-out; at once when the list opens or
// the cues change). A scroll by the user stays until another cue becomes
// active. A tap on a timed row seeks the player to that cue. Only the
// active row follows the position; its first line shows word progress.
ListView {
    id: list
    objectName: "timed-lyrics-list"

    property string trackId
    property string content
    // Style: the active row in `activeColor` at `fontSize` × `activeScale`,
    // bold; the others in `inactiveColor` at `fontSize`.
    property color activeColor: Theme.primary
    property color inactiveColor: Theme.onSurfaceVariant
    property real fontSize: preferences.fontSize
    property real activeFontSize: fontSize * 1.12
    property int activeWeight: Font.Bold
    property real lineHeight: 1.4
    property int textAlign: Text.AlignHCenter
    // The row last brought to the centre (-1: none).
    property int centeredIndex: -1

    readonly property alias cues: cues
    readonly property alias preferences: preferences

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    leftMargin: 24
    rightMargin: 24
    model: cues

    header: Item { width: 1; height: list.height / 2 }
    footer: Item { width: 1; height: list.height / 2 }

    TimedLyricsModel {
        id: cues
        trackId: list.trackId
        content: list.content
        onActiveIndexChanged: list.centerActive(true)
        onContentChanged: {
            list.centeredIndex = -1
            Qt.callLater(list.centerActive, false)
        }
    }
    LyricsDisplayPreferences { id: preferences }

    NumberAnimation {
        id: scroll
        target: list
        property: "contentY"
        duration: 240
        easing.type: Easing.OutCubic
        // Rows built during the scroll may differ from the estimate: settle
        // exactly on the row.
        onFinished: if (list.centeredIndex >= 0 && list.centeredIndex === cues.activeIndex)
                        list.positionViewAtIndex(list.centeredIndex, ListView.Center)
    }

    // Brings the active row to the centre once per change of the active row.
    function centerActive(animate) {
        const index = cues.activeIndex
        if (index < 0 || index >= list.count || index === list.centeredIndex) return
        list.centeredIndex = index
        scroll.stop()
        const from = list.contentY
        list.positionViewAtIndex(index, ListView.Center)
        const to = list.contentY
        if (!animate || Math.abs(to - from) < 0.5) return
        list.contentY = from
        scroll.from = from
        scroll.to = to
        scroll.start()
    }

    Component.onCompleted: Qt.callLater(list.centerActive, false)

    delegate: Item {
        id: row
        required property int index
        required property var line
        required property string firstText
        required property string otherLines
        required property bool timed
        required property double timeMs
        required property double lineEndMs
        readonly property bool isActive: index === cues.activeIndex

        objectName: "lyric-row-" + index
        width: list.width - list.leftMargin - list.rightMargin
        height: content.implicitHeight + 20 + 16

        Accessible.role: timed ? Accessible.Button : Accessible.StaticText
        Accessible.name: firstText
        Accessible.selected: isActive

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            radius: 12
            color: Theme.alpha(Theme.onSurface, tap.pressed ? 0.10 : tap.containsMouse && row.timed ? 0.05 : 0)
        }

        Column {
            id: content
            x: 12
            y: 18
            width: parent.width - 24
            spacing: 2

            WordByWordLyricsText {
                id: words
                objectName: "lyric-words-" + row.index
                width: parent.width
                line: row.line
                // Only the active row reads the position.
                positionMs: row.isActive ? cues.timelinePositionMs : 0
                lineEndMs: row.lineEndMs
                active: row.isActive
                playing: cues.playing
                preferences: list.preferences
                horizontalAlignment: list.textAlign
                maximumLineCount: 2
                lineHeight: list.lineHeight
                color: row.isActive ? list.activeColor : list.inactiveColor
                font.pixelSize: row.isActive ? list.activeFontSize : list.fontSize
                font.weight: row.isActive ? list.activeWeight : Font.Normal
            }
            Text {
                visible: row.otherLines !== ""
                width: parent.width
                text: row.otherLines
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: list.textAlign
                lineHeightMode: Text.ProportionalHeight
                lineHeight: list.lineHeight
                color: row.isActive ? list.activeColor : list.inactiveColor
                font.pixelSize: row.isActive ? list.activeFontSize : list.fontSize
                font.weight: row.isActive ? list.activeWeight : Font.Normal
                Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.OutCubic } }
                Behavior on font.pixelSize { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
            }
        }

        MouseArea {
            id: tap
            anchors.fill: parent
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            hoverEnabled: row.timed
            cursorShape: row.timed ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: if (row.timed) cues.seekToRow(row.index)
        }
    }
}
