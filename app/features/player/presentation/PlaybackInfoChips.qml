import QtQuick
import Moravine

// The playback information chips (format, sample rate, bit rate, buffer,
// direct or transcoded) in a centred wrap; tappable as a whole. With
// `withSpeaker` the XiaoAi speaker chip comes first, highlighted, while
// auto-push to the speaker is on.
Item {
    id: chips
    objectName: "player-quality-chip"
    property var texts: Player.chipTexts
    property bool compact: false
    property bool withSpeaker: false
    property string speakerText: withSpeaker ? Player.speakerChipText : ""
    signal tapped()

    implicitHeight: flow.implicitHeight
    implicitWidth: flow.implicitWidth
    // The width of the chips laid out on one line (the dock scales them to fit).
    readonly property real contentWidth: flow.childrenRect.width

    Flow {
        id: flow
        width: chips.width
        spacing: chips.compact ? 5 : 7
        Rectangle {
            objectName: "player-speaker-chip"
            visible: chips.speakerText !== ""
            width: visible ? speakerRow.implicitWidth + 2 * (chips.compact ? 8 : 10) : 0
            height: speakerRow.implicitHeight + 2 * (chips.compact ? 3 : 4)
            radius: 99
            color: Theme.primaryContainer
            Row {
                id: speakerRow
                anchors.centerIn: parent
                spacing: 4
                PlayerIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "speaker"
                    size: chips.compact ? 12 : 13
                    color: Theme.primary
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "player-speaker-chip-text"
                    anchors.verticalCenter: parent.verticalCenter
                    text: chips.speakerText
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    color: Theme.primary
                }
            }
        }
        // One chip per text, kept while the count stays: the buffer chip's
        // text changes every second, which then changes that text alone.
        Repeater {
            model: chips.texts ? chips.texts.length : 0
            Rectangle {
                required property int index
                readonly property string modelData: chips.texts[index] ?? ""
                width: label.implicitWidth + 2 * (chips.compact ? 8 : 10)
                height: label.implicitHeight + 2 * (chips.compact ? 3 : 4)
                radius: 99
                color: Theme.alpha(Theme.surfaceContainerHigh, 0.72)
                Text {
                    textFormat: Text.PlainText
                    id: label
                    anchors.centerIn: parent
                    text: parent.modelData
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Theme.onSurfaceVariant
                }
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: chips.tapped()
    }
}
