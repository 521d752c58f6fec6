import QtQuick
import Moravine

// The playback information chips (format, sample rate, bit rate, buffer,
// direct or transcoded) in a centred wrap; tappable as a whole.
Item {
    id: chips
    objectName: "player-quality-chip"
    property var texts: Player.chipTexts
    property bool compact: false
    signal tapped()

    implicitHeight: flow.implicitHeight
    implicitWidth: flow.implicitWidth
    // The width of the chips laid out on one line (the dock scales them to fit).
    readonly property real contentWidth: flow.childrenRect.width

    Flow {
        id: flow
        width: chips.width
        spacing: chips.compact ? 5 : 7
        Repeater {
            model: chips.texts
            Rectangle {
                required property string modelData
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
