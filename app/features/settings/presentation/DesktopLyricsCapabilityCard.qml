import QtQuick
import QtQuick.Layouts
import Moravine

// What the floating desktop lyric window can do on this desktop.
SettingsCard {
    id: card
    property var pageModel
    readonly property string status: pageModel ? pageModel.capabilityStatus : "loading"
    readonly property var capability: pageModel ? pageModel.capability : ({})

    function t(key) { return L10n.current.text(key) }

    Text {
        visible: card.status === "loading"
        text: card.t("settings.capability.loading")
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
    }
    Text {
        visible: card.status === "error"
        width: parent.width
        wrapMode: Text.Wrap
        text: card.capability.errorText || ""
        textFormat: Text.PlainText
        color: Theme.error
    }
    Column {
        visible: card.status === "data"
        width: parent.width
        spacing: 6
        Text { text: card.t("settings.capability.heading"); textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 15; font.weight: Font.DemiBold }
        Text {
            objectName: "desktop-lyrics-capability-notes"
            width: parent.width
            wrapMode: Text.Wrap
            text: card.capability.notes || ""
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            font.pixelSize: 12
        }
        Repeater {
            model: card.capability.rows || []
            RowLayout {
                required property var modelData
                required property int index
                objectName: "desktop-lyrics-capability-row-" + index
                width: parent.width
                Text { Layout.fillWidth: true; text: modelData.label; textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 14 }
                Text { objectName: "desktop-lyrics-capability-value-" + index; text: modelData.value; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 14 }
            }
        }
    }
    // Where the tray lyric shows (its own host, asked separately).
    Column {
        width: parent.width
        spacing: 6
        Text { text: card.t("settings.capability.trayHeading"); textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 15; font.weight: Font.DemiBold }
        Text {
            objectName: "tray-lyrics-capability-note"
            width: parent.width
            wrapMode: Text.Wrap
            text: card.pageModel ? card.pageModel.trayLyricsNote : ""
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
            font.pixelSize: 12
        }
    }
}
