/*
 * Keeps every setting as a public field with its default, and lays three things over the fields:
 * properties that expose them to views, static checks for numeric values, and getters that turn
 * enumerators into names. Writing a field does not run its check, so code that takes in outside
 * values has to call the check first. Two properties, accentSeedColor and
 * effectiveSeamlessRoaming, have no field of their own and are worked out from other fields on
 * each read. Equality compares field by field, with the section set bringing its own comparison
 * that ignores order.
 */
#pragma once
// PlayerPreferences: the one record of the user's preferences (theme and
// accent, the look of lyrics in the app, on the desktop lyric panel and in
// the menu bar, player layouts, navigation switches, volumes, start-up
// behaviour and the synchronisation switch).
//
// A plain value: copy it, set fields on the copy, hand the copy on. A
// default-constructed record holds every field's default. The record itself
// checks nothing; the validity rules below are what the preferences
// controller lets in and what the storage accepts when it reads.
//
// Views read it through the controller's `preferences` property; enumeration
// fields appear there as their value names ("glass"), the section set as a
// list of names.

#include "features/preferences/domain/player_info_section_set.h"
#include "features/preferences/domain/preference_enums.h"

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstddef>

namespace moravine {

// Each field has a property of the same name. Plain values are exposed with MEMBER; enumerations
// and the section set go through a READ getter, so they cannot be written through the property
// system.
struct PlayerPreferences {
    // Gives a value type properties without making it a QObject, so there are no change signals
    // and the struct stays copyable. The macro leaves the access level private, which is why
    // "public:" has to follow the property list.
    Q_GADGET
    Q_PROPERTY(QString themeMode READ themeModeName)
    Q_PROPERTY(QString accentScheme READ accentSchemeName)
    Q_PROPERTY(QColor accentSeedColor READ accentSeedColor)
    Q_PROPERTY(double desktopLyricsBackgroundOpacity MEMBER desktopLyricsBackgroundOpacity)
    Q_PROPERTY(qint64 lyricsColorArgb MEMBER lyricsColorArgb)
    Q_PROPERTY(qint64 inAppLyricsColorArgb MEMBER inAppLyricsColorArgb)
    Q_PROPERTY(bool wordByWordEnabled MEMBER wordByWordEnabled)
    Q_PROPERTY(QString wordByWordRenderMode READ wordByWordRenderModeName)
    Q_PROPERTY(bool wordBounceEnabled MEMBER wordBounceEnabled)
    Q_PROPERTY(bool synthesizeWordTimingEnabled MEMBER synthesizeWordTimingEnabled)
    Q_PROPERTY(qint64 inAppWordLyricsColorArgb MEMBER inAppWordLyricsColorArgb)
    Q_PROPERTY(bool desktopWordByWordEnabled MEMBER desktopWordByWordEnabled)
    Q_PROPERTY(qint64 desktopWordLyricsColorArgb MEMBER desktopWordLyricsColorArgb)
    Q_PROPERTY(double inAppLyricsFontSize MEMBER inAppLyricsFontSize)
    Q_PROPERTY(double desktopLyricsFontSize MEMBER desktopLyricsFontSize)
    Q_PROPERTY(QString desktopLyricsAlignment READ desktopLyricsAlignmentName)
    Q_PROPERTY(QString inAppLyricsAlignment READ inAppLyricsAlignmentName)
    Q_PROPERTY(QString desktopLyricsLineMode READ desktopLyricsLineModeName)
    Q_PROPERTY(int inAppLyricsLineCount MEMBER inAppLyricsLineCount)
    Q_PROPERTY(bool lyricsScreenKeepAwake MEMBER lyricsScreenKeepAwake)
    Q_PROPERTY(bool resetPositionOnOpen MEMBER resetPositionOnOpen)
    Q_PROPERTY(bool desktopLyricsPositionLocked MEMBER desktopLyricsPositionLocked)
    Q_PROPERTY(bool backgroundPlaybackProtection MEMBER backgroundPlaybackProtection)
    Q_PROPERTY(QString spectrumVerdictMode READ spectrumVerdictModeName)
    Q_PROPERTY(bool autoPlayOnLaunch MEMBER autoPlayOnLaunch)
    Q_PROPERTY(bool seamlessRoaming MEMBER seamlessRoaming)
    Q_PROPERTY(bool effectiveSeamlessRoaming READ effectiveSeamlessRoaming)
    Q_PROPERTY(bool syncPreferences MEMBER syncPreferences)
    Q_PROPERTY(bool autoCheckUpdates MEMBER autoCheckUpdates)
    Q_PROPERTY(QString skippedUpdateVersion MEMBER skippedUpdateVersion)
    Q_PROPERTY(bool separateAlbumDiscs MEMBER separateAlbumDiscs)
    Q_PROPERTY(bool foldersBrowseEnabled MEMBER foldersBrowseEnabled)
    Q_PROPERTY(bool musicDownloadSearchEnabled MEMBER musicDownloadSearchEnabled)
    Q_PROPERTY(bool audiobookModeEnabled MEMBER audiobookModeEnabled)
    Q_PROPERTY(QString playerMode READ playerModeName)
    Q_PROPERTY(bool autoHideLibraryChrome MEMBER autoHideLibraryChrome)
    Q_PROPERTY(bool compactModeEnabled MEMBER compactModeEnabled)
    Q_PROPERTY(bool compactUiEnabled MEMBER compactUiEnabled)
    Q_PROPERTY(bool showPlaybackInfoChips MEMBER showPlaybackInfoChips)
    Q_PROPERTY(QString secondScreen READ secondScreenName)
    Q_PROPERTY(QString desktopSidePanel READ desktopSidePanelName)
    Q_PROPERTY(QStringList infoSections READ infoSectionNames)
    Q_PROPERTY(bool notificationLyricsAboveTitle MEMBER notificationLyricsAboveTitle)
    Q_PROPERTY(bool closeToTray MEMBER closeToTray)
    Q_PROPERTY(double initialRailBackgroundOpacity MEMBER initialRailBackgroundOpacity)
    Q_PROPERTY(double musicVolume MEMBER musicVolume)
    Q_PROPERTY(double audiobookVolume MEMBER audiobookVolume)
    Q_PROPERTY(bool mediaVolumeUnified MEMBER mediaVolumeUnified)
    Q_PROPERTY(bool concurrentPlaybackEnabled MEMBER concurrentPlaybackEnabled)
    Q_PROPERTY(bool glassNavigationEnabled MEMBER glassNavigationEnabled)
    Q_PROPERTY(bool liquidGlassEnabled MEMBER liquidGlassEnabled)
    Q_PROPERTY(bool taskbarLyricsEnabled MEMBER taskbarLyricsEnabled)
    Q_PROPERTY(bool taskbarLyricsWordByWordEnabled MEMBER taskbarLyricsWordByWordEnabled)
    Q_PROPERTY(qint64 taskbarLyricsColorArgb MEMBER taskbarLyricsColorArgb)
    Q_PROPERTY(double taskbarLyricsFontSize MEMBER taskbarLyricsFontSize)
    Q_PROPERTY(bool taskbarLyricsFollowTheme MEMBER taskbarLyricsFollowTheme)
    Q_PROPERTY(bool onlineLyricsEnabled MEMBER onlineLyricsEnabled)
    Q_PROPERTY(QString onlineLyricsMode READ onlineLyricsModeName)
    Q_PROPERTY(QString layoutStyle READ layoutStyleName)
    Q_PROPERTY(bool drivingModeEnabled MEMBER drivingModeEnabled)

public:
    // The number of data members from themeMode to drivingModeEnabled, without the two derived
    // properties. It has to be changed by hand when a field is added or removed, whereas the
    // defaulted operator== takes in a new member by itself.
    static constexpr int fieldCount = 58;

