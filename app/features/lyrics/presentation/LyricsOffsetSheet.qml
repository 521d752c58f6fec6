import QtQuick
import QtQuick.Controls
import Moravine

// The lyric offset of the shown track in steps of half a second: one row
// with the title, a minus button, the offset label, a plus button and a
// close button. The steps are disabled until the stored offset has loaded.
PlayerBottomSheet {
    id: sheet
    objectName: "lyrics-offset-sheet"
    property LyricsPageModel page

    maxWidth: 640

    Column {
        width: sheet.width
        topPadding: 8
        bottomPadding: 12
        spacing: 8
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32
            height: 4
            radius: 2
            color: Theme.alpha(Theme.onSurfaceVariant, 0.4)
        }
        Row {
            id: controls
            objectName: "lyrics-offset-controls"
            x: 16
            width: parent.width - 32
            height: Math.min(120, 56)
            spacing: 4
            Accessible.role: Accessible.Grouping
            Accessible.name: title.text

            Text {
                id: title
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - decrease.width - label.width - increase.width - close.width - 16
                text: L10n.current.text("lyrics.offsetTitle")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            LyricsIconButton {
                id: decrease
                objectName: "decrease-lyrics-offset"
                anchors.verticalCenter: parent.verticalCenter
                icon: "minus"
                tooltip: L10n.current.text("lyrics.offsetDecrease")
                enabled: sheet.page && sheet.page.offsetLoaded
                onClicked: sheet.page.decreaseOffset()
            }
            Text {
                id: label
                objectName: "lyrics-offset-value"
                anchors.verticalCenter: parent.verticalCenter
                width: 170
                horizontalAlignment: Text.AlignHCenter
                text: sheet.page ? sheet.page.offsetLabel : ""
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 14
            }
            LyricsIconButton {
                id: increase
                objectName: "increase-lyrics-offset"
                anchors.verticalCenter: parent.verticalCenter
                icon: "plus"
                tooltip: L10n.current.text("lyrics.offsetIncrease")
                enabled: sheet.page && sheet.page.offsetLoaded
                onClicked: sheet.page.increaseOffset()
            }
            LyricsIconButton {
                id: close
                objectName: "close-lyrics-offset-controls"
                anchors.verticalCenter: parent.verticalCenter
                icon: "close"
                tooltip: L10n.current.text("lyrics.offsetClose")
                onClicked: sheet.close()
            }
        }
    }
}
