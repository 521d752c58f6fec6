#pragma once
// The enumerations of the player preferences and their names.
//
// Every value is stored and sent to the server by its name (the identifier
// as written here, case-sensitive), never by its position. fromName<E>()
// turns a stored or received name into a value with the enumeration's own
// aliases and fallback; exactFromName<E>() accepts the plain names only.
//
//   fromName<PlayerLayoutStyle>("vinyl")        -> PlayerLayoutStyle::vinylCard
//   fromName<LyricsAlignment>("Center")         -> std::nullopt (no fallback)
//   enumName(PlayerMode::music)                 -> "music"
//   enumText(PlayerMode::music)                 -> "PlayerMode.music"

#include <QColor>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>

namespace moravine {

// The three-valued theme setting of the whole app.
enum class ThemeMode { system, light, dark };

enum class PlayerAccentScheme { violet, amber, azure, mint, sakura, gold };
enum class PlayerLayoutStyle { glass, borderless, vinylCard, vinylBorderless };
enum class OnlineLyricsMode { onlyWhenMissing, always };
enum class WordByWordRenderMode { colorFade, leftToRightFill };
enum class LyricsAlignment { left, center, right, split };
enum class DesktopLyricsLineMode { singleLine, doubleLine };
enum class SpectrumVerdictMode { full, brief, off };
enum class PlayerMode { music, audiobook };
enum class PlayerSecondScreen { lyrics, visualizer };
enum class DesktopPlayerSidePanel { lyrics, visualizer, spectrum, info };
enum class PlayerInfoSection { album, artist, recommendations };

// The seed colour of an accent scheme (opaque sRGB).
QColor seedColor(PlayerAccentScheme scheme);
// The same as a 32-bit ARGB value.
quint32 seedColorArgb(PlayerAccentScheme scheme);

// ---- names -----------------------------------------------------------------

template <typename E>
struct PreferenceEnumTraits;

#define MORAVINE_PREFERENCE_ENUM(E, ...)                                                  \
    template <>                                                                           \
    struct PreferenceEnumTraits<E> {                                                      \
        static constexpr const char *typeName = #E;                                       \
        static constexpr auto names = std::to_array<const char *>({__VA_ARGS__});         \
    };

MORAVINE_PREFERENCE_ENUM(ThemeMode, "system", "light", "dark")
MORAVINE_PREFERENCE_ENUM(PlayerAccentScheme, "violet", "amber", "azure", "mint", "sakura", "gold")
MORAVINE_PREFERENCE_ENUM(PlayerLayoutStyle, "glass", "borderless", "vinylCard", "vinylBorderless")
MORAVINE_PREFERENCE_ENUM(OnlineLyricsMode, "onlyWhenMissing", "always")
MORAVINE_PREFERENCE_ENUM(WordByWordRenderMode, "colorFade", "leftToRightFill")
MORAVINE_PREFERENCE_ENUM(LyricsAlignment, "left", "center", "right", "split")
MORAVINE_PREFERENCE_ENUM(DesktopLyricsLineMode, "singleLine", "doubleLine")
MORAVINE_PREFERENCE_ENUM(SpectrumVerdictMode, "full", "brief", "off")
MORAVINE_PREFERENCE_ENUM(PlayerMode, "music", "audiobook")
MORAVINE_PREFERENCE_ENUM(PlayerSecondScreen, "lyrics", "visualizer")
MORAVINE_PREFERENCE_ENUM(DesktopPlayerSidePanel, "lyrics", "visualizer", "spectrum", "info")
MORAVINE_PREFERENCE_ENUM(PlayerInfoSection, "album", "artist", "recommendations")

#undef MORAVINE_PREFERENCE_ENUM

// All values of an enumeration, in declaration order.
template <typename E>
constexpr std::array<E, PreferenceEnumTraits<E>::names.size()> enumValues() {
    std::array<E, PreferenceEnumTraits<E>::names.size()> values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = E(i);
    return values;
}

template <typename E>
QString enumName(E value) {
    return QString::fromLatin1(PreferenceEnumTraits<E>::names[std::size_t(value)]);
}

// "PlayerMode.music"
template <typename E>
QString enumText(E value) {
    return QString::fromLatin1(PreferenceEnumTraits<E>::typeName) + QLatin1Char('.') + enumName(value);
}

// The value whose name equals `name` exactly, else nothing.
template <typename E>
std::optional<E> exactFromName(const std::optional<QString> &name) {
    if (!name) return std::nullopt;
    const auto &names = PreferenceEnumTraits<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (*name == QLatin1String(names[i])) return E(i);
    }
    return std::nullopt;
}

// What fromName<E> gives: the value, or for the enumerations without a
// fallback, possibly nothing.
template <typename E>
using FromNameResult =
    std::conditional_t<std::is_same_v<E, LyricsAlignment> || std::is_same_v<E, DesktopLyricsLineMode> ||
                           std::is_same_v<E, ThemeMode>,
                       std::optional<E>, E>;

// A stored or received name as a value: exact names, then the
// enumeration's extra names, then its fallback (or nothing).
template <typename E>
FromNameResult<E> fromName(const std::optional<QString> &name);

template <>
PlayerAccentScheme fromName<PlayerAccentScheme>(const std::optional<QString> &name);
template <>
PlayerLayoutStyle fromName<PlayerLayoutStyle>(const std::optional<QString> &name);
template <>
OnlineLyricsMode fromName<OnlineLyricsMode>(const std::optional<QString> &name);
template <>
WordByWordRenderMode fromName<WordByWordRenderMode>(const std::optional<QString> &name);
template <>
std::optional<LyricsAlignment> fromName<LyricsAlignment>(const std::optional<QString> &name);
template <>
std::optional<DesktopLyricsLineMode> fromName<DesktopLyricsLineMode>(const std::optional<QString> &name);
template <>
std::optional<ThemeMode> fromName<ThemeMode>(const std::optional<QString> &name);
template <>
SpectrumVerdictMode fromName<SpectrumVerdictMode>(const std::optional<QString> &name);
template <>
PlayerMode fromName<PlayerMode>(const std::optional<QString> &name);
template <>
PlayerSecondScreen fromName<PlayerSecondScreen>(const std::optional<QString> &name);
template <>
DesktopPlayerSidePanel fromName<DesktopPlayerSidePanel>(const std::optional<QString> &name);

}  // namespace moravine
