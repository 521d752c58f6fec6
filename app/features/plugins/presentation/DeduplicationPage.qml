import QtQuick
import QtQuick.Controls
import Moravine

// The duplicate finder (/plugins/deduplicate): choose what to keep, scan,
// review the groups and hide the duplicates. Chinese only.
PluginPageFrame {
    id: page
    objectName: "deduplication-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation

    readonly property alias controller: dedup
    title: L10n.current.text("plugins.dedup.pageTitle")

    DeduplicationPageController {
        id: dedup
        onMessageRequested: (text) => page.showMessage(text)
    }

    PluginCard {
        Column {
            width: parent.width
            spacing: 10
            Text { textFormat: Text.PlainText; text: L10n.current.text("plugins.dedup.title"); color: Theme.onSurface; font.pixelSize: 17; font.weight: Font.DemiBold }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.WordWrap
                text: L10n.current.text("plugins.dedup.note")
                color: Theme.onSurfaceVariant
                font.pixelSize: 13
            }
            Text { textFormat: Text.PlainText; text: L10n.current.text("plugins.dedup.strategy"); color: Theme.onSurfaceVariant; font.pixelSize: 12 }
            ThemedComboBox {
                objectName: "dedup-strategy"
                width: Math.min(parent.width, 420)
                model: dedup.strategies
                textRole: "label"
                valueRole: "value"
                enabled: !dedup.scanning && !dedup.hiding
                // Read `count` too: the first reading comes before the list is
                // set, and a value not found yet would leave the field empty.
                currentIndex: count > 0 ? indexOfValue(dedup.strategy) : -1
                onActivated: dedup.strategy = currentValue
            }
            FilledButton {
                objectName: "dedup-scan"
                width: parent.width
                text: dedup.scanning ? L10n.current.text("plugins.dedup.scanning") : L10n.current.text("plugins.dedup.scan")
                enabled: !dedup.scanning && !dedup.hiding
                onClicked: dedup.scan()
                ActivityIndicator { running: dedup.scanning; visible: running; width: 20; height: 20; anchors { verticalCenter: parent.verticalCenter; left: parent.left; leftMargin: 16 } }
            }
        }
    }

    PluginNoticeCard {
        objectName: "dedup-error"
        visible: dedup.errorText !== ""
        text: dedup.errorText
    }

    Column {
        objectName: "dedup-clean"
        visible: dedup.hasResult && dedup.totalGroups === 0
        width: parent.width
        spacing: 8
        topPadding: 24
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "✓"; textFormat: Text.PlainText; color: Theme.primary; font.pixelSize: 56 }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: L10n.current.text("plugins.dedup.clean"); textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 15 }
    }

    PluginCard {
        objectName: "dedup-summary"
        visible: dedup.hasResult && dedup.totalGroups > 0
        Item {
            width: parent.width
            height: Math.max(summaryText.implicitHeight, actions.height)
            Column {
                id: summaryText
                anchors { left: parent.left; right: actions.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                Text { objectName: "dedup-summary-title"; textFormat: Text.PlainText; text: L10n.current.text("plugins.dedup.groups", { count: dedup.totalGroups }); color: Theme.onSurface; font.pixelSize: 16; font.bold: true }
                Text { textFormat: Text.PlainText; text: L10n.current.text("plugins.dedup.pending", { count: dedup.totalDuplicateTracks }); color: Theme.onSurfaceVariant; font.pixelSize: 12 }
            }
            Row {
                id: actions
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                spacing: 8
                ThemedButton {
                    objectName: "dedup-select-all"
                    look: "text"
                    text: dedup.allSelected ? L10n.current.text("plugins.dedup.deselectAll") : L10n.current.text("plugins.dedup.selectAll")
                    enabled: !dedup.hiding
                    onClicked: dedup.toggleSelectAll()
                }
                ThemedButton {
                    objectName: "dedup-hide-selected"
                    text: dedup.hiding ? L10n.current.text("plugins.dedup.hiding") : L10n.current.text("plugins.dedup.hideSelected", { count: dedup.selectedCount })
                    enabled: !dedup.hiding && dedup.selectedCount > 0
                    look: "danger"
                    onClicked: dedup.hideSelected()
                }
            }
        }
    }

    Repeater {
        model: dedup.hasResult ? dedup.groups : []
        delegate: PluginCard {
            id: groupCard
            objectName: "dedup-group-" + index
            required property var modelData
            required property int index
            Column {
                width: parent.width
                spacing: 8
                Item {
                    width: parent.width
                    height: Math.max(groupTitle.implicitHeight, countBadge.height)
                    Text {
                        id: groupTitle
                        anchors { left: parent.left; right: countBadge.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: groupCard.modelData.title + " · " + groupCard.modelData.artist
                        color: Theme.onSurface
                        font.pixelSize: 15
                        font.bold: true
                    }
                    PluginBadge {
                        id: countBadge
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        text: L10n.current.text("plugins.dedup.groupCount", { count: groupCard.modelData.duplicates.length })
                        tint: Theme.onSurfaceVariant
                        bold: false
                    }
                }
                Rectangle {
                    width: parent.width
                    height: keepColumn.implicitHeight + 20
                    radius: 10
                    color: Theme.alpha("#22c55e", 0.10)
                    border.color: Theme.alpha("#22c55e", 0.55)
                    Column {
                        id: keepColumn
                        x: 10; y: 10
                        width: parent.width - 20
                        spacing: 3
                        PluginBadge { text: L10n.current.text("plugins.dedup.kept"); tint: "#16a34a" }
                        TrackLines { width: parent.width; track: groupCard.modelData.keep }
                    }
                }
                Repeater {
                    model: groupCard.modelData.duplicates
                    delegate: Item {
                        id: dupRow
                        required property var modelData
                        objectName: "dedup-track-" + modelData.id
                        width: parent ? parent.width : 0
                        height: Math.max(dupColumn.implicitHeight, 40)
                        ThemedCheckBox {
                            id: tick
                            objectName: "dedup-check-" + dupRow.modelData.id
                            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                            checked: dupRow.modelData.selected
                            enabled: !dedup.hiding
                            onClicked: dedup.toggleTrack(dupRow.modelData.id)
                        }
                        Column {
                            id: dupColumn
                            anchors { left: tick.right; leftMargin: 4; right: hideOne.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                            spacing: 3
                            PluginBadge { text: L10n.current.text("plugins.dedup.duplicate"); tint: Theme.error }
                            TrackLines { width: parent.width; track: dupRow.modelData }
                        }
                        ThemedButton {
                            id: hideOne
                            objectName: "dedup-hide-" + dupRow.modelData.id
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            look: "text"
                            text: L10n.current.text("plugins.dedup.hide")
                            enabled: !dedup.hiding
                            onClicked: dedup.hide([dupRow.modelData.id])
                        }
                    }
                }
            }
        }
    }

    component TrackLines: Column {
        property var track: ({})
        spacing: 1
        Text { width: parent.width; elide: Text.ElideRight; maximumLineCount: 1; textFormat: Text.PlainText; text: track.title || ""; color: Theme.onSurface; font.pixelSize: 14 }
        Text { width: parent.width; visible: text !== ""; textFormat: Text.PlainText; text: track.details || ""; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
        Text { width: parent.width; visible: text !== ""; elide: Text.ElideMiddle; maximumLineCount: 1; textFormat: Text.PlainText; text: track.path || ""; color: Theme.onSurfaceVariant; opacity: 0.6; font.pixelSize: 11 }
    }
}
