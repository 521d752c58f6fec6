import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// The update dialog: the check's result, what the release brings, the
// download with its progress, and the hand-over of a verified package.
// Made by showUpdateDialog with its `model` (UpdateDialogModel); a click
// outside does not close it, Escape does (as "Close" and "Later" do: neither
// stores anything). Tab walks its links and buttons; Enter or Space presses
// the one with the focus ring. Texts from the manifest are shown as plain text.
Dialog {
    id: dialog
    objectName: "update-dialog"
    property QtObject completion: null
    property UpdateDialogModel model: null
    property string answer: ""
    readonly property string phase: model ? model.phase : "checking"
    readonly property bool hasPackage: phase === "available" || phase === "downloading" || phase === "ready"

    function finish(message) {
        dialog.answer = message
        dialog.close()
    }

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    // Sized and placed by the window (its overlay), whatever item made it.
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(380, (parent ? parent.width : 380) - 32)
    height: Math.min(implicitHeight, (parent ? parent.height : 600) - 48)
    padding: 0
    onClosed: if (completion) completion.finish(answer)

    Connections {
        target: dialog.model
        function onCloseRequested(message) { dialog.finish(message) }
        function onMessageRequested(message) { notice.text = message; noticeTimer.restart() }
    }

    background: Rectangle { color: Theme.dialogColor; radius: Theme.dialogRadius }

    header: Column {
        padding: 20
        bottomPadding: 12
        spacing: 4
        Row {
            spacing: 8
            Text { textFormat: Text.PlainText; text: "⟳"; color: Theme.primary; font.pixelSize: 20 }
            Text {
                textFormat: Text.PlainText
                text: L10n.current.text("update.title")
                color: Theme.onSurface
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "update-current-version"
            text: L10n.current.text("update.currentVersion", { version: dialog.model ? dialog.model.currentVersion : "" })
            color: Theme.onSurfaceVariant
            font.pixelSize: 13
        }
        Divider { width: dialog.width - 40 }
    }

    contentItem: Flickable {
        id: flick
        clip: true
        implicitHeight: Math.min(body.implicitHeight + 8, 360)
        contentHeight: body.implicitHeight + 8
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            x: 20
            width: flick.width - 40
            spacing: 8

            // checking
            Row {
                visible: dialog.phase === "checking"
                spacing: 10
                BusyIndicator { width: 20; height: 20; running: visible }
                Text { textFormat: Text.PlainText; text: L10n.current.text("update.checking"); color: Theme.onSurface; font.pixelSize: 14 }
            }
            // up to date
            Text {
                textFormat: Text.PlainText
                objectName: "update-up-to-date"
                visible: dialog.phase === "upToDate"
                text: L10n.current.text("update.upToDate")
                color: Theme.onSurface
                font.pixelSize: 14
            }
            // failed
            Column {
                visible: dialog.phase === "failed"
                width: parent.width
                spacing: 6
                Text { textFormat: Text.PlainText; text: L10n.current.text("update.checkFailed"); font.weight: Font.Bold; color: Theme.onSurface; font.pixelSize: 14 }
                Text {
                    objectName: "update-failed-error"
                    width: parent.width
                    text: dialog.model ? dialog.model.error : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 13
                }
                LinkText { objectName: "update-download-page"; text: L10n.current.text("update.downloadPage"); onClicked: dialog.model.openDownloadPage() }
            }
            // available, downloading, ready
            Column {
                visible: dialog.hasPackage
                width: parent.width
                spacing: 6
                Text {
                    objectName: "update-new-version"
                    width: parent.width
                    text: L10n.current.text("update.newVersion", { version: dialog.model ? dialog.model.packageVersion : "" })
                    textFormat: Text.PlainText
                    font.weight: Font.Bold
                    color: Theme.onSurface
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "update-package-name"
                    width: parent.width
                    text: dialog.model ? dialog.model.packageName + (dialog.model.sizeText !== "" ? "  ·  " + dialog.model.sizeText : "") : ""
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 13
                    wrapMode: Text.WrapAnywhere
                }
                Text {
                    textFormat: Text.PlainText
                    visible: dialog.model && dialog.model.highlights.length > 0
                    text: L10n.current.text("update.whatsNew")
                    color: Theme.onSurface
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                Repeater {
                    model: dialog.model ? dialog.model.highlights : []
                    Text {
                        required property string modelData
                        width: body.width
                        text: "• " + modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.onSurface
                        font.pixelSize: 13
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "update-no-checksum"
                    visible: dialog.model && !dialog.model.checkable
                    width: parent.width
                    text: L10n.current.text("update.noChecksum")
                    wrapMode: Text.Wrap
                    color: Theme.error
                    font.pixelSize: 13
                }
                Column {
                    visible: dialog.phase === "downloading"
                    width: parent.width
                    spacing: 4
                    ProgressBar {
                        objectName: "update-progress"
                        width: parent.width
                        indeterminate: dialog.model ? !dialog.model.hasFraction : true
                        value: dialog.model ? dialog.model.fraction : 0
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "update-progress-text"
                        text: dialog.model ? dialog.model.progressText : ""
                        color: Theme.onSurfaceVariant
                        font.pixelSize: 12
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "update-verified"
                    visible: dialog.phase === "ready"
                    text: L10n.current.text("update.verified")
                    color: Theme.primary
                    font.pixelSize: 13
                }
                Text {
                    objectName: "update-error"
                    visible: text !== ""
                    width: parent.width
                    text: dialog.model ? dialog.model.error : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.error
                    font.pixelSize: 13
                }
                LinkText { objectName: "update-notes"; text: L10n.current.text("update.fullNotes"); onClicked: dialog.model.openNotes() }
            }
            Text {
                id: notice
                objectName: "update-message"
                visible: text !== ""
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurfaceVariant
                font.pixelSize: 12
                Timer { id: noticeTimer; interval: 4000; onTriggered: notice.text = "" }
            }
        }
    }

    footer: Column {
        width: dialog.width
        Divider { x: 20; width: dialog.width - 40 }
        Item {
            width: parent.width
            height: 60
            TextButton {
                objectName: "update-later"
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                visible: dialog.hasPackage
                text: L10n.current.text("update.later")
                onClicked: dialog.finish("")
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                TextButton {
                    objectName: "update-close"
                    visible: !dialog.hasPackage
                    text: L10n.current.text("update.close")
                    onClicked: dialog.finish("")
                }
                DialogFilledButton {
                    objectName: "update-retry"
                    visible: dialog.phase === "failed"
                    text: L10n.current.text("update.retry")
                    onClicked: dialog.model.retry()
                }
                DialogFilledButton {
                    objectName: "update-primary"
                    visible: dialog.hasPackage
                    enabled: dialog.phase === "available" || (dialog.phase === "ready" && !dialog.model.opening)
                    text: {
                        if (!dialog.model) return ""
                        if (dialog.phase === "downloading") return L10n.current.text("update.downloadingButton")
                        if (dialog.phase === "ready") return dialog.model.opening ? L10n.current.text("update.opening") : L10n.current.text("update.installNow")
                        return dialog.model.checkable ? L10n.current.text("update.download") : L10n.current.text("update.downloadPage")
                    }
                    onClicked: {
                        if (!enabled) return
                        if (dialog.phase === "ready") dialog.model.install()
                        else if (dialog.model.checkable) dialog.model.download()
                        else dialog.model.openDownloadPage()
                    }
                }
            }
        }
        Item {
            visible: dialog.phase === "available"
            width: parent.width
            height: visible ? 44 : 0
            TextButton {
                objectName: "update-ignore-version"
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.top: parent.top
                text: L10n.current.text("update.skipVersion")
                onClicked: dialog.model.ignoreThisVersion()
            }
            TextButton {
                objectName: "update-ignore-all"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.top: parent.top
                text: L10n.current.text("update.stopAsking")
                onClicked: dialog.model.ignoreAllUpdates()
            }
        }
    }

    component LinkText: Text {
        id: link
        textFormat: Text.PlainText
        signal clicked()
        color: Theme.primary
        font.pixelSize: 13
        font.underline: true
        activeFocusOnTab: visible
        Keys.onReturnPressed: link.clicked()
        Keys.onEnterPressed: link.clicked()
        Keys.onSpacePressed: link.clicked()
        FocusRing { anchors.margins: -3; radius: 4; shown: link.activeFocus }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: parent.clicked() }
    }
    component DialogFilledButton: FilledButton {
        id: filled
        activeFocusOnTab: visible && enabled
        Keys.onReturnPressed: filled.clicked()
        Keys.onEnterPressed: filled.clicked()
        Keys.onSpacePressed: filled.clicked()
        FocusRing { anchors.margins: -3; radius: filled.radius + 3; shown: filled.activeFocus }
    }
    component TextButton: Rectangle {
        id: textButton
        property string text
        signal clicked()
        implicitWidth: label.implicitWidth + 32
        implicitHeight: 40
        radius: height / 2
        color: area.containsMouse ? Theme.alpha(Theme.primary, 0.12) : "transparent"
        activeFocusOnTab: visible
        Keys.onReturnPressed: textButton.clicked()
        Keys.onEnterPressed: textButton.clicked()
        Keys.onSpacePressed: textButton.clicked()
        FocusRing { radius: textButton.radius; shown: textButton.activeFocus }
        Text {
            textFormat: Text.PlainText
            id: label
            anchors.centerIn: parent
            text: textButton.text
            color: Theme.primary
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: textButton.clicked() }
    }
}