    // fromName<ThemeMode> has no fallback, so an unknown stored name gives nothing and does not
    // lead to this default by itself.
    ThemeMode themeMode = ThemeMode::dark;
    // Same value as the fallback of fromName<PlayerAccentScheme>. Change both together, or an
    // unknown name and a fresh record will give different schemes.
    PlayerAccentScheme accentScheme = PlayerAccentScheme::violet;
    // A fraction, not a percentage: isValidOpacity accepts 0.35 but would refuse 35.
    double desktopLyricsBackgroundOpacity = 0.35;
    // Colours are held in 64 bits because 0xFFFFFFFF is 4294967295, more than a 32-bit int can
    // hold. The top byte is alpha, so this is opaque white.
    qint64 lyricsColorArgb = 0xFFFFFFFF;
    qint64 inAppLyricsColorArgb = 0xFFFFFFFF;
    bool wordByWordEnabled = true;
    // Matches the fallback of fromName<WordByWordRenderMode>, so an unknown name reads as the
    // default.
    WordByWordRenderMode wordByWordRenderMode = WordByWordRenderMode::colorFade;
    bool wordBounceEnabled = false;
    bool synthesizeWordTimingEnabled = true;
    qint64 inAppWordLyricsColorArgb = 0xFF4FC3F7;
    bool desktopWordByWordEnabled = true;
    qint64 desktopWordLyricsColorArgb = 0xFF4FC3F7;
    // On the allowed grid: (22 - 14) / 2 is exactly 4 steps. A new default should also land on a
    // whole step.
    double inAppLyricsFontSize = 22;
    double desktopLyricsFontSize = 22;
    // An unknown alignment name gives nothing from fromName, so center is not applied there; the
    // same holds for inAppLyricsAlignment.
    LyricsAlignment desktopLyricsAlignment = LyricsAlignment::center;
    LyricsAlignment inAppLyricsAlignment = LyricsAlignment::center;
    // Like the alignments, this enumeration has no fallback when read by name.
    DesktopLyricsLineMode desktopLyricsLineMode = DesktopLyricsLineMode::singleLine;
    // Narrower than the qint64 that isValidInAppLyricsLineCount takes. Check before converting:
    // 4294967297 is refused as it stands, but cut down to 32 bits it would become 1 and pass.
    int inAppLyricsLineCount = 1;
    bool lyricsScreenKeepAwake = false;
    bool resetPositionOnOpen = false;
    bool desktopLyricsPositionLocked = false;
    bool backgroundPlaybackProtection = false;
    // Equals the fallback of fromName<SpectrumVerdictMode>; keep the two the same.
    SpectrumVerdictMode spectrumVerdictMode = SpectrumVerdictMode::full;
    bool autoPlayOnLaunch = false;
    // Holds the switch as it was set, even while autoPlayOnLaunch is off. Code that acts on
    // roaming should ask effectiveSeamlessRoaming(), which needs both.
    bool seamlessRoaming = false;
    bool syncPreferences = true;
    bool autoCheckUpdates = true;
    // A null and an empty QString compare equal, so operator== sees no difference between them
    // here.
    QString skippedUpdateVersion;
    bool separateAlbumDiscs = false;
    bool foldersBrowseEnabled = false;
    bool musicDownloadSearchEnabled = false;
    bool audiobookModeEnabled = false;
    // Not tied to audiobookModeEnabled by the record: either can change without the other.
    PlayerMode playerMode = PlayerMode::music;
    bool autoHideLibraryChrome = false;
    bool compactModeEnabled = false;
    bool compactUiEnabled = false;
    bool showPlaybackInfoChips = true;
    // The stored name "spectrum" reads as visualizer for this field.
    PlayerSecondScreen secondScreen = PlayerSecondScreen::lyrics;
    // Here "spectrum" is a value of its own, so names must not be passed between this field and
    // secondScreen.
    DesktopPlayerSidePanel desktopSidePanel = DesktopPlayerSidePanel::lyrics;
    // Spelled out because a default-constructed PlayerInfoSectionSet is empty.
    PlayerInfoSectionSet infoSections = PlayerInfoSectionSet::all();
    bool notificationLyricsAboveTitle = false;
    bool closeToTray = false;
    double initialRailBackgroundOpacity = 0.92;
    // On a different scale from the opacities: isValidOpacity would refuse 100.
    double musicVolume = 100;
    double audiobookVolume = 100;
    // The two volumes above stay separate fields whichever way this is set.
    bool mediaVolumeUnified = false;
    bool concurrentPlaybackEnabled = false;
    bool glassNavigationEnabled = true;
    bool liquidGlassEnabled = false;
    bool taskbarLyricsEnabled = false;
    bool taskbarLyricsWordByWordEnabled = true;
    qint64 taskbarLyricsColorArgb = 0xFF4FC3F7;
    // Fits only the taskbar rule, which starts at 10 and takes fractions; the other two font size
    // checks would refuse 13 as below 14.
    double taskbarLyricsFontSize = 13;
    bool taskbarLyricsFollowTheme = true;
    bool onlineLyricsEnabled = false;
    // The same value fromName<OnlineLyricsMode> falls back to.
    OnlineLyricsMode onlineLyricsMode = OnlineLyricsMode::onlyWhenMissing;
    // Also the result for the extra name "capsule" and for unknown names, so a changed default
    // needs a look at fromName<PlayerLayoutStyle>.
    PlayerLayoutStyle layoutStyle = PlayerLayoutStyle::glass;
    bool drivingModeEnabled = false;

