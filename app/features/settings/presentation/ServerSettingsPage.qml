import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Moravine

// The settings hub (/settings): the account entry, every stored preference
// of the app, the storage, WebDAV, transcoding and desktop-lyric cards, and
// the About and support entries. A failed save shows a message that names
// the setting.
Rectangle {
    id: page
    objectName: "server-settings-page"
    property var routeParams: ({})
    property var routeQuery: ({})
    property var routeExtra
    property string routeLocation

    readonly property alias model: settings
    readonly property var prefs: settings.prefs

    color: Theme.pageBackground

    function t(key, args) { return L10n.current.text(key, args || ({})) }

    ServerSettingsPageModel {
        id: settings
        onSaveFailed: (text) => snack.show(text)
        onNotice: (text) => snack.show(text)
    }

    component EntryRow: Item {
        id: entry
        property string title
        property string helpText
        property string subtitle
        property bool unreadDot: false
        property string dotName
        signal activated()
        width: parent ? parent.width : 0
        implicitHeight: Math.max(52, entryLayout.implicitHeight + 16)
        height: implicitHeight
        Rectangle { anchors.fill: parent; radius: 10; color: entryMouse.containsMouse ? Theme.alpha(Theme.onSurface, 0.05) : "transparent" }
        MouseArea { id: entryMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: entry.activated() }
        RowLayout {
            id: entryLayout
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 4; rightMargin: 4 }
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                SettingHelpTitle { visible: entry.helpText !== ""; title: entry.title; helpText: entry.helpText; dense: true }
                Text { visible: entry.helpText === ""; text: entry.title; textFormat: Text.PlainText; color: Theme.onSurface; font.pixelSize: 15 }
                Text { visible: entry.subtitle !== ""; Layout.fillWidth: true; wrapMode: Text.Wrap; text: entry.subtitle; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 12 }
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: entry.dotName
                visible: entry.unreadDot
                width: 8; height: 8; radius: 4
                color: Theme.error
            }
            Text { text: "›"; textFormat: Text.PlainText; color: Theme.onSurfaceVariant; font.pixelSize: 22 }
        }
    }
    component DenseHeading: Text {
        textFormat: Text.PlainText
        color: Theme.onSurface
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }

    // ---- app bar ----
    Item {
        id: appBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        AdaptiveAppBarLeading {
            id: leading
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            fallbackLocation: "/tracks"
        }
        Text {
            objectName: "server-settings-title"
            anchors { left: leading.right; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: page.t("settings.title")
            textFormat: Text.PlainText
            color: Theme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }

    LoadingState {
        anchors.centerIn: parent
        visible: settings.configStatus === "loading"
    }
    Text {
        objectName: "server-settings-config-error"
        visible: settings.configStatus === "error"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: settings.configErrorText
        textFormat: Text.PlainText
        color: Theme.error
    }

    Flickable {
        id: scroller
        objectName: "server-settings-content"
        visible: settings.configStatus === "data"
        anchors { left: parent.left; right: parent.right; top: appBar.bottom; bottom: parent.bottom }
        contentHeight: column.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: Math.max(16, (scroller.width - width) / 2)
            y: 8
            width: Math.min(scroller.width - 32, 760)
            spacing: 12

            // 1. Account.
            SettingsCard {
                EntryRow {
                    objectName: "account-settings-entry"
                    title: page.t("settings.account.title")
                    helpText: page.t("settings.account.help")
                    subtitle: settings.accountSubtitle
                    onActivated: Router.push("/settings/account")
                }
            }

            // 2. Preferences.
            SettingsCard {
                visible: settings.preferencesStatus === "loading"
                BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
            }
            SettingsCard {
                visible: settings.preferencesStatus === "error"
                Text {
                    objectName: "server-settings-preferences-error"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: settings.preferencesErrorText
                    textFormat: Text.PlainText
                    color: Theme.error
                }
            }
            Column {
                id: preferenceCards
                visible: settings.preferencesStatus === "data"
                width: parent.width
                spacing: 12

                ThemeModeCard {
                    mode: page.prefs.themeMode
                    onChangeRequested: (m) => settings.save("themeMode", m, page.t("settings.theme.title"))
                }
                AccentSchemeCard {
                    pageModel: settings
                    scheme: page.prefs.accentScheme
                    onChangeRequested: (s) => settings.save("accentScheme", s, page.t("settings.accent.title"))
                }
                PlayerAppearanceSettingsCard { pageModel: settings }
                SoundSettingsCard { pageModel: settings }
                LyricsSettingsSection { pageModel: settings }

                // A6. Features.
                SettingsCard {
                    objectName: "feature-settings-card"
                    spacing: 2
                    DenseHeading { text: page.t("settings.features.heading") }
                    Repeater {
                        model: [
                            { field: "musicDownloadSearchEnabled", key: "pluginCenter", name: "music-download-search-enabled-switch" },
                            { field: "audiobookModeEnabled", key: "audiobooks", name: "audiobook-mode-enabled-switch" },
                            { field: "backgroundPlaybackProtection", key: "backgroundProtection", name: "background-playback-protection-switch" },
                            { field: "foldersBrowseEnabled", key: "folders", name: "folders-browse-enabled-switch" },
                            { field: "autoCheckUpdates", key: "autoCheckUpdates", name: "auto-check-updates-switch" },
                            { field: "syncPreferences", key: "syncPreferences", name: "sync-preferences-switch" },
                            { field: "autoPlayOnLaunch", key: "autoPlay", name: "auto-play-on-launch-switch" }
                        ]
                        SettingsSwitchRow {
                            required property var modelData
                            switchName: modelData.name
                            title: page.t("settings.features." + modelData.key)
                            helpText: page.t("settings.features." + modelData.key + "Help")
                            value: page.prefs[modelData.field] === true
                            onChangeRequested: (v) => settings.save(modelData.field, v, title)
                        }
                    }
                    SettingsSwitchRow {
                        switchName: "seamless-roaming-switch"
                        active: page.prefs.autoPlayOnLaunch
                        title: page.t("settings.features.seamlessRoaming")
                        helpText: page.prefs.autoPlayOnLaunch ? page.t("settings.features.seamlessRoamingHelp")
                                                              : page.t("settings.features.seamlessRoamingHelpOff")
                        subtitle: page.prefs.autoPlayOnLaunch ? "" : page.t("settings.features.seamlessRoamingHint")
                        value: page.prefs.seamlessRoaming && page.prefs.autoPlayOnLaunch
                        onChangeRequested: (v) => settings.save("seamlessRoaming", v, title)
                    }
                }

                ShortcutSettingsCard {
                    width: parent.width
                    primaryColor: Theme.primary
                    surfaceColor: Theme.cardColor
                }

                // A8. Interface.
                SettingsCard {
                    objectName: "interface-settings-card"
                    spacing: 2
                    DenseHeading { text: page.t("settings.interface.heading") }
                    Repeater {
                        model: [
                            { field: "autoHideLibraryChrome", key: "autoHideChrome", name: "auto-hide-library-chrome-switch" },
                            { field: "compactModeEnabled", key: "compactMode", name: "compact-mode-enabled-switch" },
                            { field: "compactUiEnabled", key: "compactUi", name: "compact-ui-enabled-switch" },
                            { field: "glassNavigationEnabled", key: "glassNavigation", name: "glass-navigation-enabled-switch" },
                            { field: "liquidGlassEnabled", key: "liquidGlass", name: "liquid-glass-enabled-switch" }
                        ]
                        SettingsSwitchRow {
                            required property var modelData
                            switchName: modelData.name
                            title: page.t("settings.interface." + modelData.key)
                            helpText: page.t("settings.interface." + modelData.key + "Help")
                            value: page.prefs[modelData.field] === true
                            onChangeRequested: (v) => settings.save(modelData.field, v, title)
                        }
                    }
                    RowLayout {
                        objectName: "spectrum-verdict-mode-tile"
                        width: parent.width
                        SettingHelpTitle { Layout.fillWidth: true; title: page.t("settings.interface.spectrumVerdict"); helpText: page.t("settings.interface.spectrumVerdictHelp"); dense: true }
                        SettingsDropDown {
                            objectName: "spectrum-verdict-mode-dropdown"
                            Layout.maximumWidth: parent.width * 0.6
                            value: page.prefs.spectrumVerdictMode
                            options: [{ value: "full", text: page.t("settings.interface.verdictFull") }, { value: "brief", text: page.t("settings.interface.verdictBrief") }, { value: "off", text: page.t("settings.interface.verdictOff") }]
                            onChosen: (v) => settings.save("spectrumVerdictMode", v, page.t("settings.interface.spectrumVerdict"))
                        }
                    }
                    SettingsSwitchRow {
                        switchName: "separate-album-discs-switch"
                        title: page.t("settings.interface.separateDiscs")
                        helpText: page.t("settings.interface.separateDiscsHelp")
                        value: page.prefs.separateAlbumDiscs
                        onChangeRequested: (v) => settings.save("separateAlbumDiscs", v, title)
                    }
                    SettingsSwitchRow {
                        switchName: "show-playback-info-chips-switch"
                        title: page.t("settings.interface.infoChips")
                        helpText: page.t("settings.interface.infoChipsHelp")
                        value: page.prefs.showPlaybackInfoChips
                        onChangeRequested: (v) => settings.save("showPlaybackInfoChips", v, title)
                    }
                    SettingHelpTitle {
                        objectName: "player-info-sections-tile"
                        title: page.t("settings.interface.infoSections")
                        helpText: page.t("settings.interface.infoSectionsHelp")
                        dense: true
                    }
                    Repeater {
                        model: ["album", "artist", "recommendations"]
                        SettingsSwitchRow {
                            required property string modelData
                            readonly property bool on: page.prefs.infoSections.indexOf(modelData) >= 0
                            dense: true
                            switchName: "player-info-section-" + modelData
                            title: page.t("settings.interface.section." + modelData)
                            value: on
                            active: page.prefs.infoSections.length > 1 || !on
                            onChangeRequested: (v) => settings.toggleInfoSection(modelData, v, title)
                        }
                    }
                    Column {
                        objectName: "player-second-screen-tile"
                        width: parent.width
                        spacing: 6
                        SettingHelpTitle { title: page.t("settings.interface.secondScreen"); helpText: page.t("settings.interface.secondScreenHelp"); dense: true }
                        SettingsSegments {
                            objectName: "player-second-screen-segments"
                            maxWidth: 280
                            selected: page.prefs.secondScreen
                            options: [{ value: "lyrics", text: page.t("settings.interface.panelLyrics") }, { value: "visualizer", text: page.t("settings.interface.panelVisualizer") }]
                            onChosen: (v) => settings.save("secondScreen", v, page.t("settings.interface.secondScreen"))
                        }
                    }
                    Column {
                        objectName: "desktop-side-panel-tile"
                        width: parent.width
                        spacing: 6
                        SettingHelpTitle { title: page.t("settings.interface.sidePanel"); helpText: page.t("settings.interface.sidePanelHelp"); dense: true }
                        SettingsSegments {
                            objectName: "desktop-side-panel-segments-setting"
                            maxWidth: 420
                            selected: page.prefs.desktopSidePanel
                            options: [{ value: "lyrics", text: page.t("settings.interface.panelLyrics") }, { value: "visualizer", text: page.t("settings.interface.panelVisualizer") },
                                      { value: "spectrum", text: page.t("settings.interface.panelSpectrum") }, { value: "info", text: page.t("settings.interface.panelInfo") }]
                            onChosen: (v) => settings.save("desktopSidePanel", v, page.t("settings.interface.sidePanel"))
                        }
                    }
                    Column {
                        width: parent.width
                        spacing: 4
                        SettingHelpTitle { title: page.t("settings.interface.railOpacity"); helpText: page.t("settings.interface.railOpacityHelp"); dense: true }
                        RowLayout {
                            width: parent.width
                            ThemedSlider {
                                objectName: "initial-rail-background-opacity-slider"
                                Layout.fillWidth: true
                                from: 0; to: 1; stepSize: 0.05
                                snapMode: Slider.SnapAlways
                                value: page.prefs.initialRailBackgroundOpacity
                                onMoved: settings.save("initialRailBackgroundOpacity", Math.round(value * 20) / 20, page.t("settings.interface.railOpacity"))
                            }
                            Text {
                                text: page.prefs.initialRailBackgroundOpacity.toFixed(2)
                                textFormat: Text.PlainText
                                color: Theme.onSurfaceVariant
                            }
                        }
                    }
                }
            }

            // 3-6. Storage, WebDAV, transcoding, capability.
            PlaybackStorageCard { pageModel: settings }
            Loader {
                width: parent.width
                active: settings.isAdmin
                visible: active
                source: "WebDavSettingsCard.qml"
                onLoaded: item.messageRequested.connect((text, isError) => isError ? snack.showError(text) : snack.show(text))
            }
            TranscodingSettingsCard { pageModel: settings }
            DesktopLyricsCapabilityCard { pageModel: settings }

            // 7-8. App.
            DenseHeading { text: page.t("settings.app.heading") }
            SettingsCard {
                spacing: 0
                EntryRow {
                    objectName: "about-settings-entry"
                    title: page.t("settings.app.about")
                    helpText: page.t("settings.app.aboutHelp")
                    unreadDot: !settings.aboutViewed
                    dotName: "about-entry-unread-indicator"
                    onActivated: settings.openAboutPage()
                }
                Divider {}
                EntryRow {
                    objectName: "support-author-settings-entry"
                    title: page.t("settings.app.support")
                    onActivated: Router.push("/support")
                }
            }
        }
    }

    MessageBar {
        id: snack
        textObjectName: "server-settings-snack"
    }
}
