import QtQuick

// Lays its visible children out in lines, left to right, breaking a line
// before a child that would pass the width, each line centred in the width;
// `spacing` apart within a line, `runSpacing` between lines.
Item {
    id: wrap
    property real spacing: 0
    property real runSpacing: 0

    implicitHeight: _height
    property real _height: 0

    function relayout() {
        const items = []
        for (let i = 0; i < children.length; ++i)
            if (children[i].visible) items.push(children[i])
        const lines = []
        let line = [], lineWidth = 0
        for (const item of items) {
            const needed = line.length === 0 ? item.width : lineWidth + spacing + item.width
            if (line.length > 0 && needed > width) {
                lines.push({ items: line, width: lineWidth })
                line = [item]
                lineWidth = item.width
            } else {
                line.push(item)
                lineWidth = needed
            }
        }
        if (line.length > 0) lines.push({ items: line, width: lineWidth })
        let y = 0
        for (let l = 0; l < lines.length; ++l) {
            let x = (width - lines[l].width) / 2
            let lineHeight = 0
            for (const item of lines[l].items) lineHeight = Math.max(lineHeight, item.height)
            for (const item of lines[l].items) {
                item.x = x
                item.y = y + (lineHeight - item.height) / 2
                x += item.width + spacing
            }
            y += lineHeight + (l < lines.length - 1 ? runSpacing : 0)
        }
        _height = y
    }

    // Every input of the layout: a change of any of them lays it out again
    // (once per turn of the event loop).
    readonly property string _inputs: {
        let key = width + "|" + spacing + "|" + runSpacing
        for (let i = 0; i < children.length; ++i)
            key += "|" + children[i].width + "," + children[i].height + "," + children[i].visible
        return key
    }
    on_InputsChanged: Qt.callLater(relayout)
    Component.onCompleted: relayout()
}
