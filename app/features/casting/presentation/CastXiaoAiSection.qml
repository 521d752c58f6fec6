import QtQuick
import QtQuick.Controls
import Moravine

// The XiaoAi speakers: whether the bridge sees any, auto-push, the speaker
// pushes go to, each speaker's transport, and pushing the sheet's track or
// list to a speaker.
Rectangle {
    id: section
    required property CastSheetModel model
    readonly property var xiaoAi: model.xiaoAi
    signal navigate(string route)

    implicitHeight: column.implicitHeight + 24
    radius: 14
    color: Theme.alpha(Theme.secondaryContainer, 0.25)
    border.width: 1
    border.color: Theme.alpha(Theme.outlineVariant, 0.7)

    Column {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        spacing: 8
        CastSectionHeading {
            width: parent.width
            icon: "speaker"
            title: L10n.current.text("castScreen.xiaoAiTitle")
            BusyIndicator {
                visible: section.xiaoAi.indicator === "loading"
                running: visible
                width: 18; height: 18
            }
            CastBadge {
                objectName: "cast-xiaoai-indicator"
                visible: section.xiaoAi.indicator === "count" || section.xiaoAi.indicator === "connected"
                tint: "#2e9d55"
                text: section.xiaoAi.indicator === "count"
                      ? L10n.current.text("castScreen.xiaoAiAvailable", { count: section.xiaoAi.count })
                      : L10n.current.text("castScreen.xiaoAiConnected", { name: section.xiaoAi.deviceName })
            }
            Text {
                visible: section.xiaoAi.indicator === "offline"
                text: L10n.current.text("castScreen.xiaoAiOffline")
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 12
            }
            actions: [
                PlayerIconButton {
                    objectName: "cast-xiaoai-refresh"
                    icon: "sync"; iconSize: 18
                    tooltip: L10n.current.text("castScreen.xiaoAiRefresh")
                    onClicked: section.model.refreshXiaoAi()
                },
                PlayerIconButton {
                    objectName: "cast-xiaoai-manage"
                    icon: "settings"; iconSize: 18
                    tooltip: L10n.current.text("castScreen.xiaoAiManage")
                    onClicked: section.navigate("/plugins/xiaoai")
                }
            ]
        }
        CastSwitchRow {
            objectName: "cast-xiaoai-autopush"
            width: parent.width
            title: L10n.current.text("castScreen.xiaoAiAutoPush")
            subtitle: L10n.current.text("castScreen.xiaoAiAutoPushHint")
            checked: section.xiaoAi.autoPush
            onToggled: (value) => section.model.setXiaoAiAutoPush(value)
        }
        Repeater {
            model: section.xiaoAi.speakers
            delegate: Rectangle {
                id: card
                required property var modelData
                readonly property bool emphasised: modelData.selected || modelData.autoPushTarget
                objectName: "cast-xiaoai-speaker-" + modelData.deviceId
                width: column.width
                implicitHeight: cardColumn.implicitHeight + 20
                radius: 12
                color: Theme.cardColor
                border.width: emphasised ? 2 : 1
                border.color: emphasised ? Theme.primary : Theme.alpha(Theme.outlineVariant, 0.7)
                Column {
                    id: cardColumn
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
                    spacing: 6
                    Row {
                        width: parent.width
                        spacing: 6
                        Rectangle {
                            width: 28; height: 28; radius: 14
                            color: card.modelData.playing ? Theme.primaryContainer : Theme.surfaceVariant
                            PlayerIcon {
                                anchors.centerIn: parent
                                name: "speaker"; size: 16
                                color: card.modelData.playing ? Theme.primary : Theme.onSurfaceVariant
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, 160)
                            text: card.modelData.name
                            textFormat: Text.PlainText
                            color: Theme.onSurface
                            font.pixelSize: 14
                            font.weight: Font.Bold
                            elide: Text.ElideRight
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: card.modelData.hardware !== ""
                            text: card.modelData.hardware
                            textFormat: Text.PlainText
                            color: Theme.onSurfaceVariant
                            font.pixelSize: 11
                        }
                        CastBadge {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: card.modelData.mine
                            text: L10n.current.text("castScreen.xiaoAiMine")
                        }
                        CastBadge {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: card.modelData.autoPushTarget || card.modelData.selected || card.modelData.bridgeDefault
                            text: L10n.current.text(card.modelData.autoPushTarget ? "castScreen.xiaoAiAutoTarget"
                                                    : card.modelData.selected ? "castScreen.xiaoAiSelected" : "castScreen.xiaoAiDefault")
                        }
                        CastButton {
                            objectName: card.objectName + "-select"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !card.modelData.autoPushTarget && !card.modelData.selected
                            look: "outlined"
                            height: 24
                            text: L10n.current.text(section.xiaoAi.autoPush ? "castScreen.xiaoAiMakeTarget" : "castScreen.xiaoAiPrefer")
                            onClicked: section.model.selectXiaoAiSpeaker(card.modelData.deviceId, card.modelData.name)
                        }
                    }
                    Text {
                        width: parent.width
                        text: (card.modelData.playing
                               ? (card.modelData.currentTitle !== ""
                                  ? L10n.current.text("castScreen.xiaoAiPlaying", { title: card.modelData.currentTitle })
                                  : L10n.current.text("castScreen.xiaoAiPlayingMusic"))
                               : L10n.current.text("castScreen.xiaoAiIdle"))
                              + (card.modelData.account !== "" ? L10n.current.text("castScreen.xiaoAiAccount", { name: card.modelData.account }) : "")
                        textFormat: Text.PlainText
                        color: card.modelData.playing ? "#2e9d55" : Theme.onSurfaceVariant
                        font.pixelSize: 12
                        elide: Text.ElideRight
                    }
                    Item {
                        width: parent.width
                        height: 36
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            PlayerIconButton {
                                icon: "skipPrevious"; iconSize: 16
                                tooltip: L10n.current.text("castScreen.previous")
                                onClicked: section.model.controlXiaoAi(card.modelData.deviceId, "previous")
                            }
                            PlayerIconButton {
                                icon: card.modelData.playing ? "pause" : "play"; iconSize: 16
                                tooltip: L10n.current.text(card.modelData.playing ? "castScreen.pause" : "castScreen.play")
                                onClicked: section.model.controlXiaoAi(card.modelData.deviceId, card.modelData.playing ? "pause" : "play")
                            }
                            PlayerIconButton {
                                icon: "skipNext"; iconSize: 16
                                tooltip: L10n.current.text("castScreen.next")
                                onClicked: section.model.controlXiaoAi(card.modelData.deviceId, "next")
                            }
                        }
                        Row {
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            spacing: 6
                            CastButton {
                                objectName: card.objectName + "-track"
                                look: "tonal"
                                text: L10n.current.text(section.model.audiobookContext ? "castScreen.sendChapter" : "castScreen.sendSong")
                                enabled: section.model.hasTrack
                                onClicked: section.model.pushTrackToXiaoAi(card.modelData.deviceId, card.modelData.name)
                            }
                            CastButton {
                                objectName: card.objectName + "-queue"
                                look: "filled"
                                text: L10n.current.text(section.model.audiobookContext ? "castScreen.sendBook" : "castScreen.sendQueue")
                                onClicked: section.model.pushQueueToXiaoAi(card.modelData.deviceId, card.modelData.name)
                            }
                        }
                    }
                }
            }
        }
        CastEmptyBox {
            objectName: "cast-xiaoai-empty"
            visible: section.xiaoAi.speakers.length === 0
            width: parent.width
            icon: "speaker"
            line: L10n.current.text("castScreen.xiaoAiNone")
            CastButton {
                objectName: "cast-xiaoai-default"
                visible: section.model.hasTrack
                look: "tonal"
                text: L10n.current.text("castScreen.xiaoAiTryDefault")
                onClicked: section.model.pushTrackToXiaoAi("", "")
            }
            CastButton {
                look: "outlined"
                text: L10n.current.text("castScreen.xiaoAiConfigure")
                onClicked: section.navigate("/plugins/xiaoai")
            }
        }
    }
}
