#pragma once
// The preference record in the provider registry.
//
// playerPreferencesProvider creates the PlayerPreferencesController on first
// read and keeps it for the process; watchers are rebuilt whenever it
// publishes. playerPreferencesControllerProvider is the same provider.
//
// The single-field views each give one field of the published record, or
// that field's default while no record is loaded (still loading, or the load
// failed). A view changes, and its watchers and listeners hear of it, only
// when its own value differs from the one before.

#include "features/preferences/application/player_preferences_controller.h"

#include "core/providers/provider.h"

#include <Qt>

namespace moravine {

extern const Provider<PlayerPreferencesController> playerPreferencesProvider;
extern const Provider<PlayerPreferencesController> &playerPreferencesControllerProvider;

// What the app runs each time a session begins (a sign-in, a QR sign-in or
// the stored session coming up at start-up; not an account switch): starts
// the push of preference changes and merges the server's copy into the
// record. Ends quietly when the server cannot be read; throws only when the
// merged record cannot be saved. Playback resume waits for it.
QCoro::Task<void> bootstrapPreferenceSync(ProviderContainer &container);

extern const Provider<PlayerAccentScheme> accentSchemeProvider;
extern const Provider<qint64> inAppLyricsColorArgbProvider;
extern const Provider<bool> wordByWordEnabledProvider;
extern const Provider<WordByWordRenderMode> wordByWordRenderModeProvider;
extern const Provider<bool> wordBounceEnabledProvider;
extern const Provider<bool> synthesizeWordTimingEnabledProvider;
extern const Provider<qint64> inAppWordLyricsColorArgbProvider;
extern const Provider<double> inAppLyricsFontSizeProvider;
extern const Provider<double> desktopLyricsFontSizeProvider;
extern const Provider<LyricsAlignment> inAppLyricsAlignmentProvider;
// Text alignment of in-app lyrics: left, centre or right; split reads as left.
extern const Provider<Qt::Alignment> inAppLyricsTextAlignProvider;
extern const Provider<DesktopLyricsLineMode> desktopLyricsLineModeProvider;
extern const Provider<int> inAppLyricsLineCountProvider;
extern const Provider<bool> lyricsScreenKeepAwakeProvider;
extern const Provider<bool> desktopLyricsPositionLockedProvider;
extern const Provider<bool> audiobookModeEnabledProvider;
extern const Provider<PlayerMode> playerModeProvider;
extern const Provider<bool> foldersBrowseEnabledProvider;
extern const Provider<bool> musicDownloadSearchEnabledProvider;
extern const Provider<bool> autoHideLibraryChromeProvider;
extern const Provider<bool> compactModeEnabledProvider;
extern const Provider<bool> compactUiEnabledProvider;
extern const Provider<bool> showPlaybackInfoChipsProvider;
extern const Provider<PlayerSecondScreen> playerSecondScreenProvider;
extern const Provider<DesktopPlayerSidePanel> desktopPlayerSidePanelProvider;
extern const Provider<PlayerInfoSectionSet> playerInfoSectionsProvider;
extern const Provider<bool> notificationLyricsAboveTitleProvider;
extern const Provider<bool> closeToTrayProvider;
extern const Provider<double> initialRailBackgroundOpacityProvider;
extern const Provider<double> musicVolumeProvider;
extern const Provider<double> audiobookVolumeProvider;
extern const Provider<bool> concurrentPlaybackEnabledProvider;
extern const Provider<bool> glassNavigationEnabledProvider;
extern const Provider<bool> liquidGlassEnabledProvider;
extern const Provider<PlayerLayoutStyle> playerLayoutStyleProvider;
extern const Provider<bool> drivingModeEnabledProvider;

}  // namespace moravine
