import QtQuick
import QtQuick.Controls
import Moravine

// The skip settings sheet of the playing book: intro and outro skip (presets
// and a field), custom skip ranges inside chapters, keep the first chapter's
// intro, save as the global default. It edits a private copy (the model)
// and changes nothing until Save; closing any other way discards it.
PlayerBottomSheet {
    id: sheet
    objectName: "audiobook-skip-settings-sheet"
    heightFactor: 0.86
    liftAboveKeyboard: true
    maxWidth: 620
    readonly property alias form: form

    function t(key, args) { return L10n.current.text(key, args || ({})) }

    AudiobookSkipSettingsModel {
        id: form
        onCloseRequested: sheet.close()
        Component.onCompleted: form.loadFromPlayer()
    }

    component Chips: Flow {
        id: chips
        property int selected: 0
        property string prefix
        signal chosen(int seconds)
        spacing: 8
        Repeater {
            model: [0, 15, 30, 45, 60, 90]
            Rectangle {
                required property int modelData
                readonly property bool isSelected: chips.selected === modelData
                objectName: chips.prefix + "-chip-" + modelData
                width: chipText.implicitWidth + 24
                height: 32
                radius: Theme.chipRadius
                color: isSelected ? Theme.chipSelectedColor : Theme.chipColor
                border.width: Theme.chipBorderWidth
                border.color: Theme.chipBorderColor
                Text {
                    id: chipText
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: modelData === 0 ? sheet.t("audiobookScreens.noSkip")
                                          : sheet.t("audiobookScreens.secondsChip", { seconds: modelData })
                    color: parent.isSelected ? Theme.onSecondaryContainer : Theme.onSurface
                    font.pixelSize: 13
                }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: chips.chosen(parent.modelData) }
            }
        }
    }

    component NumberField: TextField {
        property string suffix
        width: 90
        inputMethodHints: Qt.ImhDigitsOnly
        color: Theme.onSurface
        font.pixelSize: 14
        rightPadding: 28
        background: Rectangle {
            radius: 10
            color: Theme.surfaceContainerHigh
            border.width: parent.activeFocus ? 1.5 : 1
            border.color: parent.activeFocus ? Theme.primary : Theme.alpha(Theme.outlineVariant, 0.8)
            Text {
                textFormat: Text.PlainText
                anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                text: parent.parent.suffix
                color: Theme.onSurfaceVariant
                font.pixelSize: 12
            }
        }
    }


    // A time of a segment in minutes and seconds. The fields show the value
    // of the segment in their card; while typing, the text stays as typed.
    component SegmentTimeField: Row {
        id: field
        property string label
        property real value: 0
        property string prefix
        signal edited(real value)
        spacing: 4
        function sync() {
            if (form.fieldValue(minutes.text, seconds.text) === value) return
            minutes.text = Math.floor(value / 60000)
            seconds.text = ("0" + Math.floor((value % 60000) / 1000)).slice(-2)
        }
        onValueChanged: sync()
        Component.onCompleted: {
            minutes.text = Math.floor(value / 60000)
            seconds.text = ("0" + Math.floor((value % 60000) / 1000)).slice(-2)
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: field.label
            color: Theme.onSurfaceVariant
            font.pixelSize: 13
        }
        NumberField {
            id: minutes
            objectName: field.prefix + "-minutes"
            width: 46
            rightPadding: 18
            suffix: sheet.t("audiobookScreens.minutesSuffix")
            onTextEdited: field.edited(form.fieldValue(minutes.text, seconds.text))
        }
        NumberField {
            id: seconds
            objectName: field.prefix + "-seconds"
            width: 46
            rightPadding: 18
            suffix: sheet.t("audiobookScreens.secondsSuffix")
            onTextEdited: field.edited(form.fieldValue(minutes.text, seconds.text))
        }
    }

    // The sheet's drag handle.
    Rectangle {
        objectName: "audiobook-skip-settings-handle"
        z: 2
        x: (sheet.width - width) / 2
        y: 8
        width: 40
        height: 4
        radius: 2
        color: Theme.alpha(Theme.onSurface, 0.3)
    }

    Flickable {
        id: scroller
        objectName: "audiobook-skip-settings-content"
        y: 16
        width: sheet.width
        height: sheet.height - 16
        contentHeight: body.implicitHeight + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            x: 20
            y: 16
            width: scroller.width - 40
            spacing: 12

            // Header.
            Item {
                width: parent.width
                height: titleColumn.implicitHeight
                Column {
                    id: titleColumn
                    width: parent.width - 48
                    spacing: 4
                    Text {
                        textFormat: Text.PlainText
                        text: sheet.t("audiobookScreens.skipTitle")
                        color: Theme.onSurface
                        font.pixelSize: 20
                        font.weight: Font.ExtraBold
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.WordWrap
                        text: sheet.t("audiobookScreens.skipSubtitle")
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 13
                    }
                }
                AudiobookScreenIconButton {
                    objectName: "audiobook-skip-close"
                    anchors.right: parent.right
                    icon: "close"
                    tooltip: sheet.t("audiobookScreens.close")
                    onClicked: sheet.close()
                }
            }

            // Intro.
            Heading { dense: true; objectName: "audiobook-intro-heading"; text: form.introHeading }
            Chips {
                width: parent.width
                prefix: "audiobook-intro"
                selected: form.introSeconds
                onChosen: (seconds) => form.chooseIntro(seconds)
            }
            Row {
                spacing: 8
                Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: sheet.t("audiobookScreens.customIntro"); color: Theme.onSurface; font.pixelSize: 14 }
                NumberField {
                    id: introField
                    objectName: "audiobook-intro-field"
                    suffix: sheet.t("audiobookScreens.secondsSuffix")
                    text: form.introText
                    onTextEdited: form.typeIntro(text)
                }
            }
            Rectangle { width: parent.width; height: 1; color: Theme.alpha(Theme.outlineVariant, 0.6) }

            // Outro.
            Heading { dense: true; objectName: "audiobook-outro-heading"; text: form.outroHeading }
            Chips {
                width: parent.width
                prefix: "audiobook-outro"
                selected: form.outroSeconds
                onChosen: (seconds) => form.chooseOutro(seconds)
            }
            Row {
                spacing: 8
                Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: sheet.t("audiobookScreens.customOutro"); color: Theme.onSurface; font.pixelSize: 14 }
                NumberField {
                    id: outroField
                    objectName: "audiobook-outro-field"
                    suffix: sheet.t("audiobookScreens.secondsSuffix")
                    text: form.outroText
                    onTextEdited: form.typeOutro(text)
                }
            }
            Rectangle { width: parent.width; height: 1; color: Theme.alpha(Theme.outlineVariant, 0.6) }

            // Segments.
            Item {
                width: parent.width
                height: 36
                Heading { dense: true; anchors.verticalCenter: parent.verticalCenter; text: sheet.t("audiobookScreens.segmentsHeading") }
                ThemedPushButton {
                    objectName: "audiobook-add-segment"
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    flat: true
                    text: "+ " + sheet.t("audiobookScreens.addCurrentTime")
                    onClicked: form.addAtCurrentPosition()
                }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.WordWrap
                text: sheet.t("audiobookScreens.segmentsHelp")
                color: Theme.onSurfaceVariant
                font.pixelSize: 12
            }
            Text {
                textFormat: Text.PlainText
                objectName: "audiobook-no-segments"
                visible: form.segmentCount === 0
                text: sheet.t("audiobookScreens.noSegments")
                color: Theme.onSurfaceVariant
                font.pixelSize: 13
            }
            Repeater {
                model: form.segmentCount
                Rectangle {
                    id: segmentCard
                    required property int index
                    readonly property var segment: form.segments[index] || ({})
                    objectName: "audiobook-segment-" + index
                    width: body.width
                    height: segmentColumn.implicitHeight + 20
                    radius: 14
                    color: Theme.surfaceContainerHigh
                    Column {
                        id: segmentColumn
                        x: 12
                        y: 10
                        width: parent.width - 24
                        spacing: 8
                        Item {
                            width: parent.width
                            height: 32
                            Text {
                                textFormat: Text.PlainText
                                objectName: "audiobook-segment-label-" + segmentCard.index
                                anchors { left: parent.left; right: toggle.left; verticalCenter: parent.verticalCenter }
                                text: segmentCard.segment.label || ""
                                elide: Text.ElideRight
                                color: Theme.onSurface
                                font.pixelSize: 14
                            }
                            ThemedSwitch {
                                id: toggle
                                objectName: "audiobook-segment-enabled-" + segmentCard.index
                                anchors { right: remove.left; verticalCenter: parent.verticalCenter }
                                checked: segmentCard.segment.enabled === true
                                onToggled: form.setSegmentEnabled(segmentCard.index, checked)
                            }
                            AudiobookScreenIconButton {
                                id: remove
                                objectName: "audiobook-segment-remove-" + segmentCard.index
                                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                                icon: "delete"
                                iconSize: 18
                                tooltip: sheet.t("audiobookScreens.deleteSegment")
                                onClicked: form.removeSegment(segmentCard.index)
                            }
                        }
                        Flow {
                            width: parent.width
                            spacing: 12
                            SegmentTimeField {
                                prefix: "audiobook-segment-start-" + segmentCard.index
                                label: sheet.t("audiobookScreens.segmentStart")
                                value: segmentCard.segment.startMs || 0
                                onEdited: (value) => form.setSegmentStart(segmentCard.index, value)
                            }
                            SegmentTimeField {
                                prefix: "audiobook-segment-end-" + segmentCard.index
                                label: sheet.t("audiobookScreens.segmentEnd")
                                value: segmentCard.segment.endMs || 0
                                onEdited: (value) => form.setSegmentEnd(segmentCard.index, value)
                            }
                            Text {
                                textFormat: Text.PlainText
                                height: 36
                                verticalAlignment: Text.AlignVCenter
                                text: sheet.t("audiobookScreens.segmentLength", { time: segmentCard.segment.durationText || "0:00" })
                                color: Theme.onSurfaceVariant
                                font.pixelSize: 13
                            }
                        }
                    }
                }
            }
            Rectangle { width: parent.width; height: 1; color: Theme.alpha(Theme.outlineVariant, 0.6) }

            CheckDelegate {
                objectName: "audiobook-keep-first-intro"
                width: parent.width
                checked: form.keepFirstIntro
                onToggled: form.keepFirstIntro = checked
                contentItem: Column {
                    leftPadding: 36
                    Text { textFormat: Text.PlainText; text: sheet.t("audiobookScreens.keepFirstIntro"); color: Theme.onSurface; font.pixelSize: 14 }
                    Text { textFormat: Text.PlainText; text: sheet.t("audiobookScreens.keepFirstIntroHint"); color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                }
                indicator: AudiobookScreenCheckMark { x: 8; anchors.verticalCenter: parent.verticalCenter; checked: parent.checked }
            }
            CheckDelegate {
                objectName: "audiobook-save-as-default"
                width: parent.width
                checked: form.saveAsDefault
                onToggled: form.saveAsDefault = checked
                contentItem: Column {
                    leftPadding: 36
                    Text { textFormat: Text.PlainText; text: sheet.t("audiobookScreens.saveAsDefault"); color: Theme.onSurface; font.pixelSize: 14 }
                    Text { textFormat: Text.PlainText; text: sheet.t("audiobookScreens.saveAsDefaultHint"); color: Theme.onSurfaceVariant; font.pixelSize: 12 }
                }
                indicator: AudiobookScreenCheckMark { x: 8; anchors.verticalCenter: parent.verticalCenter; checked: parent.checked }
            }

            Row {
                anchors.right: parent.right
                spacing: 8
                ThemedPushButton {
                    objectName: "audiobook-skip-cancel"
                    flat: true
                    enabled: !form.saving
                    text: sheet.t("audiobookScreens.cancel")
                    onClicked: sheet.close()
                }
                FilledButton {
                    objectName: "audiobook-skip-save"
                    enabled: !form.saving
                    text: form.saving ? "" : sheet.t("audiobookScreens.save")
                    width: Math.max(implicitWidth, 96)
                    onClicked: form.save()
                    BusyIndicator {
                        objectName: "audiobook-skip-save-progress"
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        running: form.saving
                        visible: running
                    }
                }
            }
        }
    }
}