    // Resume positions roam between devices only when both switches are on.
    bool effectiveSeamlessRoaming() const { return seamlessRoaming && autoPlayOnLaunch; }

    // 14..36 in steps of 2 (within 1e-6 of the grid), finite.
    static bool isValidInAppLyricsFontSize(double size);
    // Shares one helper with the in-app check, so a change to that helper moves both limits.
    static bool isValidDesktopLyricsFontSize(double size);
    // Finite, 10..24.
    static bool isValidTaskbarLyricsFontSize(double size);
    // Finite, 0..1.
    static bool isValidOpacity(double value);
    // 0..0xFFFFFFFF.
    static bool isValidArgb(qint64 value);
    // 1..3.
    static bool isValidInAppLyricsLineCount(qint64 value);

    // Reals compare numerically (a NaN never equals anything), the section
    // set as a set.
    friend bool operator==(const PlayerPreferences &a, const PlayerPreferences &b) = default;

    // For views.
    QString themeModeName() const { return enumName(themeMode); }
    // As with the other name getters, the enumerator's position is the index into its name table,
    // with no range check. The field must hold a declared enumerator, not a number cast from
    // outside.
    QString accentSchemeName() const { return enumName(accentScheme); }
    // Computed on each read, so it cannot drift from accentScheme.
    QColor accentSeedColor() const { return seedColor(accentScheme); }
    QString wordByWordRenderModeName() const { return enumName(wordByWordRenderMode); }
    QString desktopLyricsAlignmentName() const { return enumName(desktopLyricsAlignment); }
    QString inAppLyricsAlignmentName() const { return enumName(inAppLyricsAlignment); }
    QString desktopLyricsLineModeName() const { return enumName(desktopLyricsLineMode); }
    QString spectrumVerdictModeName() const { return enumName(spectrumVerdictMode); }
    QString playerModeName() const { return enumName(playerMode); }
    // Gives the current name: a value read from "spectrum" comes out as "visualizer".
    QString secondScreenName() const { return enumName(secondScreen); }
    QString desktopSidePanelName() const { return enumName(desktopSidePanel); }
    // Lists sections in the order they were added, so two records that compare equal can still
    // give different lists.
    QStringList infoSectionNames() const { return infoSections.names(); }
    QString onlineLyricsModeName() const { return enumName(onlineLyricsMode); }
    // A style read from "vinyl" is reported as "vinylCard", so the extra names are not written
    // back.
    QString layoutStyleName() const { return enumName(layoutStyle); }
};

// Consistent with operator==: equal records hash alike, whatever the order
// of their sections.
size_t qHash(const PlayerPreferences &preferences, size_t seed = 0) noexcept;

}  // namespace moravine

// Lets a QVariant carry the record. The macro specialises a Qt template, so it has to stand
// outside the namespace and after the complete type.
Q_DECLARE_METATYPE(moravine::PlayerPreferences)
