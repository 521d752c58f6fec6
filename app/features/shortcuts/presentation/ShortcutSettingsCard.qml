import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// The settings card of keyboard shortcuts: every action with its binding, a
// press on a binding waits for the next key (Escape cancels, modifiers alone
// keep waiting), per-action scope chips and the status of the system-wide
// hot keys.
Pane {
    id: card

    property color primaryColor: Theme.primary
    property color errorColor: Theme.error
    property color textColor: Theme.onSurface
    property color mutedColor: Theme.onSurfaceVariant
    property color surfaceColor: Theme.surfaceContainer

    readonly property alias model: shortcuts

    padding: 16
    background: Rectangle { color: card.surfaceColor; radius: 16 }

    ShortcutSettingsModel { id: shortcuts }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 8

        SettingHelpTitle {
            dense: true
            title: L10n.current.text("shortcuts.title")
            textColor: card.textColor
            helpText: L10n.current.text("shortcuts.help")
        }

        BusyIndicator {
            visible: shortcuts.loading
            running: visible
        }

        Label {
            objectName: "loadErrorText"
            visible: !shortcuts.loading && shortcuts.loadError !== ""
            Layout.fillWidth: true
            text: L10n.current.text("shortcuts.loadFailed", { error: shortcuts.loadError })
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: card.errorColor
        }

        ColumnLayout {
            visible: !shortcuts.loading && shortcuts.loadError === ""
            Layout.fillWidth: true
            spacing: 8

            // Status of the system-wide hot keys.
            RowLayout {
                objectName: "statusLine"
                Layout.fillWidth: true
                spacing: 8

                Label {
                    textFormat: Text.PlainText
                    visible: shortcuts.statusKind === "taken"
                    text: "\u26A0"
                    color: card.errorColor
                    font.pixelSize: 16
                }
                GlobeIcon {
                    visible: shortcuts.statusKind === "registered"
                    color: card.primaryColor
                }
                Label {
                    objectName: "statusText"
                    Layout.fillWidth: true
                    text: shortcuts.statusText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: shortcuts.statusKind === "taken" ? card.errorColor
                         : shortcuts.statusKind === "registered" ? card.primaryColor : card.mutedColor
                }
                ThemedPushButton {
                    focusPolicy: Qt.NoFocus  // a key press goes to the capture box, never to a button
                    objectName: "retryButton"
                    visible: shortcuts.statusKind === "taken"
                    text: L10n.current.text("shortcuts.retry")
                    onClicked: shortcuts.retry()
                }
            }

            Repeater {
                model: shortcuts.rows

                RowLayout {
                    id: row
                    required property var modelData
                    readonly property bool waiting: shortcuts.capturing === modelData.action

                    objectName: "shortcutRow_" + modelData.action
                    Layout.fillWidth: true
                    spacing: 8

                    Label {
                        Layout.fillWidth: true
                        text: row.modelData.title
                        textFormat: Text.PlainText
                        color: card.textColor
                    }

                    // The box that waits for a key; it takes every key event.
                    Rectangle {
                        id: captureBox
                        objectName: "ShortcutCapture"
                        visible: row.waiting
                        implicitWidth: 150
                        implicitHeight: 34
                        radius: 8
                        color: "transparent"
                        border.color: card.primaryColor
                        border.width: 2
                        focus: row.waiting
                        onVisibleChanged: if (visible) forceActiveFocus()

                        Label {
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: L10n.current.text("shortcuts.pressKeys")
                            color: card.primaryColor
                        }

                        Keys.onShortcutOverride: (event) => { event.accepted = true }
                        Keys.onPressed: (event) => {
                            shortcuts.handleCaptureKey(event.key, event.modifiers, true, event.isAutoRepeat)
                            event.accepted = true
                        }
                        Keys.onReleased: (event) => { event.accepted = true }
                    }

                    ThemedPushButton {
                        focusPolicy: Qt.NoFocus
                        objectName: "bindingButton_" + row.modelData.action
                        visible: !row.waiting
                        implicitWidth: Math.max(150, implicitContentWidth + leftPadding + rightPadding)
                        text: row.modelData.bound ? row.modelData.bindingText : L10n.current.text("shortcuts.unbound")
                        labelColor: row.modelData.bound ? card.textColor : card.mutedColor
                        onClicked: shortcuts.beginCapture(row.modelData.action)
                    }

                    Rectangle {
                        objectName: "scopeChip_" + row.modelData.action
                        visible: row.modelData.bound && !row.waiting
                        readonly property color tone: row.modelData.chipTone === "primary" ? card.primaryColor
                                                    : row.modelData.chipTone === "error" ? card.errorColor
                                                    : card.mutedColor
                        implicitWidth: chipLabel.implicitWidth + 14
                        implicitHeight: chipLabel.implicitHeight + 6
                        radius: height / 2
                        color: Qt.rgba(tone.r, tone.g, tone.b, 0.16)
                        border.color: tone

                        Label {
                            textFormat: Text.PlainText
                            id: chipLabel
                            anchors.centerIn: parent
                            text: row.modelData.chipText
                            color: parent.tone
                            font.pixelSize: 12
                        }
                        HoverHandler { id: chipHover }
                        ToolTip.visible: chipHover.hovered
                        ToolTip.text: row.modelData.chipTooltip
                    }

                    ThemedPushButton {
                        focusPolicy: Qt.NoFocus
                        objectName: "clearButton_" + row.modelData.action
                        visible: row.modelData.bound && !row.waiting
                        implicitWidth: 34
                        text: "\u2715"
                        labelColor: card.mutedColor
                        ToolTip.visible: hovered
                        ToolTip.text: L10n.current.text("shortcuts.clearBinding")
                        onClicked: shortcuts.clearBinding(row.modelData.action)
                    }
                }
            }

            Divider { Layout.fillWidth: true }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                ThemedPushButton {
                    focusPolicy: Qt.NoFocus
                    objectName: "resetButton"
                    text: L10n.current.text("shortcuts.restoreDefaults")
                    onClicked: shortcuts.resetToDefaults()
                }
                ThemedPushButton {
                    focusPolicy: Qt.NoFocus
                    objectName: "clearAllButton"
                    text: L10n.current.text("shortcuts.clearAll")
                    onClicked: shortcuts.clearAll()
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "captureHint"
                    visible: shortcuts.capturing >= 0
                    Layout.fillWidth: true
                    text: L10n.current.text("shortcuts.pressToBind")
                    color: card.primaryColor
                }
            }
        }
    }
}
