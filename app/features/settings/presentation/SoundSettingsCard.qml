import QtQuick
import Moravine

// The sound card: unified volume, playing alongside other apps, and the
// music and audiobook volumes.
SettingsCard {
    id: card
    property var pageModel
    readonly property var prefs: pageModel ? pageModel.prefs : null

    function t(key) { return L10n.current.text(key) }

    // The volume rows share one label column as wide as the longest label,
    // at most a third of the card.
    FontMetrics { id: labelMetrics; font.pixelSize: 14 }
    readonly property real volumeLabelWidth: Math.min(card.width / 3, Math.ceil(Math.max(
        labelMetrics.advanceWidth(t("settings.sound.unifiedVolume")),
        labelMetrics.advanceWidth(t("settings.sound.musicVolume")),
        labelMetrics.advanceWidth(t("settings.sound.audiobookVolume")))) + 4)

    Row {
        spacing: 8
        Text { text: "♫"; textFormat: Text.PlainText; color: Theme.primary; font.pixelSize: 16; anchors.verticalCenter: parent.verticalCenter }
        SettingHelpTitle { title: card.t("settings.sound.title"); helpText: card.t("settings.sound.help"); dense: true }
    }
    SettingsSwitchRow {
        switchName: "media-volume-unified-switch"
        title: card.t("settings.sound.unified")
        helpText: card.t("settings.sound.unifiedHelp")
        value: card.prefs !== null && card.prefs.mediaVolumeUnified
        onChangeRequested: (v) => card.pageModel.setMediaVolumeUnified(v, title)
    }
    SettingsSwitchRow {
        switchName: "concurrent-playback-switch"
        title: card.t("settings.sound.concurrent")
        helpText: card.t("settings.sound.concurrentHelp")
        value: card.prefs !== null && card.prefs.concurrentPlaybackEnabled
        onChangeRequested: (v) => card.pageModel.save("concurrentPlaybackEnabled", v, title)
    }
    VolumeSlider {
        visible: card.prefs !== null && card.prefs.mediaVolumeUnified
        sliderName: "unified-volume-slider"
        labelWidth: card.volumeLabelWidth
        label: card.t("settings.sound.unifiedVolume")
        storedValue: card.prefs ? card.prefs.musicVolume : 0
        onPersist: (v) => card.pageModel.save("musicVolume", v, label)
    }
    VolumeSlider {
        visible: card.prefs !== null && !card.prefs.mediaVolumeUnified
        sliderName: "music-volume-slider"
        labelWidth: card.volumeLabelWidth
        label: card.t("settings.sound.musicVolume")
        storedValue: card.prefs ? card.prefs.musicVolume : 0
        onPersist: (v) => card.pageModel.save("musicVolume", v, label)
    }
    VolumeSlider {
        visible: card.prefs !== null && !card.prefs.mediaVolumeUnified
        sliderName: "audiobook-volume-slider"
        labelWidth: card.volumeLabelWidth
        label: card.t("settings.sound.audiobookVolume")
        storedValue: card.prefs ? card.prefs.audiobookVolume : 0
        onPersist: (v) => card.pageModel.save("audiobookVolume", v, label)
    }
}
