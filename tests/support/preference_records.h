/*
 * Starts from a default PlayerPreferences, assigns it field by field and returns it by value, so
 * each caller has a record of its own to alter.
 */
#pragma once
// A preference record with every field away from its default, for tests that
// must see each field survive a save, a sync or a copy.

#include "features/preferences/domain/player_preferences.h"

namespace moravine::test {

inline PlayerPreferences everyFieldChangedPreferences() {
    // A field without a line below keeps its default, and a test could not tell whether it was
    // carried over or lost. A new preference therefore needs a line here.
    PlayerPreferences p;
    p.themeMode = ThemeMode::light;
    p.accentScheme = PlayerAccentScheme::gold;
    // 0.5, like 0.25 and 13.5 further down, is exact in binary, so it can be compared for equality
    // after a trip through text.
    p.desktopLyricsBackgroundOpacity = 0.5;
    // The bytes all differ (alpha FF, red 01, green 02, blue 03), so swapped channels show. The
    // next colour uses 04, 05 and 06, so mixing up the two fields shows too.
    p.lyricsColorArgb = 0xFF010203;
    p.inAppLyricsColorArgb = 0xFF040506;
    p.wordByWordEnabled = false;
    p.wordByWordRenderMode = WordByWordRenderMode::leftToRightFill;
    p.wordBounceEnabled = true;
    p.synthesizeWordTimingEnabled = false;
    // Zero is a real value here, fully transparent black. Code that takes 0 for "not set" would
    // lose it.
    p.inAppWordLyricsColorArgb = 0x00000000;
    p.desktopWordByWordEnabled = false;
    p.desktopWordLyricsColorArgb = 0xFFFFFFFF;
    p.inAppLyricsFontSize = 30;
    p.desktopLyricsFontSize = 14;
    p.desktopLyricsAlignment = LyricsAlignment::split;
    p.inAppLyricsAlignment = LyricsAlignment::right;
    p.desktopLyricsLineMode = DesktopLyricsLineMode::doubleLine;
    p.inAppLyricsLineCount = 3;
    p.lyricsScreenKeepAwake = true;
    p.resetPositionOnOpen = true;
    p.desktopLyricsPositionLocked = true;
    p.backgroundPlaybackProtection = true;
    p.spectrumVerdictMode = SpectrumVerdictMode::off;
    p.autoPlayOnLaunch = true;
    p.seamlessRoaming = true;
    p.syncPreferences = false;
    p.autoCheckUpdates = false;
    p.skippedUpdateVersion = QStringLiteral("2.0.0");
    p.separateAlbumDiscs = true;
    p.foldersBrowseEnabled = true;
    p.musicDownloadSearchEnabled = true;
    p.audiobookModeEnabled = true;
    p.playerMode = PlayerMode::audiobook;
    p.autoHideLibraryChrome = true;
    p.compactModeEnabled = true;
    p.compactUiEnabled = true;
    p.showPlaybackInfoChips = false;
    p.secondScreen = PlayerSecondScreen::visualizer;
    p.desktopSidePanel = DesktopPlayerSidePanel::info;
    p.infoSections = {PlayerInfoSection::recommendations, PlayerInfoSection::artist};
    p.notificationLyricsAboveTitle = true;
    p.closeToTray = true;
    p.initialRailBackgroundOpacity = 0.25;
    // The two volumes differ from each other, so a copy that crosses them is noticed.
    p.musicVolume = 10;
    p.audiobookVolume = 20;
    p.mediaVolumeUnified = true;
    p.concurrentPlaybackEnabled = true;
    p.glassNavigationEnabled = false;
    p.liquidGlassEnabled = true;
    p.taskbarLyricsEnabled = true;
    p.taskbarLyricsWordByWordEnabled = false;
    p.taskbarLyricsColorArgb = 0xFF123456;
    p.taskbarLyricsFontSize = 13.5;
    p.taskbarLyricsFollowTheme = false;
    p.onlineLyricsEnabled = true;
    p.onlineLyricsMode = OnlineLyricsMode::always;
    p.layoutStyle = PlayerLayoutStyle::vinylBorderless;
    p.drivingModeEnabled = true;
    return p;
}

}  // namespace moravine::test
