import QtQuick
import QtQuick.Controls
import Moravine

// The support prompt: thanks, the appreciation code, and three answers.
// "I have donated" and "Maybe next time" close it with a decision; "Do not
// ask again" mutes the automatic prompt for good. A click outside closes it without an answer.
// Made by showSponsorDialog; `statisticsHost` is the host the anonymous
// statistics event goes to.
Dialog {
    id: dialog
    objectName: "sponsor-dialog"
    property QtObject completion: null
    property string statisticsHost
    // The appreciation code's image; this build ships none, so a plain
    // note stands in for it (never a code made up from an address).
    property url codeSource: ""
    function t(key, args) { return L10n.current.text(key, args || ({})) }
    property string answer: ""

    function choose(value) {
        dialog.answer = value
        dialog.close()
    }

    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Sized and placed by the window (its overlay), whatever item made it:
    // at most the window less a margin, the content scrolling inside.
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 420) - 32)
    height: Math.min(implicitHeight, (parent ? parent.height : 700) - 48)
    padding: 0
    onClosed: if (completion) completion.finish(answer)

    background: Rectangle { color: Theme.dialogColor; radius: Theme.dialogRadius }

    contentItem: Flickable {
        id: flick
        clip: true
        implicitHeight: content.implicitHeight + 40
        contentHeight: content.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content
            x: 24
            y: 20
            width: flick.width - 48
            spacing: 12

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56; height: 56; radius: 28
                color: Theme.alpha(Theme.primary, 0.14)
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: "♥"; color: Theme.primary; font.pixelSize: 26 }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: dialog.t("sponsor.title")
                wrapMode: Text.WordWrap
                color: Theme.onSurface
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: dialog.t("sponsor.body")
                color: Theme.onSurfaceVariant
                font.pixelSize: 13
                lineHeight: 1.3
            }
            Divider {}
            Rectangle {
                objectName: "sponsor-code"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 232; height: 232; radius: 12
                color: Theme.surfaceContainerHigh
                clip: true
                Accessible.role: Accessible.Graphic
                Accessible.name: dialog.t("sponsor.codeName")
                Image {
                    id: code
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectFit
                    source: dialog.codeSource
                }
                Text {
                    textFormat: Text.PlainText
                    visible: code.status !== Image.Ready
                    anchors.centerIn: parent
                    width: parent.width - 24
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    objectName: "sponsor-code-note"
                    text: dialog.t("sponsor.codeMissing")
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 13
                }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: dialog.t("sponsor.scanCaption")
                color: Theme.onSurface
                font.pixelSize: 13
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: dialog.t("sponsor.coffee")
                color: Theme.onSurfaceVariant
                font.pixelSize: 13
            }
            FilledButton {
                objectName: "sponsor-claimed"
                width: parent.width
                text: dialog.t("sponsor.claimed")
                onClicked: dialog.choose("claimed")
            }
            Rectangle {
                objectName: "sponsor-dismissed"
                width: parent.width
                height: 40
                radius: 20
                color: "transparent"
                border.color: Theme.outline
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: dialog.t("sponsor.dismissed"); color: Theme.primary; font.pixelSize: 14; font.weight: Font.DemiBold }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: dialog.choose("dismissed") }
            }
            Rectangle {
                width: parent.width
                height: note.implicitHeight + 20
                radius: 8
                color: Theme.alpha(Theme.primary, 0.08)
                Text {
                    id: note
                    objectName: "sponsor-statistics-note"
                    x: 10; y: 10
                    width: parent.width - 20
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: dialog.t("sponsor.statisticsNote", { host: dialog.statisticsHost })
                    color: Theme.onSurfaceVariant
                    font.pixelSize: 12
                }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: dialog.t("sponsor.footer")
                color: Theme.onSurfaceVariant
                font.pixelSize: 11
            }
            Text {
                textFormat: Text.PlainText
                objectName: "sponsor-mute"
                anchors.horizontalCenter: parent.horizontalCenter
                text: dialog.t("sponsor.mute")
                color: Theme.primary
                font.pixelSize: 12
                font.underline: true
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: dialog.choose("mute") }
            }
        }
    }
}
