import QtQuick
import Moravine

// The playback information chips (format, sample rate, bit rate, buffer,
// direct or transcoded) in a centred wrap; tappable as a whole. With
// `withSpeaker` the XiaoAi speaker chip comes first, highlighted, while
// auto-push to the speaker is on. The block is its own pointer area (one
// item fewer walked in every frame).
MouseArea {
    id: chips
    objectName: "player-quality-chip"
    property var texts: Player.chipTexts
    property bool compact: false
    property bool withSpeaker: false
    property string speakerText: withSpeaker ? Player.speakerChipText : ""
    signal tapped()
    cursorShape: Qt.PointingHandCursor
    onClicked: chips.tapped()

    readonly property real spacing: compact ? 5 : 7
    readonly property real runSpacing: 5
    implicitHeight: flow.height
    implicitWidth: contentWidth
    // The width of the chips laid out on one line (the dock scales them to fit).
    property real contentWidth: 0

    // Chips in rows as wide as the space allows, each row centred, rows
    // `runSpacing` apart.
    Item {
        id: flow
        width: chips.width
        height: 0
        onWidthChanged: relayout()
        onChildrenChanged: relayout()
        Component.onCompleted: relayout()

        function relayout() { Qt.callLater(flow._place) }
        function _place() {
            // The speaker chip first, wherever it stands among the children.
            const shown = speakerChip.visible && speakerChip.width > 0 ? [speakerChip] : []
            for (let i = 0; i < children.length; ++i) {
                const c = children[i]
                if (c !== speakerChip && c.visible && c.width > 0) shown.push(c)
            }
            const rows = []
            let row = [], used = 0, line = 0
            for (const c of shown) {
                const extra = row.length > 0 ? chips.spacing + c.width : c.width
                if (row.length > 0 && used + extra > width) {
                    rows.push({ items: row, width: used })
                    row = []
                    used = 0
                }
                used += row.length > 0 ? chips.spacing + c.width : c.width
                line += line > 0 ? chips.spacing + c.width : c.width
                row.push(c)
            }
            if (row.length > 0) rows.push({ items: row, width: used })
            let y = 0
            for (let r = 0; r < rows.length; ++r) {
                let x = Math.max(0, (width - rows[r].width) / 2)
                let tallest = 0
                for (const c of rows[r].items) tallest = Math.max(tallest, c.height)
                for (const c of rows[r].items) {
                    c.x = x
                    c.y = y + (tallest - c.height) / 2
                    x += c.width + chips.spacing
                }
                y += tallest + (r + 1 < rows.length ? chips.runSpacing : 0)
            }
            height = y
            chips.contentWidth = line
        }
        // In the flow only while it shows (a hidden item keeps its nodes in
        // the scene graph, walked in every frame).
        Rectangle {
            id: speakerChip
            objectName: "player-speaker-chip"
            visible: chips.speakerText !== ""
            parent: chips.speakerText !== "" ? flow : null
            width: visible ? speakerRow.implicitWidth + 2 * (chips.compact ? 8 : 10) : 0
            onWidthChanged: flow.relayout()
            onVisibleChanged: flow.relayout()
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
                onWidthChanged: flow.relayout()
                height: label.implicitHeight + 2 * (chips.compact ? 3 : 4)
                radius: 99
                color: Theme.alpha(Theme.surfaceContainerHighest, 0.72)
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
}
