#include "features/preferences/data/player_preferences_repository.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"

namespace moravine {

namespace {

QString key(const char *name, int version = 1) {
    return QStringLiteral("player_preferences.") + QLatin1String(name) + QStringLiteral(".v") +
           QString::number(version);
}

const QString kThemeMode = key("theme_mode");
const QString kAccentScheme = key("accent_scheme");
const QString kDesktopLyricsBackgroundOpacity = key("desktop_lyrics_background_opacity");
const QString kLyricsColorArgb = key("lyrics_color_argb");
const QString kInAppLyricsColorArgb = key("in_app_lyrics_color_argb");
const QString kWordByWordEnabled = key("word_by_word_enabled");
const QString kWordByWordRenderMode = key("word_by_word_render_mode");
const QString kWordBounceEnabled = key("word_bounce_enabled");
const QString kSynthesizeWordTimingEnabled = key("synthesize_word_timing_enabled");
const QString kInAppWordLyricsColorArgb = key("in_app_word_lyrics_color_argb");
const QString kDesktopWordByWordEnabled = key("desktop_word_by_word_enabled", 2);
const QString kDesktopWordLyricsColorArgb = key("desktop_word_lyrics_color_argb");
const QString kInAppLyricsFontSize = key("in_app_lyrics_font_size");
const QString kDesktopLyricsFontSize = key("desktop_lyrics_font_size");
const QString kDesktopLyricsAlignment = key("desktop_lyrics_alignment");
const QString kInAppLyricsAlignment = key("in_app_lyrics_alignment");
const QString kDesktopLyricsLineMode = key("desktop_lyrics_line_mode");
const QString kInAppLyricsLineCount = key("in_app_lyrics_line_count");
const QString kLyricsScreenKeepAwake = key("lyrics_screen_keep_awake");
const QString kResetPositionOnOpen = key("reset_desktop_lyrics_position_on_open");
const QString kDesktopLyricsPositionLocked = key("desktop_lyrics_position_locked");
const QString kBackgroundPlaybackProtection = key("background_playback_protection");
const QString kSpectrumVerdictMode = key("spectrum_verdict_mode");
const QString kAutoPlayOnLaunch = key("auto_play_on_launch");
const QString kSeamlessRoaming = key("seamless_roaming");
const QString kSyncPreferences = key("sync_preferences");
const QString kAutoCheckUpdates = key("auto_check_updates");
const QString kSkippedUpdateVersion = key("skipped_update_version");
const QString kSeparateAlbumDiscs = key("separate_album_discs");
const QString kFoldersBrowseEnabled = key("folders_browse_enabled");
const QString kMusicDownloadSearchEnabled = key("music_download_search_enabled");
const QString kAudiobookModeEnabled = key("audiobook_mode_enabled");
const QString kPlayerMode = key("player_mode");
const QString kAutoHideLibraryChrome = key("auto_hide_library_chrome");
const QString kCompactModeEnabled = key("compact_mode_enabled");
const QString kCompactUiEnabled = key("compact_ui_enabled");
const QString kShowPlaybackInfoChips = key("show_playback_info_chips");
const QString kSecondScreen = key("second_screen");
const QString kDesktopSidePanel = key("desktop_side_panel");
const QString kInfoSections = key("info_sections");
const QString kNotificationLyricsAboveTitle = key("notification_lyrics_above_title");
const QString kCloseToTray = key("close_to_tray");
const QString kInitialRailBackgroundOpacity = key("initial_rail_background_opacity");
const QString kMusicVolume = key("music_volume");
const QString kAudiobookVolume = key("audiobook_volume");
const QString kMediaVolumeUnified = key("media_volume_unified");
const QString kConcurrentPlaybackEnabled = key("concurrent_playback_enabled");
const QString kGlassNavigationEnabled = key("glass_navigation_enabled");
const QString kLiquidGlassEnabled = key("liquid_glass_enabled");
const QString kTaskbarLyricsEnabled = key("taskbar_lyrics_enabled");
const QString kTaskbarLyricsWordByWordEnabled = key("taskbar_lyrics_word_by_word_enabled");
const QString kTaskbarLyricsColorArgb = key("taskbar_lyrics_color_argb");
const QString kTaskbarLyricsFontSize = key("taskbar_lyrics_font_size");
const QString kTaskbarLyricsFollowTheme = key("taskbar_lyrics_follow_theme");
const QString kOnlineLyricsEnabled = key("online_lyrics_enabled");
const QString kOnlineLyricsMode = key("online_lyrics_mode");
const QString kLayoutStyle = key("player_layout_style");
const QString kDrivingModeEnabled = key("driving_mode_enabled");

// The reading rules. Each takes the store and a key and gives the field's
// value, or nothing when the field takes its default.
class Reader {
public:
    explicit Reader(const PreferenceStore &store) : _store(store) {}

