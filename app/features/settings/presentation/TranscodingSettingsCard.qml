import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// How tracks are streamed on the LAN, over the internet and from STRM files,
// and the transcoding format and bit rate.
SettingsCard {
    id: card
    property var pageModel
    readonly property var settings: pageModel ? pageModel.transcoding : ({})
    readonly property bool available: settings.available !== false

    function t(key) { return L10n.current.text(key) }

    component StrategyRow: RowLayout {
        id: strategyRow
        property string title
        property string help
        property string dropName
        property string field
        property var options
        property alias dropDown: drop
        width: parent ? parent.width : 0
        SettingHelpTitle { Layout.fillWidth: true; title: strategyRow.title; helpText: strategyRow.help; dense: true }
        SettingsDropDown {
            id: drop
            objectName: strategyRow.dropName
            Layout.maximumWidth: strategyRow.width * 0.6
            options: strategyRow.options
            value: card.settings[strategyRow.field] || ""
            onChosen: (v) => card.pageModel.saveTranscoding(strategyRow.field, v, strategyRow.title)
        }
    }

    Text { text: card.t("settings.transcoding.heading"); textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 15; font.weight: Font.Bold }
    StrategyRow {
        title: card.t("settings.transcoding.lan")
        help: card.t("settings.transcoding.lanHelp")
        dropName: "playback-strategy-lan"
        field: "lanStrategy"
        options: [{ value: "direct", text: card.t("settings.transcoding.preferDirect") }, { value: "transcode", text: card.t("settings.transcoding.preferTranscode") }]
    }
    StrategyRow {
        title: card.t("settings.transcoding.wan")
        help: card.t("settings.transcoding.wanHelp")
        dropName: "playback-strategy-wan"
        field: "wanStrategy"
        options: [{ value: "direct", text: card.t("settings.transcoding.preferDirect") }, { value: "transcode", text: card.t("settings.transcoding.preferTranscode") }]
    }
    StrategyRow {
        title: card.t("settings.transcoding.strm")
        help: card.t("settings.transcoding.strmHelp")
        dropName: "playback-strategy-strm"
        field: "strmStrategy"
        options: [{ value: "redirect", text: card.t("settings.transcoding.preferRedirect") }, { value: "proxy", text: card.t("settings.transcoding.preferProxy") }]
    }
    Divider {}
    Text { text: card.t("settings.transcoding.output"); textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
    Text {
        objectName: "transcoding-unavailable-warning"
        visible: !card.available
        width: parent.width
        wrapMode: Text.Wrap
        text: card.t("settings.transcoding.unavailable")
        textFormat: Text.PlainText
        color: Theme.error
        font.pixelSize: 13
    }
    RowLayout {
        width: parent.width
        enabled: card.available
        Text { Layout.fillWidth: true; text: card.t("settings.transcoding.format"); textFormat: Text.PlainText; color: Theme.onSurface; opacity: parent.enabled ? 1 : 0.5; font.pixelSize: 14 }
        SettingsDropDown {
            objectName: "playback-transcoding-format"
            options: [{ value: "mp3", text: "MP3" }, { value: "aac", text: "AAC" }, { value: "opus", text: "OPUS" }, { value: "wav", text: "WAV" }]
            value: card.settings.format || ""
            onChosen: (v) => card.pageModel.saveTranscoding("format", v, card.t("settings.transcoding.format"))
        }
    }
    RowLayout {
        width: parent.width
        enabled: card.available
        SettingHelpTitle { Layout.fillWidth: true; title: card.t("settings.transcoding.bitrate"); helpText: card.t("settings.transcoding.bitrateHelp"); dense: true; opacity: parent.enabled ? 1 : 0.5 }
        ThemedTextField {
            id: bitrate
            objectName: "playback-transcoding-bitrate"
            Layout.preferredWidth: 96
            // As tall as the drop-downs above, the text clear of the border.
            implicitHeight: 36
            leftPadding: 10
            rightPadding: 10
            horizontalAlignment: Text.AlignRight
            placeholderText: "192k"
            text: card.settings.bitrate || ""
            onAccepted: card.pageModel.submitBitrate(text, card.t("settings.transcoding.bitrate"))
        }
    }
}
