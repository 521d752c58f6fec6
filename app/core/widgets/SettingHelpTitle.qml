import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// A settings title followed by a small help button (its tooltip is the
// title) that opens the help text in a dialog.
RowLayout {
    id: root
    property string title
    property string helpText
    property bool dense: false
    property color textColor: Theme.onSurface

    spacing: 4

    Label {
        wrapMode: Text.Wrap
        text: root.title
        textFormat: Text.PlainText
        color: root.textColor
        font.pixelSize: root.dense ? 15 : 17
        font.weight: Font.DemiBold
    }

    ThemedToolButton {
        id: helpButton
        objectName: "setting-help-" + root.title
        text: "?"
        implicitWidth: 32
        implicitHeight: 32
        Accessible.name: L10n.current.text("widgets.settingHelp", { title: root.title })
        contentItem: Label {
            textFormat: Text.PlainText
            text: helpButton.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: root.textColor
            opacity: 0.7
            font.pixelSize: 18
        }
        ToolTip.visible: hovered
        ToolTip.text: root.title
        onClicked: helpDialog.open()
    }

    // Takes the rest of a row that is given more width, so that a title
    // placed in a layout can be told to fill it.
    Item { Layout.fillWidth: true }

    Dialog {
        id: helpDialog
        objectName: "settingHelpDialog"
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        modal: true
        title: root.title
        width: 480
        // Drawn in the app's theme, light or dark, whatever the desktop's.
        palette.button: Theme.surfaceContainerHigh
        palette.buttonText: Theme.onSurface
        palette.highlight: Theme.primary
        palette.highlightedText: Theme.onPrimary
        background: Rectangle {
            color: Theme.surfaceContainer
            radius: 16
            border.color: Theme.alpha(Theme.onSurface, 0.12)
        }
        header: Label {
            text: helpDialog.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            leftPadding: 24
            rightPadding: 24
            topPadding: 20
            color: Theme.onSurface
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        footer: DialogButtonBox {
            background: null
            leftPadding: 24
            rightPadding: 24
            bottomPadding: 16
            ThemedPushButton {
                text: L10n.current.text("widgets.settingHelpClose")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }

        leftPadding: 24
        rightPadding: 24

        // The help text as plain text, scrolled when long.
        Flickable {
            implicitWidth: helpLabel.width
            implicitHeight: Math.min(helpLabel.implicitHeight, 320)
            contentHeight: helpLabel.implicitHeight
            clip: true
            ScrollBar.vertical: ScrollBar {}
            Label {
                id: helpLabel
                width: 480 - 48
                text: root.helpText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onSurface
            }
        }
    }
}
