#include "features/preferences/domain/syncable_preferences.h"

#include "core/json/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <functional>

namespace moravine {

namespace {

const QString kThemeMode = QStringLiteral("themeMode");
const QString kAccentScheme = QStringLiteral("accentScheme");
const QString kLayoutStyle = QStringLiteral("layoutStyle");
const QString kCompactModeEnabled = QStringLiteral("compactModeEnabled");
const QString kCompactUiEnabled = QStringLiteral("compactUiEnabled");
const QString kGlassNavigationEnabled = QStringLiteral("glassNavigationEnabled");
const QString kLiquidGlassEnabled = QStringLiteral("liquidGlassEnabled");
const QString kAutoHideLibraryChrome = QStringLiteral("autoHideLibraryChrome");
const QString kInitialRailBackgroundOpacity = QStringLiteral("initialRailBackgroundOpacity");
const QString kShowPlaybackInfoChips = QStringLiteral("showPlaybackInfoChips");
const QString kDesktopLyricsBackgroundOpacity = QStringLiteral("desktopLyricsBackgroundOpacity");
const QString kLyricsColorArgb = QStringLiteral("lyricsColorArgb");
const QString kInAppLyricsColorArgb = QStringLiteral("inAppLyricsColorArgb");
const QString kInAppWordLyricsColorArgb = QStringLiteral("inAppWordLyricsColorArgb");
const QString kDesktopWordLyricsColorArgb = QStringLiteral("desktopWordLyricsColorArgb");
const QString kWordByWordEnabled = QStringLiteral("wordByWordEnabled");
const QString kWordByWordRenderMode = QStringLiteral("wordByWordRenderMode");
const QString kWordBounceEnabled = QStringLiteral("wordBounceEnabled");
const QString kSynthesizeWordTimingEnabled = QStringLiteral("synthesizeWordTimingEnabled");
const QString kDesktopWordByWordEnabled = QStringLiteral("desktopWordByWordEnabled");
const QString kInAppLyricsFontSize = QStringLiteral("inAppLyricsFontSize");
const QString kDesktopLyricsFontSize = QStringLiteral("desktopLyricsFontSize");
const QString kDesktopLyricsAlignment = QStringLiteral("desktopLyricsAlignment");
const QString kInAppLyricsAlignment = QStringLiteral("inAppLyricsAlignment");
const QString kDesktopLyricsLineMode = QStringLiteral("desktopLyricsLineMode");
const QString kInAppLyricsLineCount = QStringLiteral("inAppLyricsLineCount");
const QString kLyricsScreenKeepAwake = QStringLiteral("lyricsScreenKeepAwake");
const QString kResetPositionOnOpen = QStringLiteral("resetPositionOnOpen");
const QString kNotificationLyricsAboveTitle = QStringLiteral("notificationLyricsAboveTitle");
const QString kTaskbarLyricsEnabled = QStringLiteral("taskbarLyricsEnabled");
const QString kTaskbarLyricsWordByWordEnabled = QStringLiteral("taskbarLyricsWordByWordEnabled");
const QString kTaskbarLyricsColorArgb = QStringLiteral("taskbarLyricsColorArgb");
const QString kTaskbarLyricsFontSize = QStringLiteral("taskbarLyricsFontSize");
const QString kTaskbarLyricsFollowTheme = QStringLiteral("taskbarLyricsFollowTheme");
const QString kOnlineLyricsEnabled = QStringLiteral("onlineLyricsEnabled");
const QString kOnlineLyricsMode = QStringLiteral("onlineLyricsMode");
const QString kSecondScreen = QStringLiteral("secondScreen");
const QString kDesktopSidePanel = QStringLiteral("desktopSidePanel");
const QString kInfoSections = QStringLiteral("infoSections");
const QString kBackgroundPlaybackProtection = QStringLiteral("backgroundPlaybackProtection");
const QString kConcurrentPlaybackEnabled = QStringLiteral("concurrentPlaybackEnabled");
const QString kFoldersBrowseEnabled = QStringLiteral("foldersBrowseEnabled");
const QString kMusicDownloadSearchEnabled = QStringLiteral("musicDownloadSearchEnabled");
const QString kAudiobookModeEnabled = QStringLiteral("audiobookModeEnabled");
const QString kPlayerMode = QStringLiteral("playerMode");
const QString kSeparateAlbumDiscs = QStringLiteral("separateAlbumDiscs");
const QString kSpectrumVerdictMode = QStringLiteral("spectrumVerdictMode");
const QString kDrivingModeEnabled = QStringLiteral("drivingModeEnabled");
const QString kAutoPlayOnLaunch = QStringLiteral("autoPlayOnLaunch");
const QString kSeamlessRoaming = QStringLiteral("seamlessRoaming");
const QString kSyncPreferences = QStringLiteral("syncPreferences");

// The fields written as reals.
bool isRealKey(const QString &key) {
    return key == kInitialRailBackgroundOpacity || key == kDesktopLyricsBackgroundOpacity ||
           key == kInAppLyricsFontSize || key == kDesktopLyricsFontSize || key == kTaskbarLyricsFontSize;
}

// Reads one payload into a record, remembering what it had to refuse.
class Merger {
public:
    Merger(const QJsonObject &payload, PlayerPreferences &record, QStringList *rejected)
        : _payload(payload), _record(record), _rejected(rejected) {}

