import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// Every lyric preference: word-by-word lyrics, colours, display and layout,
// the menu-bar lyric and online lyrics. The desktop panel's colour,
// alignment, background opacity and font size also restyle the open panel
// once they are stored.
SettingsCard {
    id: card
    property var pageModel
    readonly property var prefs: pageModel ? pageModel.prefs : null
    readonly property bool wordByWord: prefs !== null && prefs.wordByWordEnabled
    readonly property bool taskbarOn: prefs !== null && prefs.taskbarLyricsEnabled

    function t(key) { return L10n.current.text(key) }
    function save(field, value, title) { card.pageModel.save(field, value, title) }

    component GroupTitle: Text {
        textFormat: Text.PlainText
        color: Theme.primary
        font.pixelSize: 14
        font.weight: Font.Bold
        topPadding: 4
    }
    component Caption: Text {
        textFormat: Text.PlainText
        color: Theme.onSurface
        font.pixelSize: 14
    }
    component FontSizeStepper: Column {
        id: stepper
        property string label
        property string baseName
        property real value
        property bool canDecrease
        property bool canIncrease
        signal decrease()
        signal increase()
        width: parent ? parent.width : 0
        spacing: 4
        Caption { text: stepper.label }
        Row {
            spacing: 4
            ThemedToolButton {
                objectName: "decrease-" + stepper.baseName
                enabled: stepper.canDecrease
                onClicked: stepper.decrease()
                ToolTip.visible: hovered
                ToolTip.text: L10n.current.text("settings.lyrics.decreaseFontSize")
                contentItem: Text { text: "−"; textFormat: Text.PlainText; color: parent.enabled ? Theme.onSurface : Theme.onSurfaceVariant; opacity: parent.enabled ? 1 : 0.4; font.pixelSize: 18; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
            }
            Text {
                objectName: stepper.baseName + "-value"
                width: 64
                height: 32
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: Math.round(stepper.value).toString()
                textFormat: Text.PlainText
                color: Theme.onSurface
                font.pixelSize: 15
            }
            ThemedToolButton {
                objectName: "increase-" + stepper.baseName
                enabled: stepper.canIncrease
                onClicked: stepper.increase()
                ToolTip.visible: hovered
                ToolTip.text: L10n.current.text("settings.lyrics.increaseFontSize")
                contentItem: Text { text: "+"; textFormat: Text.PlainText; color: parent.enabled ? Theme.onSurface : Theme.onSurfaceVariant; opacity: parent.enabled ? 1 : 0.4; font.pixelSize: 18; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
            }
        }
    }
    component AlignmentSelector: Column {
        id: selector
        property string label
        property string baseName
        property string selected
        property var alignments: ["left", "center", "right"]
        signal chosen(string alignment)
        width: parent ? parent.width : 0
        spacing: 4
        Caption { text: selector.label }
        SettingsSegments {
            objectName: selector.baseName
            maxWidth: 70 * selector.alignments.length
            selected: selector.selected
            options: selector.alignments.map(a => ({
                value: a,
                text: ({ left: "⇤", center: "↔", right: "⇥", split: "⇹" })[a],
                tip: L10n.current.text(({ left: "settings.lyrics.alignLeft", center: "settings.lyrics.alignCenter",
                               right: "settings.lyrics.alignRight", split: "settings.lyrics.alignSplit" })[a])
            }))
            onChosen: (v) => selector.chosen(v)
        }
    }

    Text { text: card.t("settings.lyrics.heading"); textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 16; font.weight: Font.DemiBold }

    // ---- word-by-word ----
    GroupTitle { text: card.t("settings.lyrics.groupWordByWord") }
    SettingsSwitchRow {
        switchName: "word-by-word-lyrics-switch"
        title: card.t("settings.lyrics.wordByWord")
        value: card.wordByWord
        onChangeRequested: (v) => card.save("wordByWordEnabled", v, title)
    }
    Caption { text: card.t("settings.lyrics.renderMode") }
    SettingsSegments {
        objectName: "word-by-word-render-mode"
        maxWidth: 280
        enabled: card.wordByWord
        selected: card.prefs ? card.prefs.wordByWordRenderMode : ""
        options: [{ value: "colorFade", text: card.t("settings.lyrics.renderColorFade") }, { value: "leftToRightFill", text: card.t("settings.lyrics.renderFill") }]
        onChosen: (v) => card.save("wordByWordRenderMode", v, card.t("settings.lyrics.renderMode"))
    }
    SettingsSwitchRow {
        switchName: "word-bounce-lyrics-switch"
        active: card.wordByWord
        title: card.t("settings.lyrics.wordBounce")
        helpText: card.t("settings.lyrics.wordBounceHelp")
        value: card.prefs !== null && card.prefs.wordBounceEnabled
        onChangeRequested: (v) => card.save("wordBounceEnabled", v, title)
    }
    SettingsSwitchRow {
        switchName: "desktop-word-by-word-lyrics-switch"
        title: card.t("settings.lyrics.desktopWordByWord")
        helpText: card.t("settings.lyrics.desktopWordByWordHelp")
        value: card.prefs !== null && card.prefs.desktopWordByWordEnabled
        onChangeRequested: (v) => card.save("desktopWordByWordEnabled", v, title)
    }
    SettingsSwitchRow {
        switchName: "synthesize-word-timing-switch"
        active: card.wordByWord
        title: card.t("settings.lyrics.synthesize")
        helpText: card.t("settings.lyrics.synthesizeHelp")
        value: card.prefs !== null && card.prefs.synthesizeWordTimingEnabled
        onChangeRequested: (v) => card.save("synthesizeWordTimingEnabled", v, title)
    }
    Divider {}

    // ---- colours ----
    GroupTitle { text: card.t("settings.lyrics.groupColors") }
    ArgbColorSetting {
        objectName: "in-app-lyrics-base-color-setting"
        pageModel: card.pageModel
        fieldName: "in-app-lyrics-base-color-argb"
        label: card.t("settings.lyrics.inAppBaseColor")
        customLabel: card.t("settings.lyrics.customColor")
        errorText: card.t("settings.lyrics.colorError")
        value: card.prefs ? card.prefs.inAppLyricsColorArgb : 0xFFFFFFFF
        onChangeRequested: (v) => card.save("inAppLyricsColorArgb", v, label)
    }
    ArgbColorSetting {
        objectName: "in-app-word-lyrics-color-setting"
        pageModel: card.pageModel
        enabled: card.wordByWord
        fieldName: "in-app-word-lyrics-color-argb"
        label: card.t("settings.lyrics.inAppWordColor")
        customLabel: card.t("settings.lyrics.customColor")
        errorText: card.t("settings.lyrics.colorError")
        value: card.prefs ? card.prefs.inAppWordLyricsColorArgb : 0xFF4FC3F7
        onChangeRequested: (v) => card.save("inAppWordLyricsColorArgb", v, label)
    }
    ArgbColorSetting {
        objectName: "desktop-lyrics-base-color-setting"
        pageModel: card.pageModel
        fieldName: "desktop-lyrics-base-color-argb"
        label: card.t("settings.lyrics.desktopBaseColor")
        customLabel: card.t("settings.lyrics.customColor")
        errorText: card.t("settings.lyrics.colorError")
        value: card.pageModel ? card.pageModel.desktopLyricsColorArgb : 0xFFFFFFFF
        onChangeRequested: (v) => card.pageModel.setDesktopLyricsColor(v, label)
    }
    ArgbColorSetting {
        objectName: "desktop-word-lyrics-color-setting"
        pageModel: card.pageModel
        enabled: card.prefs !== null && card.prefs.desktopWordByWordEnabled
        fieldName: "desktop-word-lyrics-color-argb"
        label: card.t("settings.lyrics.desktopWordColor")
        customLabel: card.t("settings.lyrics.customColor")
        errorText: card.t("settings.lyrics.colorError")
        value: card.prefs ? card.prefs.desktopWordLyricsColorArgb : 0xFF4FC3F7
        onChangeRequested: (v) => card.save("desktopWordLyricsColorArgb", v, label)
    }
    Divider {}

    // ---- display and layout ----
    GroupTitle { text: card.t("settings.lyrics.groupDisplay") }
    Caption { text: card.t("settings.lyrics.lineCount") }
    SettingsSegments {
        objectName: "in-app-lyrics-line-count"
        maxWidth: 300
        selected: card.prefs ? String(card.prefs.inAppLyricsLineCount) : ""
        options: [{ value: "1", text: card.t("settings.lyrics.line1") }, { value: "2", text: card.t("settings.lyrics.line2") }, { value: "3", text: card.t("settings.lyrics.line3") }]
        onChosen: (v) => card.save("inAppLyricsLineCount", Number(v), card.t("settings.lyrics.lineCount"))
    }
    Caption { text: card.t("settings.lyrics.backgroundOpacity") }
    RowLayout {
        width: parent.width
        ThemedSlider {
            objectName: "desktop-lyrics-background-opacity"
            Layout.fillWidth: true
            from: 0
            to: 1
            stepSize: 0.05
            snapMode: Slider.SnapAlways
            value: card.pageModel ? Math.max(0, Math.min(1, card.pageModel.desktopBackgroundOpacity)) : 0
            onMoved: card.pageModel.setDesktopLyricsOpacity(Math.round(value * 20) / 20, card.t("settings.lyrics.backgroundOpacity"))
        }
        Text {
            objectName: "desktop-lyrics-background-opacity-label"
            text: Math.round((card.pageModel ? card.pageModel.desktopBackgroundOpacity : 0) * 100) + "%"
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
        }
    }
    FontSizeStepper {
        label: card.t("settings.lyrics.inAppFontSize")
        baseName: "in-app-lyrics-font-size"
        value: card.pageModel ? card.pageModel.inAppLyricsFontSize : 22
        canDecrease: value > 14
        canIncrease: value < 36
        onDecrease: card.pageModel.stepInAppLyricsFontSize(-2)
        onIncrease: card.pageModel.stepInAppLyricsFontSize(2)
    }
    FontSizeStepper {
        label: card.t("settings.lyrics.desktopFontSize")
        baseName: "desktop-lyrics-font-size"
        value: card.pageModel ? card.pageModel.desktopLyricsFontSize : 22
        canDecrease: value > 14
        canIncrease: value < 36
        onDecrease: card.pageModel.stepDesktopLyricsFontSize(-2)
        onIncrease: card.pageModel.stepDesktopLyricsFontSize(2)
    }
    AlignmentSelector {
        label: card.t("settings.lyrics.inAppAlignment")
        baseName: "in-app-lyrics-alignment"
        selected: card.prefs ? card.prefs.inAppLyricsAlignment : ""
        onChosen: (v) => card.save("inAppLyricsAlignment", v, label)
    }
    AlignmentSelector {
        label: card.t("settings.lyrics.desktopAlignment")
        baseName: "desktop-lyrics-alignment"
        alignments: ["left", "center", "right", "split"]
        selected: card.pageModel ? card.pageModel.desktopLyricsAlignment : ""
        onChosen: (v) => card.pageModel.setDesktopLyricsAlignmentChoice(v, label)
    }
    Caption { text: card.t("settings.lyrics.desktopLines") }
    SettingsSegments {
        objectName: "desktop-lyrics-line-mode"
        maxWidth: 280
        selected: card.prefs ? card.prefs.desktopLyricsLineMode : ""
        options: [{ value: "singleLine", text: card.t("settings.lyrics.singleLine") }, { value: "doubleLine", text: card.t("settings.lyrics.doubleLine") }]
        onChosen: (v) => card.save("desktopLyricsLineMode", v, card.t("settings.lyrics.desktopLines"))
    }
    SettingsSwitchRow {
        switchName: "lyrics-screen-keep-awake-switch"
        title: card.t("settings.lyrics.keepAwake")
        helpText: card.t("settings.lyrics.keepAwakeHelp")
        value: card.prefs !== null && card.prefs.lyricsScreenKeepAwake
        onChangeRequested: (v) => card.save("lyricsScreenKeepAwake", v, title)
    }
    SettingsSwitchRow {
        switchName: "reset-position-on-open-switch"
        title: card.t("settings.lyrics.resetPosition")
        helpText: card.t("settings.lyrics.resetPositionHelp")
        value: card.prefs !== null && card.prefs.resetPositionOnOpen
        onChangeRequested: (v) => card.save("resetPositionOnOpen", v, title)
    }
    SettingsSwitchRow {
        visible: card.pageModel !== null && card.pageModel.capabilityStatus === "data" && card.pageModel.capability.supportsLockPosition === true
        switchName: "desktop-lyrics-position-lock-switch"
        title: card.t("settings.lyrics.lockPosition")
        value: card.prefs !== null && card.prefs.desktopLyricsPositionLocked
        onChangeRequested: (v) => card.pageModel.setDesktopLyricsPositionLocked(v, title)
    }
    Divider {}

    // ---- menu-bar lyric ----
    GroupTitle { text: card.t("settings.lyrics.groupTaskbar") }
    SettingsSwitchRow {
        switchName: "taskbar-lyrics-switch"
        title: card.t("settings.lyrics.taskbar")
        helpText: card.t("settings.lyrics.taskbarHelp")
        value: card.taskbarOn
        onChangeRequested: (v) => card.save("taskbarLyricsEnabled", v, title)
    }
    SettingsSwitchRow {
        switchName: "taskbar-lyrics-word-by-word-switch"
        active: card.taskbarOn
        title: card.t("settings.lyrics.taskbarWordByWord")
        helpText: card.t("settings.lyrics.taskbarWordByWordHelp")
        value: card.prefs !== null && card.prefs.taskbarLyricsWordByWordEnabled
        onChangeRequested: (v) => card.save("taskbarLyricsWordByWordEnabled", v, title)
    }
    SettingsSwitchRow {
        switchName: "taskbar-lyrics-follow-theme-switch"
        active: card.taskbarOn
        title: card.t("settings.lyrics.taskbarFollowTheme")
        helpText: card.t("settings.lyrics.taskbarFollowThemeHelp")
        value: card.prefs !== null && card.prefs.taskbarLyricsFollowTheme
        onChangeRequested: (v) => card.save("taskbarLyricsFollowTheme", v, title)
    }
    ArgbColorSetting {
        objectName: "taskbar-lyrics-color-setting"
        pageModel: card.pageModel
        enabled: card.taskbarOn
        fieldName: "taskbar-lyrics-color-argb"
        label: card.t("settings.lyrics.taskbarColor")
        customLabel: card.t("settings.lyrics.customColor")
        errorText: card.t("settings.lyrics.colorError")
        value: card.prefs ? card.prefs.taskbarLyricsColorArgb : 0xFF4FC3F7
        onChangeRequested: (v) => card.save("taskbarLyricsColorArgb", v, label)
    }
    FontSizeStepper {
        label: card.t("settings.lyrics.taskbarFontSize")
        baseName: "taskbar-lyrics-font-size"
        value: card.prefs ? card.prefs.taskbarLyricsFontSize : 13
        canDecrease: card.taskbarOn && value > 10
        canIncrease: card.taskbarOn && value < 24
        onDecrease: card.save("taskbarLyricsFontSize", value - 1, label)
        onIncrease: card.save("taskbarLyricsFontSize", value + 1, label)
    }
    Divider {}

    // ---- online lyrics ----
    GroupTitle { text: card.t("settings.lyrics.groupOnline") }
    SettingsSwitchRow {
        switchName: "online-lyrics-switch"
        title: card.t("settings.lyrics.online")
        helpText: card.t("settings.lyrics.onlineHelp")
        value: card.prefs !== null && card.prefs.onlineLyricsEnabled
        onChangeRequested: (v) => card.save("onlineLyricsEnabled", v, title)
    }
    SettingsSwitchRow {
        switchName: "online-lyrics-local-only-switch"
        active: card.prefs !== null && card.prefs.onlineLyricsEnabled
        title: card.t("settings.lyrics.onlineAlways")
        helpText: card.t("settings.lyrics.onlineAlwaysHelp")
        value: card.prefs !== null && card.prefs.onlineLyricsMode === "always"
        onChangeRequested: (v) => card.save("onlineLyricsMode", v ? "always" : "onlyWhenMissing", title)
    }
}
