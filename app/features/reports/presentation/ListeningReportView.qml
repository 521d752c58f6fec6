import QtQuick
import QtQuick.Controls
import Moravine

// The yearly report layout shared by the music and audiobook report pages:
// a hero card, the metric cards (four a row from 760 wide, else two), the
// day-by-day heatmap of one year, an empty notice, and ranked sections.
// It keeps no state: everything comes from its properties. Pulling the list
// down emits refreshRequested.
//
// metrics:      [{ icon, label, value }]
// heatPoints:   [{ date: "YYYY-MM-DD", count }]
// rankSections: [{ title, items: [{ id, title, subtitle, trailing, letter, pair }] }]
// leadingSource(item, size) gives the image of an item's 36 × 36 leading square.
Flickable {
    id: view
    objectName: "listening-report-view"
    property string heroLabel
    property string heroValue
    property var metrics: []
    property var heatPoints: []
    property var rankSections: []
    property bool isEmpty: false
    property bool refreshing: false
    property var leadingSource: function(item, size) { return "" }
    signal refreshRequested()
    signal itemTapped(int section, int index, var item)

    contentHeight: Math.max(column.implicitHeight + 40, height + 1)
    bottomMargin: PageInsets.bottom
    clip: true
    boundsBehavior: Flickable.DragAndOvershootBounds
    ScrollBar.vertical: ScrollBar {}
    onDragEnded: if (contentY < -72) view.refreshRequested()

    BusyIndicator {
        objectName: "listening-report-refreshing"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4
        running: view.refreshing
        visible: running
        z: 2
    }

    Column {
        id: column
        x: 20
        y: 16
        width: Math.min(view.width - 40, 1100)
        spacing: 14

        // ---- hero ----
        Card {
            radius: 20
            padding: 0
            objectName: "listening-report-hero"
            width: parent.width
            height: 104
            Rectangle {
                id: heroIcon
                anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
                width: 56; height: 56; radius: 16
                color: Theme.primaryContainer
                ReportGlyph { anchors.centerIn: parent; name: "headphones"; size: 30; color: Theme.onPrimaryContainer }
            }
            Column {
                anchors { left: heroIcon.right; leftMargin: 18; verticalCenter: parent.verticalCenter }
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    text: view.heroLabel
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 14
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "listening-report-hero-value"
                    text: view.heroValue
                    color: Theme.onSurface
                    font.pixelSize: 34
                    font.weight: Font.Black
                }
            }
        }

        // ---- metrics ----
        Flow {
            id: metricFlow
            objectName: "listening-report-metrics"
            readonly property int columns: ReportMetricLayout.columns(width)
            readonly property real cardWidth: ReportMetricLayout.cardWidth(width)
            width: parent.width
            spacing: 10
            Repeater {
                model: view.metrics
                delegate: Card {
                    radius: 20
                    padding: 0
                    objectName: "listening-report-metric-" + index
                    width: metricFlow.cardWidth
                    height: 112
                    Column {
                        x: 16; y: 14
                        width: parent.width - 32
                        spacing: 6
                        ReportGlyph { name: modelData.icon; size: 24; color: Theme.primary }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "listening-report-metric-value"
                            text: modelData.value
                            color: Theme.onSurface
                            font.pixelSize: 24
                            font.weight: Font.Black
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: modelData.label
                            color: Theme.onSurfaceVariant
                            font.pixelSize: 13
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
            }
        }

        // ---- heatmap ----
        Text {
            textFormat: Text.PlainText
            text: L10n.current.text("report.heatmap")
            color: Theme.onSurface
            font.pixelSize: 18
            font.weight: Font.Bold
        }
        Card {
            radius: 20
            padding: 0
            objectName: "listening-report-heatmap"
            width: parent.width
            height: 112 + 32
            ReportHeatmapModel { id: heat; points: view.heatPoints }
            Flickable {
                objectName: "listening-report-heat-scroller"
                // Whole columns only (11 wide, 4 apart): a narrow card shows
                // fewer of them, none cut at its edge, and scrolls to the rest.
                readonly property int columnsShown: Math.max(1, Math.floor((parent.width - 32 + 4) / 15))
                x: 16
                y: 16
                width: Math.min(heatGrid.width, columnsShown * 15 - 4)
                height: 112
                contentWidth: heatGrid.width
                contentHeight: 112
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollBar.horizontal: ScrollBar {}
                Grid {
                    id: heatGrid
                    objectName: "listening-report-heat-grid"
                    flow: Grid.TopToBottom
                    rows: 7
                    rowSpacing: 4
                    columnSpacing: 4
                    Repeater {
                        model: heat.cells
                        delegate: Rectangle {
                            width: 11
                            height: 11
                            radius: 3
                            readonly property color light: Theme.primaryContainer
                            readonly property color strong: Theme.primary
                            readonly property real t: modelData.strength
                            color: t > 0 ? Qt.rgba(light.r + (strong.r - light.r) * t, light.g + (strong.g - light.g) * t,
                                                   light.b + (strong.b - light.b) * t, 1)
                                         : Theme.surfaceContainerHigh
                            ToolTip.visible: cellMouse.containsMouse
                            ToolTip.text: modelData.tooltip
                            MouseArea { id: cellMouse; anchors.fill: parent; hoverEnabled: true }
                        }
                    }
                }
            }
        }

        // ---- empty notice ----
        Card {
            radius: 20
            padding: 0
            objectName: "listening-report-empty"
            visible: view.isEmpty
            width: parent.width
            height: 84
            Notice {
                anchors.fill: parent
                icon: "insights"
                title: L10n.current.text("report.emptyTitle")
                message: L10n.current.text("report.emptyMessage")
            }
        }

        // ---- ranked sections ----
        Repeater {
            model: view.rankSections
            delegate: Column {
                id: section
                readonly property int sectionIndex: index
                readonly property var items: modelData.items || []
                width: column.width
                spacing: 10
                Text {
                    textFormat: Text.PlainText
                    text: modelData.title
                    color: Theme.onSurface
                    font.pixelSize: 18
                    font.weight: Font.Bold
                }
                Card {
                    radius: 20
                    padding: 0
                    objectName: "listening-report-no-ranking"
                    visible: section.items.length === 0
                    width: parent.width
                    height: 84
                    Notice {
                        anchors.fill: parent
                        icon: "insights"
                        title: L10n.current.text("report.noRanking")
                        message: L10n.current.text("report.noRankingMessage")
                    }
                }
                Card {
                    radius: 20
                    padding: 0
                    objectName: "listening-report-ranking"
                    visible: section.items.length > 0
                    width: parent.width
                    height: rows.implicitHeight + 12
                    Column {
                        id: rows
                        y: 6
                        width: parent.width
                        Repeater {
                            model: section.items
                            delegate: Item {
                                objectName: "listening-report-rank-row-" + index
                                width: rows.width
                                height: 60
                                Text {
                                    textFormat: Text.PlainText
                                    id: rank
                                    anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                                    width: 28
                                    horizontalAlignment: Text.AlignHCenter
                                    text: index + 1
                                    color: Theme.onSurface
                                    font.pixelSize: 16
                                    font.weight: Font.Black
                                }
                                LibraryTrackArtwork {
                                    id: leading
                                    anchors { left: rank.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
                                    size: 36
                                    cornerRadius: 8
                                    letter: modelData.letter || ""
                                    pair: modelData.pair || 0
                                    source: view.leadingSource(modelData, 36)
                                }
                                Column {
                                    anchors { left: leading.right; leftMargin: 12; right: trailing.left; rightMargin: 10
                                              verticalCenter: parent.verticalCenter }
                                    Text { textFormat: Text.PlainText; width: parent.width; text: modelData.title; color: Theme.onSurface; font.pixelSize: 15; font.weight: Font.DemiBold; elide: Text.ElideRight }
                                    Text { textFormat: Text.PlainText; width: parent.width; text: modelData.subtitle; color: Theme.onSurfaceVariant; font.pixelSize: 12; elide: Text.ElideRight }
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    id: trailing
                                    objectName: "listening-report-rank-trailing"
                                    anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                                    text: modelData.trailing
                                    color: Theme.onSurfaceVariant
                                    font.pixelSize: 13
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: view.itemTapped(section.sectionIndex, index, modelData)
                                }
                                Divider {
                                    visible: index < section.items.length - 1
                                    anchors { left: parent.left; leftMargin: 72; right: parent.right; bottom: parent.bottom }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    component Notice: Item {
        id: notice
        property string icon
        property string title
        property string message
        ReportGlyph {
            id: noticeIcon
            anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
            name: notice.icon
            size: 28
            color: Theme.primary
        }
        Column {
            anchors { left: noticeIcon.right; leftMargin: 14; right: parent.right; rightMargin: 16
                      verticalCenter: parent.verticalCenter }
            spacing: 4
            Text { textFormat: Text.PlainText; width: parent.width; text: notice.title; color: Theme.onSurface; font.pixelSize: 15; font.weight: Font.DemiBold; elide: Text.ElideRight }
            Text { textFormat: Text.PlainText; width: parent.width; text: notice.message; color: Theme.onSurfaceVariant; font.pixelSize: 13; wrapMode: Text.Wrap }
        }
    }
}