    void boolean(const QString &key, bool PlayerPreferences::*field) {
        const QJsonValue v = _payload.value(key);
        if (v.isBool()) {
            _record.*field = v.toBool();
        } else {
            refuse(key, v);
        }
    }

    void real(const QString &key, double PlayerPreferences::*field, const std::function<bool(double)> &valid) {
        const QJsonValue v = _payload.value(key);
        if (v.isDouble() && valid(v.toDouble())) {
            _record.*field = v.toDouble();
        } else {
            refuse(key, v);
        }
    }

    // Whole numbers; a fraction is dropped toward zero before the check.
    template <typename Int>
    void integer(const QString &key, Int PlayerPreferences::*field, const std::function<bool(qint64)> &valid) {
        const QJsonValue v = _payload.value(key);
        if (v.isDouble()) {
            const double whole = std::trunc(v.toDouble());
            // Outside this window the conversion below would not be exact
            // (and no rule accepts such a number anyway).
            if (std::isfinite(whole) && std::abs(whole) < 9.0e15 && valid(qint64(whole))) {
                _record.*field = Int(qint64(whole));
                return;
            }
        }
        refuse(key, v);
    }

    template <typename E>
    void enumeration(const QString &key, E PlayerPreferences::*field, const std::function<bool(E)> &valid = {}) {
        const QJsonValue v = _payload.value(key);
        if (v.isString()) {
            const std::optional<E> value = exactFromName<E>(v.toString());
            if (value && (!valid || valid(*value))) {
                _record.*field = *value;
                return;
            }
        }
        refuse(key, v);
    }

    void sections(const QString &key) {
        const QJsonValue v = _payload.value(key);
        if (v.isArray()) {
            PlayerInfoSectionSet sections;
            for (const QJsonValue &item : v.toArray()) {
                if (!item.isString()) continue;
                if (const auto section = exactFromName<PlayerInfoSection>(item.toString())) sections.insert(*section);
            }
            if (!sections.isEmpty()) {
                _record.infoSections = sections;
                return;
            }
        }
        refuse(key, v);
    }

private:
    void refuse(const QString &key, const QJsonValue &value) {
        if (_rejected && !value.isUndefined() && !value.isNull()) _rejected->append(key);
    }

    const QJsonObject &_payload;
    PlayerPreferences &_record;
    QStringList *_rejected;
};

QByteArray jsonText(const QJsonValue &value) { return compactJson(value); }

QByteArray realText(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15) {
        return QByteArray::number(value, 'f', 1);
    }
    return jsonText(value);
}

}  // namespace

