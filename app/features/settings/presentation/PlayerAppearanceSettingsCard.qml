import QtQuick
import Moravine

// The player layout card: four container styles and the driving mode.
SettingsCard {
    id: card
    property var pageModel
    readonly property var prefs: pageModel ? pageModel.prefs : null

    function t(key) { return L10n.current.text(key) }

    Row {
        spacing: 8
        Text { text: "▦"; textFormat: Text.PlainText; color: Theme.primary; font.pixelSize: 16; anchors.verticalCenter: parent.verticalCenter }
        Text { text: card.t("settings.layout.title"); textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 15; font.weight: Font.DemiBold }
    }
    Text {
        width: parent.width
        wrapMode: Text.Wrap
        text: card.t("settings.layout.caption")
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
        font.pixelSize: 12
    }
    Repeater {
        model: ["glass", "borderless", "vinylCard", "vinylBorderless"]
        SettingsRadioRow {
            required property string modelData
            objectName: "player-layout-style-" + modelData
            title: card.t("settings.layout." + modelData)
            subtitle: card.t("settings.layout." + modelData + "Subtitle")
            selected: card.prefs !== null && card.prefs.layoutStyle === modelData
            onChosen: card.pageModel.save("layoutStyle", modelData, card.t("settings.layout.title"))
        }
    }
    Divider {}
    SettingsSwitchRow {
        switchName: "driving-mode-enabled-switch"
        title: card.t("settings.layout.drivingMode")
        helpText: card.t("settings.layout.drivingModeHelp")
        value: card.prefs !== null && card.prefs.drivingModeEnabled
        onChangeRequested: (v) => card.pageModel.save("drivingModeEnabled", v, title)
    }
}
