#include "features/preferences/domain/player_preferences.h"

#include <QHashFunctions>

#include <cmath>

namespace moravine {

namespace {

bool isValidLyricsFontSize(double size) {
    if (!std::isfinite(size) || size < 14 || size > 36) return false;
    const double steps = (size - 14) / 2;
    return std::abs(steps - std::round(steps)) <= 1e-6;
}

}  // namespace

bool PlayerPreferences::isValidInAppLyricsFontSize(double size) { return isValidLyricsFontSize(size); }

bool PlayerPreferences::isValidDesktopLyricsFontSize(double size) { return isValidLyricsFontSize(size); }

bool PlayerPreferences::isValidTaskbarLyricsFontSize(double size) {
    return std::isfinite(size) && size >= 10 && size <= 24;
}

bool PlayerPreferences::isValidOpacity(double value) { return std::isfinite(value) && value >= 0 && value <= 1; }

bool PlayerPreferences::isValidArgb(qint64 value) { return value >= 0 && value <= 0xFFFFFFFFLL; }

bool PlayerPreferences::isValidInAppLyricsLineCount(qint64 value) { return value >= 1 && value <= 3; }

size_t qHash(const PlayerPreferences &p, size_t seed) noexcept {
    QtPrivate::QHashCombine combine;
    size_t h = seed;
    h = combine(h, int(p.themeMode));
    h = combine(h, int(p.accentScheme));
    h = combine(h, p.desktopLyricsBackgroundOpacity);
    h = combine(h, p.lyricsColorArgb);
    h = combine(h, p.inAppLyricsColorArgb);
    h = combine(h, p.wordByWordEnabled);
    h = combine(h, int(p.wordByWordRenderMode));
    h = combine(h, p.wordBounceEnabled);
    h = combine(h, p.synthesizeWordTimingEnabled);
    h = combine(h, p.inAppWordLyricsColorArgb);
    h = combine(h, p.desktopWordByWordEnabled);
    h = combine(h, p.desktopWordLyricsColorArgb);
    h = combine(h, p.inAppLyricsFontSize);
    h = combine(h, p.desktopLyricsFontSize);
    h = combine(h, int(p.desktopLyricsAlignment));
    h = combine(h, int(p.inAppLyricsAlignment));
    h = combine(h, int(p.desktopLyricsLineMode));
    h = combine(h, p.inAppLyricsLineCount);
    h = combine(h, p.lyricsScreenKeepAwake);
    h = combine(h, p.resetPositionOnOpen);
    h = combine(h, p.desktopLyricsPositionLocked);
    h = combine(h, p.backgroundPlaybackProtection);
    h = combine(h, int(p.spectrumVerdictMode));
    h = combine(h, p.autoPlayOnLaunch);
    h = combine(h, p.seamlessRoaming);
    h = combine(h, p.syncPreferences);
    h = combine(h, p.autoCheckUpdates);
    h = combine(h, p.skippedUpdateVersion);
    h = combine(h, p.separateAlbumDiscs);
    h = combine(h, p.foldersBrowseEnabled);
    h = combine(h, p.musicDownloadSearchEnabled);
    h = combine(h, p.audiobookModeEnabled);
    h = combine(h, int(p.playerMode));
    h = combine(h, p.autoHideLibraryChrome);
    h = combine(h, p.compactModeEnabled);
    h = combine(h, p.compactUiEnabled);
    h = combine(h, p.showPlaybackInfoChips);
    h = combine(h, int(p.secondScreen));
    h = combine(h, int(p.desktopSidePanel));
    h = combine(h, p.infoSections.mask());
    h = combine(h, p.notificationLyricsAboveTitle);
    h = combine(h, p.closeToTray);
    h = combine(h, p.initialRailBackgroundOpacity);
    h = combine(h, p.musicVolume);
    h = combine(h, p.audiobookVolume);
    h = combine(h, p.mediaVolumeUnified);
    h = combine(h, p.concurrentPlaybackEnabled);
    h = combine(h, p.glassNavigationEnabled);
    h = combine(h, p.liquidGlassEnabled);
    h = combine(h, p.taskbarLyricsEnabled);
    h = combine(h, p.taskbarLyricsWordByWordEnabled);
    h = combine(h, p.taskbarLyricsColorArgb);
    h = combine(h, p.taskbarLyricsFontSize);
    h = combine(h, p.taskbarLyricsFollowTheme);
    h = combine(h, p.onlineLyricsEnabled);
    h = combine(h, int(p.onlineLyricsMode));
    h = combine(h, int(p.layoutStyle));
    h = combine(h, p.drivingModeEnabled);
    return h;
}

}  // namespace moravine