const QStringList &syncablePreferenceKeys() {
    static const QStringList keys{
        kThemeMode, kAccentScheme, kLayoutStyle, kCompactModeEnabled, kCompactUiEnabled, kGlassNavigationEnabled,
        kLiquidGlassEnabled, kAutoHideLibraryChrome, kInitialRailBackgroundOpacity, kShowPlaybackInfoChips,
        kDesktopLyricsBackgroundOpacity, kLyricsColorArgb, kInAppLyricsColorArgb, kInAppWordLyricsColorArgb,
        kDesktopWordLyricsColorArgb, kWordByWordEnabled, kWordByWordRenderMode, kWordBounceEnabled,
        kSynthesizeWordTimingEnabled, kDesktopWordByWordEnabled, kInAppLyricsFontSize, kDesktopLyricsFontSize,
        kDesktopLyricsAlignment, kInAppLyricsAlignment, kDesktopLyricsLineMode, kInAppLyricsLineCount,
        kLyricsScreenKeepAwake, kResetPositionOnOpen, kNotificationLyricsAboveTitle, kTaskbarLyricsEnabled,
        kTaskbarLyricsWordByWordEnabled, kTaskbarLyricsColorArgb, kTaskbarLyricsFontSize, kTaskbarLyricsFollowTheme,
        kOnlineLyricsEnabled, kOnlineLyricsMode, kSecondScreen, kDesktopSidePanel, kInfoSections,
        kBackgroundPlaybackProtection, kConcurrentPlaybackEnabled, kFoldersBrowseEnabled,
        kMusicDownloadSearchEnabled, kAudiobookModeEnabled, kPlayerMode, kSeparateAlbumDiscs, kSpectrumVerdictMode,
        kDrivingModeEnabled, kAutoPlayOnLaunch, kSeamlessRoaming, kSyncPreferences,
    };
    return keys;
}

QJsonObject encodeSyncablePreferences(const PlayerPreferences &p) {
    QJsonObject o;
    o.insert(kThemeMode, enumName(p.themeMode));
    o.insert(kAccentScheme, enumName(p.accentScheme));
    o.insert(kLayoutStyle, enumName(p.layoutStyle));
    o.insert(kCompactModeEnabled, p.compactModeEnabled);
    o.insert(kCompactUiEnabled, p.compactUiEnabled);
    o.insert(kGlassNavigationEnabled, p.glassNavigationEnabled);
    o.insert(kLiquidGlassEnabled, p.liquidGlassEnabled);
    o.insert(kAutoHideLibraryChrome, p.autoHideLibraryChrome);
    o.insert(kInitialRailBackgroundOpacity, p.initialRailBackgroundOpacity);
    o.insert(kShowPlaybackInfoChips, p.showPlaybackInfoChips);
    o.insert(kDesktopLyricsBackgroundOpacity, p.desktopLyricsBackgroundOpacity);
    o.insert(kLyricsColorArgb, p.lyricsColorArgb);
    o.insert(kInAppLyricsColorArgb, p.inAppLyricsColorArgb);
    o.insert(kInAppWordLyricsColorArgb, p.inAppWordLyricsColorArgb);
    o.insert(kDesktopWordLyricsColorArgb, p.desktopWordLyricsColorArgb);
    o.insert(kWordByWordEnabled, p.wordByWordEnabled);
    o.insert(kWordByWordRenderMode, enumName(p.wordByWordRenderMode));
    o.insert(kWordBounceEnabled, p.wordBounceEnabled);
    o.insert(kSynthesizeWordTimingEnabled, p.synthesizeWordTimingEnabled);
    o.insert(kDesktopWordByWordEnabled, p.desktopWordByWordEnabled);
    o.insert(kInAppLyricsFontSize, p.inAppLyricsFontSize);
    o.insert(kDesktopLyricsFontSize, p.desktopLyricsFontSize);
    o.insert(kDesktopLyricsAlignment, enumName(p.desktopLyricsAlignment));
    o.insert(kInAppLyricsAlignment, enumName(p.inAppLyricsAlignment));
    o.insert(kDesktopLyricsLineMode, enumName(p.desktopLyricsLineMode));
    o.insert(kInAppLyricsLineCount, p.inAppLyricsLineCount);
    o.insert(kLyricsScreenKeepAwake, p.lyricsScreenKeepAwake);
    o.insert(kResetPositionOnOpen, p.resetPositionOnOpen);
    o.insert(kNotificationLyricsAboveTitle, p.notificationLyricsAboveTitle);
    o.insert(kTaskbarLyricsEnabled, p.taskbarLyricsEnabled);
    o.insert(kTaskbarLyricsWordByWordEnabled, p.taskbarLyricsWordByWordEnabled);
    o.insert(kTaskbarLyricsColorArgb, p.taskbarLyricsColorArgb);
    o.insert(kTaskbarLyricsFontSize, p.taskbarLyricsFontSize);
    o.insert(kTaskbarLyricsFollowTheme, p.taskbarLyricsFollowTheme);
    o.insert(kOnlineLyricsEnabled, p.onlineLyricsEnabled);
    o.insert(kOnlineLyricsMode, enumName(p.onlineLyricsMode));
    o.insert(kSecondScreen, enumName(p.secondScreen));
    o.insert(kDesktopSidePanel, enumName(p.desktopSidePanel));
    o.insert(kInfoSections, QJsonArray::fromStringList(p.infoSections.names()));
    o.insert(kBackgroundPlaybackProtection, p.backgroundPlaybackProtection);
    o.insert(kConcurrentPlaybackEnabled, p.concurrentPlaybackEnabled);
    o.insert(kFoldersBrowseEnabled, p.foldersBrowseEnabled);
    o.insert(kMusicDownloadSearchEnabled, p.musicDownloadSearchEnabled);
    o.insert(kAudiobookModeEnabled, p.audiobookModeEnabled);
    o.insert(kPlayerMode, enumName(p.playerMode));
    o.insert(kSeparateAlbumDiscs, p.separateAlbumDiscs);
    o.insert(kSpectrumVerdictMode, enumName(p.spectrumVerdictMode));
    o.insert(kDrivingModeEnabled, p.drivingModeEnabled);
    o.insert(kAutoPlayOnLaunch, p.autoPlayOnLaunch);
    o.insert(kSeamlessRoaming, p.seamlessRoaming);
    o.insert(kSyncPreferences, p.syncPreferences);
    return o;
}