    // A stored boolean; any other type gives the default.
    bool lenientBool(const QString &k, bool fallback) const {
        const auto v = _store.value(k);
        return v && v->toBool() ? *v->toBool() : fallback;
    }

    // A stored boolean, or nothing. Another type is a damaged value: the
    // default, with a warning.
    bool strictBool(const QString &k, bool fallback) const {
        return strict<bool>(k, [&] { return _store.getBool(k); }).value_or(fallback);
    }

    double strictReal(const QString &k, double fallback) const {
        return strict<double>(k, [&] { return _store.getDouble(k); }).value_or(fallback);
    }

    std::optional<QString> strictText(const QString &k) const {
        return strict<QString>(k, [&] { return _store.getString(k); });
    }

    // "light" and "system"; everything else is dark.
    ThemeMode themeMode(const QString &k) const {
        const auto text = strictText(k);
        if (text == QStringLiteral("light")) return ThemeMode::light;
        if (text == QStringLiteral("system")) return ThemeMode::system;
        return ThemeMode::dark;
    }

    qint64 argb(const QString &k, qint64 fallback) const {
        const auto v = _store.value(k);
        const auto i = v ? v->toInt() : std::nullopt;
        return i && PlayerPreferences::isValidArgb(*i) ? *i : fallback;
    }

    // A stored real only (an integer counts as unreadable).
    double opacity(const QString &k, double fallback) const {
        const auto v = _store.value(k);
        const auto d = v ? v->toDouble() : std::nullopt;
        return d && PlayerPreferences::isValidOpacity(*d) ? *d : fallback;
    }

    // An integer or a real.
    double opacityValue(const QString &k, double fallback) const {
        const auto n = number(k);
        return n && PlayerPreferences::isValidOpacity(*n) ? *n : fallback;
    }

    std::optional<double> validLyricsFontSize(const QString &k) const {
        const auto n = number(k);
        if (n && PlayerPreferences::isValidInAppLyricsFontSize(*n)) return n;
        return std::nullopt;
    }

    double taskbarLyricsFontSize(const QString &k, double fallback) const {
        const auto n = number(k);
        return n && PlayerPreferences::isValidTaskbarLyricsFontSize(*n) ? *n : fallback;
    }

    LyricsAlignment alignment(const QString &k, bool allowSplit) const {
        const auto v = _store.value(k);
        const auto value = fromName<LyricsAlignment>(v ? v->toString() : std::nullopt);
        if (!value || (*value == LyricsAlignment::split && !allowSplit)) return LyricsAlignment::center;
        return *value;
    }

    DesktopLyricsLineMode desktopLyricsLineMode(const QString &k) const {
        const auto v = _store.value(k);
        return fromName<DesktopLyricsLineMode>(v ? v->toString() : std::nullopt)
            .value_or(DesktopLyricsLineMode::singleLine);
    }

    // A stored integer, or a text holding a whole number, within 1..3.
    int inAppLyricsLineCount(const QString &k) const {
        const auto v = _store.value(k);
        std::optional<qint64> count;
        if (v && v->toInt()) {
            count = v->toInt();
        } else if (v && v->toString()) {
            bool ok = false;
            const qint64 parsed = v->toString()->toLongLong(&ok);
            if (ok) count = parsed;
        }
        return count && PlayerPreferences::isValidInAppLyricsLineCount(*count) ? int(*count) : 1;
    }

private:
    std::optional<double> number(const QString &k) const {
        const auto v = _store.value(k);
        return v ? v->toNumber() : std::nullopt;
    }

    template <typename T, typename Read>
    std::optional<T> strict(const QString &k, Read read) const {
        try {
            return read();
        } catch (const PreferenceTypeError &error) {
            DiagLog::warn(QStringLiteral("preferences"), QStringLiteral("preference_value_unreadable"),
                          {{QStringLiteral("key"), k},
                           {QStringLiteral("expected"), preferenceTypeName(error.expected())},
                           {QStringLiteral("found"), preferenceTypeName(error.actual())}});
            return std::nullopt;
        }
    }

