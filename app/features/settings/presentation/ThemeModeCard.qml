import QtQuick
import Moravine

// The theme card: light, dark or following the system.
SettingsCard {
    id: card
    // "light", "dark" or "system".
    property string mode
    signal changeRequested(string mode)

    function t(key) { return L10n.current.text(key) }

    Row {
        spacing: 8
        Text { text: "☀"; textFormat: Text.PlainText; color: Theme.primary; font.pixelSize: 18; anchors.verticalCenter: parent.verticalCenter }
        SettingHelpTitle { title: card.t("settings.theme.title"); helpText: card.t("settings.theme.help"); dense: true }
    }
    Repeater {
        model: [
            { mode: "light", key: "settings.theme.light" },
            { mode: "dark", key: "settings.theme.dark" },
            { mode: "system", key: "settings.theme.system" }
        ]
        SettingsRadioRow {
            required property var modelData
            objectName: "theme-mode-" + modelData.mode
            title: card.t(modelData.key)
            selected: card.mode === modelData.mode
            onChosen: card.changeRequested(modelData.mode)
        }
    }
}