PlayerPreferences applySyncablePreferences(const PlayerPreferences &record, const QJsonObject &payload,
                                           QStringList *rejectedKeys) {
    using P = PlayerPreferences;
    PlayerPreferences r = record;
    Merger m(payload, r, rejectedKeys);
    const auto opacity = [](double v) { return P::isValidOpacity(v); };
    const auto lyricsSize = [](double v) { return P::isValidInAppLyricsFontSize(v); };
    const auto argb = [](qint64 v) { return P::isValidArgb(v); };

    m.enumeration<ThemeMode>(kThemeMode, &P::themeMode);
    m.enumeration<PlayerAccentScheme>(kAccentScheme, &P::accentScheme);
    m.enumeration<PlayerLayoutStyle>(kLayoutStyle, &P::layoutStyle);
    m.boolean(kCompactModeEnabled, &P::compactModeEnabled);
    m.boolean(kCompactUiEnabled, &P::compactUiEnabled);
    m.boolean(kGlassNavigationEnabled, &P::glassNavigationEnabled);
    m.boolean(kLiquidGlassEnabled, &P::liquidGlassEnabled);
    m.boolean(kAutoHideLibraryChrome, &P::autoHideLibraryChrome);
    m.real(kInitialRailBackgroundOpacity, &P::initialRailBackgroundOpacity, opacity);
    m.boolean(kShowPlaybackInfoChips, &P::showPlaybackInfoChips);
    m.real(kDesktopLyricsBackgroundOpacity, &P::desktopLyricsBackgroundOpacity, opacity);
    m.integer<qint64>(kLyricsColorArgb, &P::lyricsColorArgb, argb);
    m.integer<qint64>(kInAppLyricsColorArgb, &P::inAppLyricsColorArgb, argb);
    m.integer<qint64>(kInAppWordLyricsColorArgb, &P::inAppWordLyricsColorArgb, argb);
    m.integer<qint64>(kDesktopWordLyricsColorArgb, &P::desktopWordLyricsColorArgb, argb);
    m.boolean(kWordByWordEnabled, &P::wordByWordEnabled);
    m.enumeration<WordByWordRenderMode>(kWordByWordRenderMode, &P::wordByWordRenderMode);
    m.boolean(kWordBounceEnabled, &P::wordBounceEnabled);
    m.boolean(kSynthesizeWordTimingEnabled, &P::synthesizeWordTimingEnabled);
    m.boolean(kDesktopWordByWordEnabled, &P::desktopWordByWordEnabled);
    m.real(kInAppLyricsFontSize, &P::inAppLyricsFontSize, lyricsSize);
    m.real(kDesktopLyricsFontSize, &P::desktopLyricsFontSize, lyricsSize);
    m.enumeration<LyricsAlignment>(kDesktopLyricsAlignment, &P::desktopLyricsAlignment);
    m.enumeration<LyricsAlignment>(kInAppLyricsAlignment, &P::inAppLyricsAlignment,
                                   [](LyricsAlignment a) { return a != LyricsAlignment::split; });
    m.enumeration<DesktopLyricsLineMode>(kDesktopLyricsLineMode, &P::desktopLyricsLineMode);
    m.integer<int>(kInAppLyricsLineCount, &P::inAppLyricsLineCount,
                   [](qint64 v) { return P::isValidInAppLyricsLineCount(v); });
    m.boolean(kLyricsScreenKeepAwake, &P::lyricsScreenKeepAwake);
    m.boolean(kResetPositionOnOpen, &P::resetPositionOnOpen);
    m.boolean(kNotificationLyricsAboveTitle, &P::notificationLyricsAboveTitle);
    m.boolean(kTaskbarLyricsEnabled, &P::taskbarLyricsEnabled);
    m.boolean(kTaskbarLyricsWordByWordEnabled, &P::taskbarLyricsWordByWordEnabled);
    m.integer<qint64>(kTaskbarLyricsColorArgb, &P::taskbarLyricsColorArgb, argb);
    m.real(kTaskbarLyricsFontSize, &P::taskbarLyricsFontSize, [](double v) { return P::isValidTaskbarLyricsFontSize(v); });
    m.boolean(kTaskbarLyricsFollowTheme, &P::taskbarLyricsFollowTheme);
    m.boolean(kOnlineLyricsEnabled, &P::onlineLyricsEnabled);
    m.enumeration<OnlineLyricsMode>(kOnlineLyricsMode, &P::onlineLyricsMode);
    m.enumeration<PlayerSecondScreen>(kSecondScreen, &P::secondScreen);
    m.enumeration<DesktopPlayerSidePanel>(kDesktopSidePanel, &P::desktopSidePanel);
    m.sections(kInfoSections);
    m.enumeration<PlayerMode>(kPlayerMode, &P::playerMode);
    m.boolean(kSeparateAlbumDiscs, &P::separateAlbumDiscs);
    m.enumeration<SpectrumVerdictMode>(kSpectrumVerdictMode, &P::spectrumVerdictMode);
    m.boolean(kDrivingModeEnabled, &P::drivingModeEnabled);
    m.boolean(kAutoPlayOnLaunch, &P::autoPlayOnLaunch);
    m.boolean(kSeamlessRoaming, &P::seamlessRoaming);
    m.boolean(kSyncPreferences, &P::syncPreferences);

    // Roaming works only together with auto-play.
    if (!r.autoPlayOnLaunch && r.seamlessRoaming) r.seamlessRoaming = false;
    return r;
}

QByteArray syncablePreferencesJson(const QJsonObject &payload) {
    QStringList order;
    for (const QString &key : syncablePreferenceKeys()) {
        if (payload.contains(key)) order << key;
    }
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        if (!syncablePreferenceKeys().contains(it.key())) order << it.key();
    }
    QByteArray text = "{";
    for (const QString &key : order) {
        if (text.size() > 1) text += ',';
        const QJsonValue value = payload.value(key);
        text += jsonText(key);
        text += ':';
        text += isRealKey(key) && value.isDouble() ? realText(value.toDouble()) : jsonText(value);
    }
    text += '}';
    return text;
}

}  // namespace moravine