    const PreferenceStore &_store;
};

}  // namespace

const QString StoredPlayerPreferencesRepository::legacyLyricsFontSizeKey = key("lyrics_font_size");

StoredPlayerPreferencesRepository::StoredPlayerPreferencesRepository(std::shared_ptr<PreferenceStore> store)
    : _store(std::move(store)) {}

PlayerPreferences StoredPlayerPreferencesRepository::read() const {
    const Reader r(*_store);
    const double fallbackFontSize = r.validLyricsFontSize(legacyLyricsFontSizeKey).value_or(22);

    PlayerPreferences p;
    p.themeMode = r.themeMode(kThemeMode);
    p.accentScheme = fromName<PlayerAccentScheme>(r.strictText(kAccentScheme));
    p.desktopLyricsBackgroundOpacity = r.opacity(kDesktopLyricsBackgroundOpacity, 0.35);
    p.lyricsColorArgb = r.argb(kLyricsColorArgb, 0xFFFFFFFF);
    p.inAppLyricsColorArgb = r.argb(kInAppLyricsColorArgb, 0xFFFFFFFF);
    p.wordByWordEnabled = r.lenientBool(kWordByWordEnabled, true);
    p.wordByWordRenderMode = fromName<WordByWordRenderMode>(r.strictText(kWordByWordRenderMode));
    p.wordBounceEnabled = r.lenientBool(kWordBounceEnabled, false);
    p.synthesizeWordTimingEnabled = r.lenientBool(kSynthesizeWordTimingEnabled, true);
    p.inAppWordLyricsColorArgb = r.argb(kInAppWordLyricsColorArgb, 0xFF4FC3F7);
    p.desktopWordByWordEnabled = r.lenientBool(kDesktopWordByWordEnabled, true);
    p.desktopWordLyricsColorArgb = r.argb(kDesktopWordLyricsColorArgb, 0xFF4FC3F7);
    p.inAppLyricsFontSize = r.validLyricsFontSize(kInAppLyricsFontSize).value_or(fallbackFontSize);
    p.desktopLyricsFontSize = r.validLyricsFontSize(kDesktopLyricsFontSize).value_or(fallbackFontSize);
    p.desktopLyricsAlignment = r.alignment(kDesktopLyricsAlignment, true);
    p.inAppLyricsAlignment = r.alignment(kInAppLyricsAlignment, false);
    p.desktopLyricsLineMode = r.desktopLyricsLineMode(kDesktopLyricsLineMode);
    p.inAppLyricsLineCount = r.inAppLyricsLineCount(kInAppLyricsLineCount);
    p.lyricsScreenKeepAwake = r.lenientBool(kLyricsScreenKeepAwake, false);
    p.resetPositionOnOpen = r.lenientBool(kResetPositionOnOpen, false);
    p.desktopLyricsPositionLocked = r.lenientBool(kDesktopLyricsPositionLocked, false);
    p.backgroundPlaybackProtection = r.lenientBool(kBackgroundPlaybackProtection, false);
    p.spectrumVerdictMode = fromName<SpectrumVerdictMode>(r.strictText(kSpectrumVerdictMode));
    p.autoPlayOnLaunch = r.lenientBool(kAutoPlayOnLaunch, false);
    p.seamlessRoaming = r.lenientBool(kSeamlessRoaming, false);
    p.syncPreferences = r.lenientBool(kSyncPreferences, true);
    p.autoCheckUpdates = r.lenientBool(kAutoCheckUpdates, true);
    p.skippedUpdateVersion = r.strictText(kSkippedUpdateVersion).value_or(QString());
    p.separateAlbumDiscs = r.lenientBool(kSeparateAlbumDiscs, false);
    p.foldersBrowseEnabled = r.lenientBool(kFoldersBrowseEnabled, false);
    p.musicDownloadSearchEnabled = r.lenientBool(kMusicDownloadSearchEnabled, false);
    p.audiobookModeEnabled = r.lenientBool(kAudiobookModeEnabled, false);
    p.playerMode = fromName<PlayerMode>(r.strictText(kPlayerMode));
    p.autoHideLibraryChrome = r.lenientBool(kAutoHideLibraryChrome, false);
    p.compactModeEnabled = r.strictBool(kCompactModeEnabled, false);
    p.compactUiEnabled = r.strictBool(kCompactUiEnabled, false);
    p.showPlaybackInfoChips = r.strictBool(kShowPlaybackInfoChips, true);
    p.secondScreen = fromName<PlayerSecondScreen>(r.strictText(kSecondScreen));
    p.desktopSidePanel = fromName<DesktopPlayerSidePanel>(r.strictText(kDesktopSidePanel));
    p.infoSections = PlayerInfoSectionSet::setFromName(r.strictText(kInfoSections));
    p.notificationLyricsAboveTitle = r.strictBool(kNotificationLyricsAboveTitle, false);
    p.closeToTray = r.strictBool(kCloseToTray, false);
    p.initialRailBackgroundOpacity = r.opacityValue(kInitialRailBackgroundOpacity, 0.92);
    p.musicVolume = r.strictReal(kMusicVolume, 100);
    p.audiobookVolume = r.strictReal(kAudiobookVolume, 100);
    p.mediaVolumeUnified = r.strictBool(kMediaVolumeUnified, false);
    p.concurrentPlaybackEnabled = r.strictBool(kConcurrentPlaybackEnabled, false);
    p.glassNavigationEnabled = r.strictBool(kGlassNavigationEnabled, true);
    p.liquidGlassEnabled = r.strictBool(kLiquidGlassEnabled, false);
    p.taskbarLyricsEnabled = r.strictBool(kTaskbarLyricsEnabled, false);
    p.taskbarLyricsWordByWordEnabled = r.strictBool(kTaskbarLyricsWordByWordEnabled, true);
    p.taskbarLyricsColorArgb = r.argb(kTaskbarLyricsColorArgb, 0xFF4FC3F7);
    p.taskbarLyricsFontSize = r.taskbarLyricsFontSize(kTaskbarLyricsFontSize, 13);
    p.taskbarLyricsFollowTheme = r.strictBool(kTaskbarLyricsFollowTheme, true);
    p.onlineLyricsEnabled = r.strictBool(kOnlineLyricsEnabled, false);
    p.onlineLyricsMode = fromName<OnlineLyricsMode>(r.strictText(kOnlineLyricsMode));
    p.layoutStyle = fromName<PlayerLayoutStyle>(r.strictText(kLayoutStyle));
    p.drivingModeEnabled = r.strictBool(kDrivingModeEnabled, false);
    return p;
}

QCoro::Task<PlayerPreferences> StoredPlayerPreferencesRepository::load() {
    PlayerPreferences preferences = read();
    const Reader r(*_store);
    if (const auto legacy = r.validLyricsFontSize(legacyLyricsFontSizeKey)) {
        migrateLegacyLyricsFontSize(*legacy, preferences);
    }
    co_return preferences;
}

void StoredPlayerPreferencesRepository::migrateLegacyLyricsFontSize(double legacySize,
                                                                    const PlayerPreferences &preferences) {
    const Reader r(*_store);
    const bool writeInApp = !r.validLyricsFontSize(kInAppLyricsFontSize);
    const bool writeDesktop = !r.validLyricsFontSize(kDesktopLyricsFontSize);
    if (!writeInApp && !writeDesktop) return;
    try {
        _store->batch([&](PreferenceBatch &batch) {
            if (writeInApp) batch.set(kInAppLyricsFontSize, preferences.inAppLyricsFontSize);
            if (writeDesktop) batch.set(kDesktopLyricsFontSize, preferences.desktopLyricsFontSize);
        });
    } catch (const std::exception &error) {
        // The record is complete in memory; the copy is tried again on the
        // next start.
        DiagLog::warn(QStringLiteral("preferences"), QStringLiteral("legacy_font_size_migration_failed"),
                      {{QStringLiteral("legacySize"), legacySize}}, error);
    }
}

QCoro::Task<void> StoredPlayerPreferencesRepository::save(PlayerPreferences p) {
    _store->batch([&p](PreferenceBatch &b) {
        b.set(kDesktopLyricsBackgroundOpacity, p.desktopLyricsBackgroundOpacity);
        b.set(kLyricsColorArgb, p.lyricsColorArgb);
        b.set(kInAppLyricsColorArgb, p.inAppLyricsColorArgb);
        b.set(kWordByWordEnabled, p.wordByWordEnabled);
        b.set(kWordByWordRenderMode, enumName(p.wordByWordRenderMode));
        b.set(kWordBounceEnabled, p.wordBounceEnabled);
        b.set(kSynthesizeWordTimingEnabled, p.synthesizeWordTimingEnabled);
        b.set(kInAppWordLyricsColorArgb, p.inAppWordLyricsColorArgb);
        b.set(kDesktopWordByWordEnabled, p.desktopWordByWordEnabled);
        b.set(kDesktopWordLyricsColorArgb, p.desktopWordLyricsColorArgb);
        b.set(kInAppLyricsFontSize, p.inAppLyricsFontSize);
        b.set(kDesktopLyricsFontSize, p.desktopLyricsFontSize);
        b.set(kDesktopLyricsAlignment, enumName(p.desktopLyricsAlignment));
        b.set(kInAppLyricsAlignment, enumName(p.inAppLyricsAlignment));
        b.set(kDesktopLyricsLineMode, enumName(p.desktopLyricsLineMode));
        // The one integer kept as text.
        b.set(kInAppLyricsLineCount, QString::number(p.inAppLyricsLineCount));
        b.set(kLyricsScreenKeepAwake, p.lyricsScreenKeepAwake);
        b.set(kResetPositionOnOpen, p.resetPositionOnOpen);
        b.set(kDesktopLyricsPositionLocked, p.desktopLyricsPositionLocked);
        b.set(kBackgroundPlaybackProtection, p.backgroundPlaybackProtection);
        b.set(kSpectrumVerdictMode, enumName(p.spectrumVerdictMode));
        b.set(kSeparateAlbumDiscs, p.separateAlbumDiscs);
        b.set(kAutoPlayOnLaunch, p.autoPlayOnLaunch);
        b.set(kSeamlessRoaming, p.seamlessRoaming);
        b.set(kSyncPreferences, p.syncPreferences);
        b.set(kAutoCheckUpdates, p.autoCheckUpdates);
        b.set(kSkippedUpdateVersion, p.skippedUpdateVersion);
        b.set(kFoldersBrowseEnabled, p.foldersBrowseEnabled);
        b.set(kMusicDownloadSearchEnabled, p.musicDownloadSearchEnabled);
        b.set(kAudiobookModeEnabled, p.audiobookModeEnabled);
        b.set(kPlayerMode, enumName(p.playerMode));
        b.set(kAutoHideLibraryChrome, p.autoHideLibraryChrome);
        b.set(kCompactModeEnabled, p.compactModeEnabled);
        b.set(kCompactUiEnabled, p.compactUiEnabled);
        b.set(kShowPlaybackInfoChips, p.showPlaybackInfoChips);
        b.set(kSecondScreen, enumName(p.secondScreen));
        b.set(kDesktopSidePanel, enumName(p.desktopSidePanel));
        b.set(kInfoSections, PlayerInfoSectionSet::encode(p.infoSections));
        b.set(kNotificationLyricsAboveTitle, p.notificationLyricsAboveTitle);
        b.set(kCloseToTray, p.closeToTray);
        b.set(kInitialRailBackgroundOpacity, p.initialRailBackgroundOpacity);
        b.set(kMusicVolume, p.musicVolume);
        b.set(kAudiobookVolume, p.audiobookVolume);
        b.set(kMediaVolumeUnified, p.mediaVolumeUnified);
        b.set(kConcurrentPlaybackEnabled, p.concurrentPlaybackEnabled);
        b.set(kGlassNavigationEnabled, p.glassNavigationEnabled);
        b.set(kLiquidGlassEnabled, p.liquidGlassEnabled);
        b.set(kTaskbarLyricsEnabled, p.taskbarLyricsEnabled);
        b.set(kTaskbarLyricsWordByWordEnabled, p.taskbarLyricsWordByWordEnabled);
        b.set(kTaskbarLyricsColorArgb, p.taskbarLyricsColorArgb);
        b.set(kTaskbarLyricsFontSize, p.taskbarLyricsFontSize);
        b.set(kTaskbarLyricsFollowTheme, p.taskbarLyricsFollowTheme);
        b.set(kOnlineLyricsEnabled, p.onlineLyricsEnabled);
        b.set(kOnlineLyricsMode, enumName(p.onlineLyricsMode));
        b.set(kLayoutStyle, enumName(p.layoutStyle));
        b.set(kDrivingModeEnabled, p.drivingModeEnabled);
        b.set(kAccentScheme, enumName(p.accentScheme));
        b.set(kThemeMode, enumName(p.themeMode));
    });
    co_return;
}

const Provider<PlayerPreferencesRepository> playerPreferencesRepositoryProvider(
    QStringLiteral("playerPreferencesRepositoryProvider"), [](ProviderRef &ref) -> std::shared_ptr<PlayerPreferencesRepository> {
        return std::make_shared<StoredPlayerPreferencesRepository>(ref.read(preferenceStoreProvider));
    });

std::optional<QString> StoredPlayerPreferencesRepository::storedThemeModeName(const PreferenceStore &store) {
    const std::optional<PreferenceValue> value = store.value(kThemeMode);
    const std::optional<QString> stored = value ? value->toString() : std::nullopt;
    if (!stored) return std::nullopt;
    const QString text = *stored;
    if (text == QLatin1String("light") || text == QLatin1String("dark") || text == QLatin1String("system")) return text;
    return std::nullopt;
}

}  // namespace moravine
