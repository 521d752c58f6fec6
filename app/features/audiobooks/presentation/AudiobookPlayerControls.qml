import QtQuick
import QtQuick.Controls
import Moravine

// The control card of the audiobook player: the skipped-intro notice, the
// chapter time, the playback chips, the chapter slider with the skipped
// intro and outro marked, the utilities (sleep timer, cast, bookmark, rate,
// skip settings) and the transport row. Every position is a chapter
// position; the slider seeks only when a drag ends.
Rectangle {
    id: card
    objectName: "audiobook-player-controls"
    property AudiobookPlayerPageModel model
    signal castRequested()

    property real dragValue: 0
    property bool dragging: false
    readonly property real lengthMs: model ? model.lengthMs : 0
    readonly property real sliderMax: Math.max(lengthMs, 1)
    readonly property real positionMs: model ? model.positionMs : 0
    readonly property real shownValue: model ? model.sliderValue(dragValue, dragging, positionMs, lengthMs) : 0
    // A drag belongs to the chapter it started on: another book, chapter or
    // length ends it without a seek.
    readonly property string dragScope: model ? model.bookId + "|" + model.chapterIndex + "|" + model.lengthMs : ""
    onDragScopeChanged: {
        dragging = false
        dragValue = 0
    }

    function t(key, args) { return L10n.current.text(key, args || ({})) }

    implicitHeight: column.implicitHeight + 28
    radius: 24
    color: Theme.alpha(Theme.surfaceContainer, 0.92)
    border.width: 1
    border.color: Theme.alpha(Theme.outlineVariant, 0.5)

    function openSkipSettings() {
        if (!card.model || !card.model.hasBook) return
        const sheet = skipSheetComponent.createObject(card)
        sheet.closed.connect(sheet.destroy)
        sheet.open()
    }

    Column {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
        spacing: 8

        // Skipped-intro notice.
        Rectangle {
            objectName: "audiobook-skipped-notice"
            visible: card.model && card.model.skippedIntroSeconds >= 0
            anchors.horizontalCenter: parent.horizontalCenter
            width: noticeRow.implicitWidth + 24
            height: 34
            radius: 17
            color: Theme.alpha(Theme.primary, 0.14)
            Row {
                id: noticeRow
                anchors.centerIn: parent
                spacing: 8
                AudiobookScreenIcon { name: "fastForward"; size: 16; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    objectName: "audiobook-skipped-notice-text"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.t("audiobookScreens.skippedIntro", { n: card.model ? card.model.skippedIntroSeconds : 0 })
                    color: Theme.onSurface
                    font.pixelSize: 13
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "audiobook-replay-intro"
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.t("audiobookScreens.replayIntro")
                    color: Theme.primary
                    font.pixelSize: 13
                    font.underline: true
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: card.model.replaySkippedIntro() }
                }
                AudiobookScreenIconButton {
                    objectName: "audiobook-dismiss-notice"
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "close"
                    iconSize: 14
                    tooltip: card.t("audiobookScreens.close")
                    onClicked: card.model.dismissSkippedNotice()
                }
            }
        }

        // Time row.
        Item {
            width: parent.width
            height: 18
            Text {
                textFormat: Text.PlainText
                objectName: "audiobook-time-position"
                anchors.left: parent.left
                anchors.leftMargin: 24
                text: card.model ? card.model.formatDuration(Math.round(card.shownValue)) : "0:00"
                color: Theme.onSurfaceVariant
                font.pixelSize: 12
            }
            Text {
                textFormat: Text.PlainText
                objectName: "audiobook-time-length"
                anchors.right: parent.right
                anchors.rightMargin: 24
                text: card.model ? card.model.formatDuration(card.lengthMs) : "0:00"
                color: Theme.onSurfaceVariant
                font.pixelSize: 12
            }
        }

        PlaybackInfoChips {
            objectName: "audiobook-info-chips"
            visible: card.model && card.model.showInfoChips
            width: parent.width
            compact: true
            texts: card.model ? card.model.chipTexts : []
        }

        // The slider with the skip markers behind its track.
        Item {
            width: parent.width
            height: 32
            Row {
                id: markers
                objectName: "audiobook-skip-markers"
                readonly property var weights: card.model ? (card.model.effectiveIntroMs, card.model.effectiveOutroMs, card.lengthMs, card.model.markerWeights()) : ({ intro: 0, gap: 0, outro: 0 })
                readonly property real total: weights.intro + weights.gap + weights.outro
                visible: weights.intro > 0 || weights.outro > 0
                x: 24
                width: parent.width - 48
                height: 3
                anchors.verticalCenter: parent.verticalCenter
                Rectangle {
                    objectName: "audiobook-marker-intro"
                    visible: markers.weights.intro > 0
                    width: markers.total > 0 ? markers.width * markers.weights.intro / markers.total : 0
                    height: 3
                    radius: 2
                    color: Theme.alpha(Theme.primary, 0.5)
                }
                Item {
                    width: markers.total > 0 ? markers.width * markers.weights.gap / markers.total : 0
                    height: 3
                }
                Rectangle {
                    objectName: "audiobook-marker-outro"
                    visible: markers.weights.outro > 0
                    width: markers.total > 0 ? markers.width * markers.weights.outro / markers.total : 0
                    height: 3
                    radius: 2
                    color: Theme.alpha(Theme.primary, 0.5)
                }
            }
            Slider {
                id: slider
                objectName: "audiobook-progress-slider"
                anchors.fill: parent
                leftPadding: 24
                rightPadding: 24
                from: 0
                to: card.sliderMax
                value: card.shownValue
                enabled: card.lengthMs > 0
                readonly property real buffered: card.model ? Math.max(0, Math.min(card.sliderMax, Math.max(card.shownValue, card.model.bufferMs))) : 0
                onPressedChanged: {
                    if (pressed) {
                        card.dragValue = value
                        card.dragging = true
                    } else if (card.dragging) {
                        const target = Math.max(0, Math.min(card.lengthMs, value))
                        card.dragging = false
                        card.dragValue = 0
                        card.model.seekAtDragEnd(target)
                    }
                }
                onMoved: if (card.dragging) card.dragValue = value
                background: Item {
                    x: slider.leftPadding
                    y: slider.topPadding + slider.availableHeight / 2 - 2
                    width: slider.availableWidth
                    height: 4
                    Rectangle { anchors.fill: parent; radius: 2; color: Theme.alpha(Theme.onSurface, 0.12) }
                    Rectangle {
                        width: parent.width * slider.buffered / card.sliderMax
                        height: parent.height
                        radius: 2
                        color: Theme.alpha(Theme.onSurface, 0.22)
                    }
                    Rectangle {
                        width: slider.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: slider.enabled ? Theme.primary : Theme.alpha(Theme.onSurface, 0.3)
                    }
                }
                handle: Rectangle {
                    x: slider.leftPadding + slider.visualPosition * slider.availableWidth - width / 2
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: slider.pressed ? 18 : 14
                    height: width
                    radius: width / 2
                    color: slider.enabled ? Theme.primary : Theme.alpha(Theme.onSurface, 0.3)
                }
            }
        }

        // Utilities.
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            SleepTimerButton {
                objectName: "audiobook-sleep-timer"
                anchors.verticalCenter: parent.verticalCenter
                timer: "audiobook"
                afterCurrentLabel: card.t("audiobookScreens.sleepAfterChapter")
                waitingLabel: card.t("audiobookScreens.sleepWaitingChapter")
            }
            AudiobookScreenIconButton {
                objectName: "audiobook-controls-cast"
                anchors.verticalCenter: parent.verticalCenter
                icon: "cast"
                iconSize: 20
                tooltip: card.t("audiobookScreens.cast")
                onClicked: card.castRequested()
            }
            AudiobookScreenIconButton {
                objectName: "audiobook-controls-bookmark"
                anchors.verticalCenter: parent.verticalCenter
                icon: "bookmarkAdd"
                iconSize: 20
                tooltip: card.t("audiobookScreens.addBookmark")
                onClicked: card.model.addBookmark()
            }
            // Playback rate.
            Rectangle {
                id: rateButton
                objectName: "audiobook-rate-button"
                anchors.verticalCenter: parent.verticalCenter
                width: rateRow.implicitWidth + 20
                height: 36
                radius: 18
                color: Theme.alpha(Theme.onSurface, rateMouse.containsMouse ? 0.06 : 0)
                Row {
                    id: rateRow
                    anchors.centerIn: parent
                    spacing: 4
                    AudiobookScreenIcon { name: "speed"; size: 18; color: Theme.onSurface; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "audiobook-rate-text"
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.model ? card.model.rateText : "1.0x"
                        color: Theme.onSurface
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                }
                MouseArea {
                    id: rateMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: rateMenu.popup(rateButton, 0, rateButton.height)
                }
                Accessible.role: Accessible.Button
                Accessible.name: card.t("audiobookScreens.rateAccessible", { rate: card.model ? card.model.rate : 1 })
                ToolTip.visible: rateMouse.containsMouse
                ToolTip.delay: 500
                ToolTip.text: card.t("audiobookScreens.rateTooltip")
                Menu {
                    id: rateMenu
                    objectName: "audiobook-rate-menu"
                    // Kept inside the window; a window too short for all
                    // the rates scrolls the list instead.
                    margins: 8
                    Repeater {
                        model: [0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 2.5, 3.0]
                        ThemedMenuItem {
                            required property real modelData
                            objectName: "audiobook-rate-" + card.model.rateLabel(modelData)
                            text: card.model.rateLabel(modelData)
                            checkable: true
                            checked: card.model && Math.abs(card.model.rate - modelData) < 1e-9
                            onTriggered: card.model.setRate(modelData)
                        }
                    }
                }
            }
            // Skip settings.
            Rectangle {
                id: skipButton
                objectName: "audiobook-skip-settings-button"
                readonly property bool active: card.model && (card.model.skipIntroSeconds >= 1 || card.model.skipOutroSeconds > 0)
                anchors.verticalCenter: parent.verticalCenter
                width: skipRow.implicitWidth + 20
                height: 36
                radius: 18
                color: Theme.alpha(Theme.onSurface, skipMouse.containsMouse ? 0.06 : 0)
                Row {
                    id: skipRow
                    anchors.centerIn: parent
                    spacing: 4
                    AudiobookScreenIcon {
                        name: "fastForward"
                        size: 16
                        anchors.verticalCenter: parent.verticalCenter
                        color: skipButton.active ? Theme.primary : Theme.onSurface
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "audiobook-skip-settings-text"
                        anchors.verticalCenter: parent.verticalCenter
                        text: skipButton.active
                              ? card.t("audiobookScreens.skipActive", { intro: card.model.skipIntroSeconds, outro: card.model.skipOutroSeconds })
                              : card.t("audiobookScreens.skipIdle")
                        color: skipButton.active ? Theme.primary : Theme.onSurface
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                }
                MouseArea {
                    id: skipMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.openSkipSettings()
                }
            }
        }

        // Transport.
        Row {
            id: transport
            width: parent.width
            readonly property real cell: width / 5
            Item {
                width: transport.cell; height: 76
                MediaTransportButton {
                    objectName: "audiobook-previous-chapter"
                    anchors.centerIn: parent
                    size: 46
                    flat: true
                    icon: "skipPrevious"
                    tooltip: card.t("audiobookScreens.previousChapter")
                    actionEnabled: card.model ? card.model.canPrevious : false
                    onPressed: card.model.previous()
                }
            }
            Item {
                width: transport.cell; height: 76
                MediaTransportButton {
                    objectName: "audiobook-back-30"
                    anchors.centerIn: parent
                    size: 46
                    flat: true
                    icon: "replay30"
                    tooltip: card.t("audiobookScreens.back30")
                    actionEnabled: card.model ? !card.model.isLoading : false
                    onPressed: card.model.skip(-30000)
                }
            }
            Item {
                width: transport.cell; height: 76
                MediaTransportButton {
                    objectName: "audiobook-play-pause"
                    anchors.centerIn: parent
                    size: 72
                    iconSize: 36
                    primary: true
                    icon: card.model && card.model.isPlaying ? "pause" : "play"
                    tooltip: card.t(card.model && card.model.isPlaying ? "audiobookScreens.pause" : "audiobookScreens.play")
                    busy: card.model ? card.model.isLoading : false
                    onPressed: card.model.togglePlayback()
                }
            }
            Item {
                width: transport.cell; height: 76
                MediaTransportButton {
                    objectName: "audiobook-forward-30"
                    anchors.centerIn: parent
                    size: 46
                    flat: true
                    icon: "forward30"
                    tooltip: card.t("audiobookScreens.forward30")
                    actionEnabled: card.model ? !card.model.isLoading : false
                    onPressed: card.model.skip(30000)
                }
            }
            Item {
                width: transport.cell; height: 76
                MediaTransportButton {
                    objectName: "audiobook-next-chapter"
                    anchors.centerIn: parent
                    size: 46
                    flat: true
                    icon: "skipNext"
                    tooltip: card.t("audiobookScreens.nextChapter")
                    actionEnabled: card.model ? card.model.canNext : false
                    onPressed: card.model.next()
                }
            }
        }
    }

    Component {
        id: skipSheetComponent
        AudiobookSkipSettingsSheet {}
    }
}
