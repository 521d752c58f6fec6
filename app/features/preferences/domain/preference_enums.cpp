/*
 * Maps accent schemes to colours and stored names to enumerators. Each fromName specialisation
 * tries the exact name first; what follows differs by enumeration: extra names, a fixed fallback,
 * or an empty result that leaves the choice to the caller. The fallbacks repeat the defaults of
 * PlayerPreferences and have to change along with them.
 */
#include "features/preferences/domain/preference_enums.h"

namespace moravine {

quint32 seedColorArgb(PlayerAccentScheme scheme) {
    // Without a default label, compilers can warn when a new scheme has no case. The return after
    // the switch covers values outside the enumeration.
    switch (scheme) {
    case PlayerAccentScheme::violet: return 0xFF9A7DFF;
    case PlayerAccentScheme::amber: return 0xFFF59E0B;
    case PlayerAccentScheme::azure: return 0xFF2E90FA;
    case PlayerAccentScheme::mint: return 0xFF10B981;
    case PlayerAccentScheme::sakura: return 0xFFF472B6;
    case PlayerAccentScheme::gold: return 0xFFEAB308;
    }
    return 0xFF9A7DFF;
}

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb ignores.
QColor seedColor(PlayerAccentScheme scheme) { return QColor::fromRgba(seedColorArgb(scheme)); }

template <>
PlayerAccentScheme fromName<PlayerAccentScheme>(const std::optional<QString> &name) {
    return exactFromName<PlayerAccentScheme>(name).value_or(PlayerAccentScheme::violet);
}

template <>
PlayerLayoutStyle fromName<PlayerLayoutStyle>(const std::optional<QString> &name) {
    if (auto value = exactFromName<PlayerLayoutStyle>(name)) return *value;
    // An absent name compares unequal to any string, so no separate test is needed. This result
    // equals the fallback today, but the line keeps "capsule" on glass if the fallback changes.
    if (name == QStringLiteral("capsule")) return PlayerLayoutStyle::glass;
    if (name == QStringLiteral("vinyl")) return PlayerLayoutStyle::vinylCard;
    return PlayerLayoutStyle::glass;
}

template <>
OnlineLyricsMode fromName<OnlineLyricsMode>(const std::optional<QString> &name) {
    return exactFromName<OnlineLyricsMode>(name).value_or(OnlineLyricsMode::onlyWhenMissing);
}

template <>
WordByWordRenderMode fromName<WordByWordRenderMode>(const std::optional<QString> &name) {
    return exactFromName<WordByWordRenderMode>(name).value_or(WordByWordRenderMode::colorFade);
}

template <>
std::optional<LyricsAlignment> fromName<LyricsAlignment>(const std::optional<QString> &name) {
    // Empty for absent and unknown names alike; the caller cannot tell which it was.
    return exactFromName<LyricsAlignment>(name);
}

template <>
std::optional<DesktopLyricsLineMode> fromName<DesktopLyricsLineMode>(const std::optional<QString> &name) {
    return exactFromName<DesktopLyricsLineMode>(name);
}

template <>
std::optional<ThemeMode> fromName<ThemeMode>(const std::optional<QString> &name) {
    // No fallback, so the caller supplies its own for a name such as "Dark", which fails because
    // case counts.
    return exactFromName<ThemeMode>(name);
}

template <>
SpectrumVerdictMode fromName<SpectrumVerdictMode>(const std::optional<QString> &name) {
    return exactFromName<SpectrumVerdictMode>(name).value_or(SpectrumVerdictMode::full);
}

template <>
PlayerMode fromName<PlayerMode>(const std::optional<QString> &name) {
    return exactFromName<PlayerMode>(name).value_or(PlayerMode::music);
}

template <>
PlayerSecondScreen fromName<PlayerSecondScreen>(const std::optional<QString> &name) {
    if (auto value = exactFromName<PlayerSecondScreen>(name)) return *value;
    // Reached only because "spectrum" is not an exact name in PlayerSecondScreen.
    if (name == QStringLiteral("spectrum")) return PlayerSecondScreen::visualizer;
    return PlayerSecondScreen::lyrics;
}

template <>
DesktopPlayerSidePanel fromName<DesktopPlayerSidePanel>(const std::optional<QString> &name) {
    // "spectrum" is an exact name here and needs no extra mapping; "Lyrics" or an absent name
    // gives lyrics through the fallback.
    return exactFromName<DesktopPlayerSidePanel>(name).value_or(DesktopPlayerSidePanel::lyrics);
}

}  // namespace moravine
