import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// Automatic download and caching of played tracks, and the playback cache's
// quota (128 MiB to 10 GiB in 128 MiB steps).
SettingsCard {
    id: card
    property var pageModel
    readonly property real quotaMin: 134217728
    readonly property real quotaMax: 10737418240

    function t(key) { return L10n.current.text(key) }

    SettingsSwitchRow {
        switchName: "auto-download-playback"
        title: card.t("settings.storage.autoDownload")
        helpText: card.t("settings.storage.autoDownloadHelp")
        value: card.pageModel ? card.pageModel.autoDownload : false
        onChangeRequested: (v) => card.pageModel.setAutoDownload(v, title)
    }
    Divider {}
    SettingsSwitchRow {
        switchName: "auto-cache-playback"
        title: card.t("settings.storage.autoCache")
        helpText: card.pageModel && card.pageModel.autoDownload ? card.t("settings.storage.autoCacheHelpWithDownload")
                                                                : card.t("settings.storage.autoCacheHelp")
        value: card.pageModel ? card.pageModel.autoCache : false
        onChangeRequested: (v) => card.pageModel.setAutoCache(v, title)
    }
    Divider {}

    ProgressBar {
        visible: card.pageModel && card.pageModel.cacheStatus === "loading"
        width: parent.width
        indeterminate: true
    }
    Text {
        objectName: "playback-cache-error"
        visible: card.pageModel && card.pageModel.cacheStatus === "error"
        width: parent.width
        wrapMode: Text.Wrap
        text: card.pageModel ? card.pageModel.cacheErrorText : ""
        textFormat: Text.PlainText
        color: Theme.error
    }
    Column {
        visible: card.pageModel && card.pageModel.cacheStatus === "data"
        width: parent.width
        spacing: 8
        RowLayout {
            width: parent.width
            Text { Layout.fillWidth: true; text: card.t("settings.storage.quota"); textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 15 }
            Text {
                objectName: "playback-cache-usage"
                text: card.pageModel ? card.pageModel.formatStorageBytes(card.pageModel.cacheUsedBytes) + " / " + card.pageModel.formatStorageBytes(card.pageModel.cacheQuotaBytes) : ""
                textFormat: Text.PlainText
                color: Theme.onSurfaceVariant
                font.pixelSize: 13
            }
        }
        Rectangle {
            width: parent.width
            height: 6
            radius: 3
            color: Theme.alpha(Theme.primary, 0.18)
            Rectangle {
                objectName: "playback-cache-progress"
                readonly property real fraction: card.pageModel && card.pageModel.cacheQuotaBytes > 0
                    ? Math.max(0, Math.min(1, card.pageModel.cacheUsedBytes / card.pageModel.cacheQuotaBytes)) : 0
                width: parent.width * fraction
                height: parent.height
                radius: 3
                color: Theme.primary
            }
        }
        ThemedSlider {
            id: quota
            objectName: "playback-cache-quota"
            width: parent.width
            from: card.quotaMin
            to: card.quotaMax
            stepSize: card.quotaMin
            snapMode: Slider.SnapAlways
            enabled: card.pageModel ? card.pageModel.cacheAvailable : false
            value: card.pageModel ? Math.max(card.quotaMin, Math.min(card.quotaMax, card.pageModel.cacheQuotaBytes)) : card.quotaMin
            onMoved: card.pageModel.setCacheQuota(Math.round(value), card.t("settings.storage.quota"))
            ToolTip.visible: pressed
            ToolTip.text: card.pageModel ? card.pageModel.formatStorageBytes(value) : ""
        }
        Item {
            width: parent.width
            height: clear.height
            ThemedButton {
                id: clear
                objectName: "clear-playback-cache"
                anchors.right: parent.right
                look: "outlined"
                enabled: card.pageModel ? card.pageModel.cacheAvailable && card.pageModel.cacheUsedBytes > 0 : false
                text: card.t("settings.storage.clear")
                onClicked: card.pageModel.clearCache()
            }
        }
    }
}
