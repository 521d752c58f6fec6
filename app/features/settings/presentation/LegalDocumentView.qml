import QtQuick
import QtQuick.Controls
import Moravine

// A legal document: its title, the meta lines and each block (headings,
// paragraphs, lists and tables with wrapping cells).
Flickable {
    id: view
    property string documentTitle
    property var meta: []
    property var blocks: []

    contentHeight: body.implicitHeight + 16 + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: body
        x: 20
        y: 16
        width: Math.min(view.width - 40, 880)
        spacing: 0

        Text {
            objectName: "legal-document-title"
            width: parent.width
            wrapMode: Text.Wrap
            text: view.documentTitle
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 24
            font.weight: Font.Bold
        }
        Item { width: 1; height: view.meta.length > 0 ? 10 : 0 }
        Repeater {
            model: view.meta
            Text {
                required property string modelData
                required property int index
                width: body.width
                topPadding: index > 0 ? 2 : 0
                wrapMode: Text.Wrap
                text: modelData
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 12
            }
        }
        Item { width: 1; height: 18 }
        Repeater {
            model: view.blocks
            Loader {
                required property var modelData
                required property int index
                objectName: "legal-block-" + index
                width: body.width
                sourceComponent: modelData.type === "heading" ? heading
                               : modelData.type === "list" ? list
                               : modelData.type === "table" ? table : paragraph
                property var block: modelData
            }
        }
    }

    Component {
        id: heading
        Text {
            readonly property int level: parent ? parent.block.level : 2
            objectName: "legal-heading"
            topPadding: level === 2 ? 22 : 18
            bottomPadding: 8
            wrapMode: Text.Wrap
            text: parent ? parent.block.text : ""
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: level === 2 ? 22 : (level === 3 ? 16 : 14)
            font.weight: Font.DemiBold
        }
    }
    Component {
        id: paragraph
        Text {
            objectName: "legal-paragraph"
            bottomPadding: 12
            wrapMode: Text.Wrap
            lineHeight: 1.65
            text: parent ? parent.block.text : ""
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 14
        }
    }
    Component {
        id: list
        Column {
            id: listColumn
            objectName: "legal-list"
            readonly property var items: parent ? parent.block.items : []
            bottomPadding: 12
            Repeater {
                model: listColumn.items
                Row {
                    required property string modelData
                    width: listColumn.width
                    bottomPadding: 6
                    Text { id: marker; text: "· "; textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 14 }
                    Text {
                        width: parent.width - marker.width
                        wrapMode: Text.Wrap
                        text: modelData
                        textFormat: Text.PlainText
                        color: Theme.onSurface
                        font.pixelSize: 14
                    }
                }
            }
        }
    }
    Component {
        id: table
        Flickable {
            id: tableScroll
            objectName: "legal-table"
            readonly property var header: parent ? parent.block.header : []
            readonly property var rows: parent ? parent.block.rows : []
            readonly property real cellWidth: header.length > 0 ? Math.min(280, Math.max(120, width / header.length)) : 120
            height: grid.height + 16
            contentWidth: grid.width
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            Column {
                id: grid
                Repeater {
                    model: [tableScroll.header].concat(tableScroll.rows)
                    Row {
                        id: tableRow
                        required property var modelData
                        required property int index
                        readonly property bool isHeader: index === 0
                        property real rowHeight: 0
                        Repeater {
                            model: tableScroll.header.length
                            Rectangle {
                                required property int index
                                width: tableScroll.cellWidth
                                height: Math.max(cellText.implicitHeight + 16, tableRow.rowHeight)
                                color: tableRow.isHeader ? Theme.alpha(Theme.onSurface, 0.05) : "transparent"
                                border.color: Theme.outlineVariant
                                Component.onCompleted: tableRow.rowHeight = Math.max(tableRow.rowHeight, cellText.implicitHeight + 16)
                                Text {
                                    id: cellText
                                    x: 8; y: 8
                                    width: parent.width - 16
                                    wrapMode: Text.Wrap
                                    text: tableRow.modelData[index] !== undefined ? tableRow.modelData[index] : ""
                                    textFormat: Text.PlainText
                                    color: Theme.onSurface
                                    font.pixelSize: tableRow.isHeader ? 14 : 12
                                    font.weight: tableRow.isHeader ? Font.DemiBold : Font.Normal
                                    onImplicitHeightChanged: tableRow.rowHeight = Math.max(tableRow.rowHeight, implicitHeight + 16)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
