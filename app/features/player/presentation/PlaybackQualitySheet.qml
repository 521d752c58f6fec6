import QtQuick
import QtQuick.Controls
import Moravine

// How the current and following tracks are streamed: directly, or
// transcoded to one of four presets. A choice is saved at once and the
// current remote track reopens with the new stream; the sheet stays open
// and follows the settings, wherever they change.
Item {
    id: sheet
    objectName: "playback-quality-sheet"
    property string extension: ""
    signal closeRequested()
    readonly property alias model: quality

    PlaybackQualityModel {
        id: quality
        extension: sheet.extension
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 18
            width: sheet.width - 36
            topPadding: 16
            bottomPadding: 18
            spacing: 10

            Item {
                width: parent.width
                height: 40
                Text {
                    textFormat: Text.PlainText
                    anchors.left: parent.left
                    anchors.right: close.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.current.text("playerBar.qualityTitle")
                    color: Theme.onSurface
                    font.pixelSize: 17
                    font.weight: Font.ExtraBold
                    elide: Text.ElideRight
                }
                PlayerIconButton {
                    id: close
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "close"
                    iconSize: 20
                    tooltip: L10n.current.text("playerBar.close")
                    onClicked: sheet.closeRequested()
                }
            }

            Row {
                width: parent.width
                spacing: 10
                EngineButton {
                    objectName: "quality-engine-direct"
                    width: (parent.width - 10) / 2
                    label: L10n.current.text("playerBar.engineDirect")
                    icon: "bolt"
                    selected: quality.directSelected
                    onTapped: quality.applyDirect()
                }
                EngineButton {
                    objectName: "quality-engine-transcode"
                    width: (parent.width - 10) / 2
                    label: L10n.current.text("playerBar.engineTranscode")
                    icon: "sync"
                    selected: quality.transcodeSelected
                    onTapped: quality.applyTranscode()
                }
            }

            Repeater {
                model: quality.presetRows
                QualityRow {
                    required property var modelData
                    required property int index
                    objectName: modelData.key
                    width: column.width - 0
                    title: modelData.title
                    subtitle: modelData.subtitle
                    badge: modelData.badge
                    selected: modelData.selected
                    onTapped: quality.applyPreset(index)
                }
            }

            QualityRow {
                objectName: "quality-lossless"
                width: parent.width
                title: quality.sourceTitle
                subtitle: L10n.current.text("playerBar.sourceDescription")
                badge: L10n.current.text("playerBar.sourceBadge")
                selected: quality.sourceSelected
                onTapped: quality.applyDirect()
            }
        }
    }
}
