/*
 * Builds one table of rows, each a bundle of closures for one member of PlayerPreferences, and
 * carries out the whole-record operations by walking it. Reading runs one Reader over a
 * default-built record, so a closure that finds nothing usable can fall back on the value already
 * there. Merging runs one Merger over a copy of the caller's record, while writing, encoding and
 * hashing only look at the record. The table is built on first use, and its order is also the
 * order of writing, of the payload key list and of hashing. The sync value of a row decides
 * whether the payload functions include it.
 */
#include "features/preferences/domain/preference_fields.h"

#include "features/preferences/domain/syncable_preferences.h"

#include "core/diagnostics/diag_log.h"
#include "core/storage/preference_store.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <functional>
#include <type_traits>
#include <vector>

namespace moravine {

namespace {

using P = PlayerPreferences;

// ---- reading the preference file ----------------------------------------------

// The reading rules. Each takes a key and gives the field's value, or the
// fallback when the field takes its default.
class Reader {
public:
    // Keeps a reference to the store, so the store must outlive the reader. The old single font
    // size is looked up once here, because both lyric size rows may need it; if it is missing or
    // off the grid, the default in-app size stands in.
    explicit Reader(const PreferenceStore &store) : _store(store) {
        _legacyFontSize = validLyricsFontSize(legacyLyricsFontSizeStoreKey()).value_or(P{}.inAppLyricsFontSize);
    }

    // A stored boolean; any other type gives the default.
    bool lenientBool(const QString &k, bool fallback) const {
        const auto v = _store.value(k);
        // The test asks whether a boolean is present, not whether it is true: a stored false
        // passes it and is returned as false, not replaced by the fallback.
        return v && v->toBool() ? *v->toBool() : fallback;
    }

    // A stored boolean, or nothing. Another type is a damaged value: the
    // default, with a warning.
    bool strictBool(const QString &k, bool fallback) const {
        // The typed getter throws on a value of another type; strict() turns that into a warning
        // and an empty result, which value_or then replaces.
        return strict<bool>(k, [&] { return _store.getBool(k); }).value_or(fallback);
    }

    // Checks the type only. No range is applied, so any stored real is returned as it is.
    double strictReal(const QString &k, double fallback) const {
        return strict<double>(k, [&] { return _store.getDouble(k); }).value_or(fallback);
    }

    // Leaves the choice of a default to the caller: a value of the wrong type gives an empty
    // optional after the warning.
    std::optional<QString> strictText(const QString &k) const {
        return strict<QString>(k, [&] { return _store.getString(k); });
    }

    // An untyped text: another type counts as missing, without a warning.
    std::optional<QString> anyText(const QString &k) const {
        const auto v = _store.value(k);
        return v ? v->toString() : std::nullopt;
    }

    // A colour must be a stored integer that passes isValidArgb. Anything else, a text or an
    // integer out of range, gives the fallback without a warning.
    qint64 argb(const QString &k, qint64 fallback) const {
        const auto v = _store.value(k);
        const auto i = v ? v->toInt() : std::nullopt;
        return i && P::isValidArgb(*i) ? *i : fallback;
    }

    // A stored real only (an integer counts as unreadable).
    double opacity(const QString &k, double fallback) const {
        const auto v = _store.value(k);
        const auto d = v ? v->toDouble() : std::nullopt;
        return d && P::isValidOpacity(*d) ? *d : fallback;
    }

    // An integer or a real.
    double opacityValue(const QString &k, double fallback) const {
        const auto n = number(k);
        return n && P::isValidOpacity(*n) ? *n : fallback;
    }

    // Returns an empty optional instead of a default, so that callers can chain their own
    // fallback. On the grid of 14..36 in steps of 2, a stored 24 is returned, while 23 and 38 are
    // not.
    std::optional<double> validLyricsFontSize(const QString &k) const {
        const auto n = number(k);
        if (n && P::isValidInAppLyricsFontSize(*n)) return n;
        return std::nullopt;
    }

    // A lyric size on the grid; else the old single size, else the default.
    double lyricsFontSize(const QString &k, double) const { return validLyricsFontSize(k).value_or(_legacyFontSize); }

    // Accepts an integer or a real like the lyric sizes, but has its own range and does not fall
    // back on the old single size.
    double taskbarLyricsFontSize(const QString &k, double fallback) const {
        const auto n = number(k);
        return n && P::isValidTaskbarLyricsFontSize(*n) ? *n : fallback;
    }

    // A stored integer, or a text holding a whole number, within 1..3.
    int inAppLyricsLineCount(const QString &k, int fallback) const {
        const auto v = _store.value(k);
        std::optional<qint64> count;
        if (v && v->toInt()) {
            // The integer is tried first, then the text: both 2 and "2" give 2. The text "2.5"
            // fails to parse, and "7" parses but fails the range check, so both give the fallback.
            count = v->toInt();
        } else if (v && v->toString()) {
            bool ok = false;
            const qint64 parsed = v->toString()->toLongLong(&ok);
            if (ok) count = parsed;
        }
        // The range check comes before the narrowing to int, so a large 64-bit value is turned
        // down instead of being cut to a different number.
        return count && P::isValidInAppLyricsLineCount(*count) ? int(*count) : fallback;
    }

private:
    // The common numeric lookup for values that may have been stored as an integer or as a real.
    std::optional<double> number(const QString &k) const {
        const auto v = _store.value(k);
        return v ? v->toNumber() : std::nullopt;
    }

    // Runs a typed read and catches only PreferenceTypeError; any other exception passes through
    // to the caller. One damaged value therefore costs its own field and does not stop the reading
    // of the rest.
    template <typename T, typename Read>
    std::optional<T> strict(const QString &k, Read read) const {
        try {
            return read();
        } catch (const PreferenceTypeError &error) {
            // The warning carries the key and the two type names, not the stored value itself.
            DiagLog::warn(QStringLiteral("preferences"), QStringLiteral("preference_value_unreadable"),
                          {{QStringLiteral("key"), k},
                           {QStringLiteral("expected"), preferenceTypeName(error.expected())},
                           {QStringLiteral("found"), preferenceTypeName(error.actual())}});
            return std::nullopt;
        }
    }

    const PreferenceStore &_store;
    double _legacyFontSize = 22;
};

// ---- merging a roaming payload ---------------------------------------------------

// Reads one payload into a record, remembering what it had to refuse.
class Merger {
public:
    // Holds references to the payload and the record, so both must outlive the merger. The list of
    // rejected keys may be null, in which case refusals leave no trace.
    Merger(const QJsonObject &payload, P &record, QStringList *rejected)
        : _payload(payload), _record(record), _rejected(rejected) {}

    void boolean(const QString &key, bool P::*field) {
        // A missing key comes back from QJsonObject as an undefined value, which fails the type
        // check and ends in refuse(), where it is ignored. The other merge methods rely on this
        // too.
        const QJsonValue v = _payload.value(key);
        if (v.isBool()) {
            _record.*field = v.toBool();
        } else {
            refuse(key, v);
        }
    }

    // An empty `valid` accepts every JSON number. A refused value leaves the member untouched, so
    // the record keeps what it had.
    void real(const QString &key, double P::*field, const std::function<bool(double)> &valid) {
        const QJsonValue v = _payload.value(key);
        if (v.isDouble() && (!valid || valid(v.toDouble()))) {
            _record.*field = v.toDouble();
        } else {
            refuse(key, v);
        }
    }

    // Whole numbers; a fraction is dropped toward zero before the check.
    template <typename Int>
    void integer(const QString &key, Int P::*field, const std::function<bool(qint64)> &valid) {
        // With the line count rule 1..3, a received 3.9 becomes 3 and is taken, while 0.9 becomes
        // 0 and is refused. Unlike in real(), `valid` is called without a test for emptiness, so
        // callers must pass a rule.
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

    // Takes exact value names only, whereas the stored form is read through fromName with its
    // aliases and fallback. An unknown name is thus refused and reported instead of being mapped
    // to some default.
    template <typename E>
    void enumeration(const QString &key, E P::*field, const std::function<bool(E)> &valid) {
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

    // Single items that are not texts or not known names are skipped without a report, and the
    // known ones still replace the whole set. Only when nothing usable remains, as with an empty
    // list, is the key refused and the old set kept, so a merge cannot leave the set empty.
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
        // Absent and null values mean that the sender said nothing about the field, so they are
        // not reported as rejected.
        if (_rejected && !value.isUndefined() && !value.isNull()) _rejected->append(key);
    }

    const QJsonObject &_payload;
    P &_record;
    QStringList *_rejected;
};

// ---- the table -------------------------------------------------------------------

struct Field {
    QString name;      // the record's member and the payload key
    QString storeKey;  // the preference-file key
    // Rows roam unless told otherwise, so a field meant for this device must say so in its row.
    PreferenceSync sync = PreferenceSync::roams;
    // Makes the JSON text of a travelling field keep a fraction. It has no effect on how the value
    // is stored or read.
    bool realValued = false;
    // Must be given a record that already holds defaults, since most rows pass the member's
    // current value as the fallback.
    std::function<void(const Reader &, P &)> read;
    std::function<void(PreferenceBatch &, const P &)> write;
    std::function<QJsonValue(const P &)> encode;
    std::function<void(Merger &)> merge;  // only for roaming fields
    std::function<size_t(size_t, const P &)> hash;
};

// Folds one member into the running hash. The result depends on the order of the calls, so moving
// a row in the table changes the hash of a record.
QtPrivate::QHashCombine hashCombine;

template <typename T>
std::function<size_t(size_t, const P &)> hashOf(T P::*member) {
    return [member](size_t seed, const P &p) { return hashCombine(seed, p.*member); };
}

// Hashes the enumeration through its integer value, so it needs no qHash overload of its own.
template <typename E>
std::function<size_t(size_t, const P &)> hashOfEnum(E P::*member) {
    return [member](size_t seed, const P &p) { return hashCombine(seed, int(p.*member)); };
}

// Picks the Reader method for a stored boolean. Both give the default for a value of another type;
// strict also logs a warning.
enum class Stored { lenient, strict };

// The closures capture the keys and the member pointer by value, because the row stays in the
// table long after this call has returned. A version other than 1 only changes the store key; the
// payload key has no version.
Field boolean(const char *name, const char *store, bool P::*m, Stored how,
              PreferenceSync sync = PreferenceSync::roams, int version = 1) {
    const QString key = playerPreferenceStoreKey(QLatin1String(store), version);
    const QString payloadKey = QLatin1String(name);
    return {payloadKey,
            key,
            sync,
            false,
            [key, m, how](const Reader &r, P &p) {
                p.*m = how == Stored::lenient ? r.lenientBool(key, p.*m) : r.strictBool(key, p.*m);
            },
            [key, m](PreferenceBatch &b, const P &p) { b.set(key, p.*m); },
            [m](const P &p) { return QJsonValue(p.*m); },
            [payloadKey, m](Merger &merger) { merger.boolean(payloadKey, m); },
            hashOf(m)};
}

using RealRead = double (Reader::*)(const QString &, double) const;

// `read` carries its own check of the stored value, while `valid` is used only for a received one.
// The two must agree, or a value could be taken from a payload and then dropped at the next start.
Field real(const char *name, const char *store, double P::*m, RealRead read, std::function<bool(double)> valid,
           PreferenceSync sync = PreferenceSync::roams) {
    const QString key = playerPreferenceStoreKey(QLatin1String(store));
    const QString payloadKey = QLatin1String(name);
    return {payloadKey,
            key,
            sync,
            true,
            [key, m, read](const Reader &r, P &p) { p.*m = (r.*read)(key, p.*m); },
            [key, m](PreferenceBatch &b, const P &p) { b.set(key, p.*m); },
            [m](const P &p) { return QJsonValue(p.*m); },
            [payloadKey, m, valid](Merger &merger) { merger.real(payloadKey, m, valid); },
            hashOf(m)};
}

// Colours are kept as 64-bit integers, since the upper half of the range 0..0xFFFFFFFF does not
// fit a signed 32-bit int.
Field argb(const char *name, const char *store, qint64 P::*m) {
    const QString key = playerPreferenceStoreKey(QLatin1String(store));
    const QString payloadKey = QLatin1String(name);
    return {payloadKey,
            key,
            PreferenceSync::roams,
            false,
            [key, m](const Reader &r, P &p) { p.*m = r.argb(key, p.*m); },
            [key, m](PreferenceBatch &b, const P &p) { b.set(key, p.*m); },
            [m](const P &p) { return QJsonValue(p.*m); },
            [payloadKey, m](Merger &merger) {
                merger.integer<qint64>(payloadKey, m, [](qint64 v) { return P::isValidArgb(v); });
            },
            hashOf(m)};
}

// An enumeration kept by value name. Stored names are read strictly,
// through the enumeration's aliases and fallback.
template <typename E>
Field enumeration(const char *name, const char *store, E P::*m, std::function<bool(E)> validMerge = {}) {
    const QString key = playerPreferenceStoreKey(QLatin1String(store));
    const QString payloadKey = QLatin1String(name);
    return {payloadKey,
            key,
            PreferenceSync::roams,
            false,
            [key, m](const Reader &r, P &p) {
                const auto value = fromName<E>(r.strictText(key));
                // fromName gives a plain E for enumerations that have a fallback of their own and
                // an optional for the others. The branch is chosen at compile time, because
                // value_or would not compile on a plain E.
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, E>) {
                    p.*m = value;
                } else {
                    p.*m = value.value_or(p.*m);
                }
            },
            [key, m](PreferenceBatch &b, const P &p) { b.set(key, enumName(p.*m)); },
            [m](const P &p) { return QJsonValue(enumName(p.*m)); },
            [payloadKey, m, validMerge](Merger &merger) { merger.enumeration<E>(payloadKey, m, validMerge); },
            hashOfEnum(m)};
}

// A lyric alignment; the app's own lyrics have no split alignment.
Field alignment(const char *name, const char *store, LyricsAlignment P::*m, bool allowSplit) {
    // Only the merge rule is passed on here; the read closure made by enumeration() is replaced
    // below, while its write, encode and hash closures stay in use.
    Field f = enumeration<LyricsAlignment>(name, store, m, [allowSplit](LyricsAlignment a) {
        return allowSplit || a != LyricsAlignment::split;
    });
    const QString key = f.storeKey;
    // A missing or unknown name becomes center, whatever the record held. So does a stored split
    // where it is not allowed; a received split is instead refused and the record's value kept.
    f.read = [key, m, allowSplit](const Reader &r, P &p) {
        const auto value = fromName<LyricsAlignment>(r.anyText(key));
        p.*m = !value || (*value == LyricsAlignment::split && !allowSplit) ? LyricsAlignment::center : *value;
    };
    return f;
}

const std::vector<Field> &fields() {
    using S = PreferenceSync;
    static const auto opacity = [](double v) { return P::isValidOpacity(v); };
    static const auto lyricsSize = [](double v) { return P::isValidInAppLyricsFontSize(v); };
    // Built once by the lambda, on the first call, and constant afterwards. Callers may keep
    // references into it for the rest of the program.
    static const std::vector<Field> table = [] {
        std::vector<Field> t;

        Field theme = enumeration<ThemeMode>("themeMode", "theme_mode", &P::themeMode);
        // "light" and "system"; everything else is dark.
        theme.read = [key = theme.storeKey](const Reader &r, P &p) {
            // An empty optional equals neither text, so a missing value, or one of the wrong type
            // after its warning, also ends as dark.
            const auto text = r.strictText(key);
            p.themeMode = text == QStringLiteral("light")    ? ThemeMode::light
                          : text == QStringLiteral("system") ? ThemeMode::system
                                                             : ThemeMode::dark;
        };
        t.push_back(theme);
        t.push_back(enumeration<PlayerAccentScheme>("accentScheme", "accent_scheme", &P::accentScheme));
        t.push_back(enumeration<PlayerLayoutStyle>("layoutStyle", "player_layout_style", &P::layoutStyle));
        t.push_back(boolean("compactModeEnabled", "compact_mode_enabled", &P::compactModeEnabled, Stored::strict));
        t.push_back(boolean("compactUiEnabled", "compact_ui_enabled", &P::compactUiEnabled, Stored::strict));
        t.push_back(
            boolean("glassNavigationEnabled", "glass_navigation_enabled", &P::glassNavigationEnabled, Stored::strict));
        t.push_back(boolean("liquidGlassEnabled", "liquid_glass_enabled", &P::liquidGlassEnabled, Stored::strict));
        t.push_back(
            boolean("autoHideLibraryChrome", "auto_hide_library_chrome", &P::autoHideLibraryChrome, Stored::lenient));
        // Uses the reader that accepts integers, so a stored 1 counts as fully opaque here. The
        // desktop lyrics opacity below takes only a stored real and would give its default for the
        // same 1.
        t.push_back(real("initialRailBackgroundOpacity", "initial_rail_background_opacity",
                         &P::initialRailBackgroundOpacity, &Reader::opacityValue, opacity));
        t.push_back(
            boolean("showPlaybackInfoChips", "show_playback_info_chips", &P::showPlaybackInfoChips, Stored::strict));
        t.push_back(real("desktopLyricsBackgroundOpacity", "desktop_lyrics_background_opacity",
                         &P::desktopLyricsBackgroundOpacity, &Reader::opacity, opacity));
        t.push_back(argb("lyricsColorArgb", "lyrics_color_argb", &P::lyricsColorArgb));
        t.push_back(argb("inAppLyricsColorArgb", "in_app_lyrics_color_argb", &P::inAppLyricsColorArgb));
        t.push_back(argb("inAppWordLyricsColorArgb", "in_app_word_lyrics_color_argb", &P::inAppWordLyricsColorArgb));
        t.push_back(
            argb("desktopWordLyricsColorArgb", "desktop_word_lyrics_color_argb", &P::desktopWordLyricsColorArgb));
        t.push_back(boolean("wordByWordEnabled", "word_by_word_enabled", &P::wordByWordEnabled, Stored::lenient));
        t.push_back(enumeration<WordByWordRenderMode>("wordByWordRenderMode", "word_by_word_render_mode",
                                                      &P::wordByWordRenderMode));
        t.push_back(boolean("wordBounceEnabled", "word_bounce_enabled", &P::wordBounceEnabled, Stored::lenient));
        t.push_back(boolean("synthesizeWordTimingEnabled", "synthesize_word_timing_enabled",
                            &P::synthesizeWordTimingEnabled, Stored::lenient));
        // Version 2 makes the key "player_preferences.desktop_word_by_word_enabled.v2"; a value
        // under the .v1 key is not looked at by this row.
        t.push_back(boolean("desktopWordByWordEnabled", "desktop_word_by_word_enabled", &P::desktopWordByWordEnabled,
                            Stored::lenient, S::roams, 2));
        // With no valid value of their own, this size and the desktop one both take the old single
        // size. If 26 is stored under the old key and only the desktop size is set, the in-app
        // size reads as 26.
        t.push_back(real("inAppLyricsFontSize", "in_app_lyrics_font_size", &P::inAppLyricsFontSize,
                         &Reader::lyricsFontSize, lyricsSize));
        t.push_back(real("desktopLyricsFontSize", "desktop_lyrics_font_size", &P::desktopLyricsFontSize,
                         &Reader::lyricsFontSize, lyricsSize));
        t.push_back(alignment("desktopLyricsAlignment", "desktop_lyrics_alignment", &P::desktopLyricsAlignment, true));
        t.push_back(alignment("inAppLyricsAlignment", "in_app_lyrics_alignment", &P::inAppLyricsAlignment, false));

        Field lineMode =
            enumeration<DesktopLyricsLineMode>("desktopLyricsLineMode", "desktop_lyrics_line_mode", &P::desktopLyricsLineMode);
        // Reads without a warning, unlike the closure it replaces, and takes singleLine for a
        // missing or unknown name.
        lineMode.read = [key = lineMode.storeKey](const Reader &r, P &p) {
            p.desktopLyricsLineMode = fromName<DesktopLyricsLineMode>(r.anyText(key)).value_or(DesktopLyricsLineMode::singleLine);
        };
        t.push_back(lineMode);

        // The one integer kept as text in the preference file.
        const QString lineCountKey = playerPreferenceStoreKey(QLatin1String("in_app_lyrics_line_count"));
        const QString lineCountName = QStringLiteral("inAppLyricsLineCount");
        // Written by hand because its stored and sent forms differ: 2 is written to the file as
        // the text "2" but sent as the JSON number 2. The reader also accepts a stored integer.
        t.push_back({lineCountName, lineCountKey, S::roams, false,
                     [lineCountKey](const Reader &r, P &p) {
                         p.inAppLyricsLineCount = r.inAppLyricsLineCount(lineCountKey, p.inAppLyricsLineCount);
                     },
                     [lineCountKey](PreferenceBatch &b, const P &p) {
                         b.set(lineCountKey, QString::number(p.inAppLyricsLineCount));
                     },
                     [](const P &p) { return QJsonValue(p.inAppLyricsLineCount); },
                     [lineCountName](Merger &merger) {
                         merger.integer<int>(lineCountName, &P::inAppLyricsLineCount,
                                             [](qint64 v) { return P::isValidInAppLyricsLineCount(v); });
                     },
                     hashOf(&P::inAppLyricsLineCount)});

        t.push_back(
            boolean("lyricsScreenKeepAwake", "lyrics_screen_keep_awake", &P::lyricsScreenKeepAwake, Stored::lenient));
        t.push_back(boolean("resetPositionOnOpen", "reset_desktop_lyrics_position_on_open", &P::resetPositionOnOpen,
                            Stored::lenient));
        t.push_back(boolean("notificationLyricsAboveTitle", "notification_lyrics_above_title",
                            &P::notificationLyricsAboveTitle, Stored::strict));
        t.push_back(boolean("taskbarLyricsEnabled", "taskbar_lyrics_enabled", &P::taskbarLyricsEnabled, Stored::strict));
        t.push_back(boolean("taskbarLyricsWordByWordEnabled", "taskbar_lyrics_word_by_word_enabled",
                            &P::taskbarLyricsWordByWordEnabled, Stored::strict));
        t.push_back(argb("taskbarLyricsColorArgb", "taskbar_lyrics_color_argb", &P::taskbarLyricsColorArgb));
        t.push_back(real("taskbarLyricsFontSize", "taskbar_lyrics_font_size", &P::taskbarLyricsFontSize,
                         &Reader::taskbarLyricsFontSize, [](double v) { return P::isValidTaskbarLyricsFontSize(v); }));
        t.push_back(boolean("taskbarLyricsFollowTheme", "taskbar_lyrics_follow_theme", &P::taskbarLyricsFollowTheme,
                            Stored::strict));
        t.push_back(boolean("onlineLyricsEnabled", "online_lyrics_enabled", &P::onlineLyricsEnabled, Stored::strict));
        t.push_back(enumeration<OnlineLyricsMode>("onlineLyricsMode", "online_lyrics_mode", &P::onlineLyricsMode));
        t.push_back(enumeration<PlayerSecondScreen>("secondScreen", "second_screen", &P::secondScreen));
        t.push_back(enumeration<DesktopPlayerSidePanel>("desktopSidePanel", "desktop_side_panel", &P::desktopSidePanel));

        // A set of sections, stored as one text and sent as a list of names.
        const QString sectionsKey = playerPreferenceStoreKey(QLatin1String("info_sections"));
        const QString sectionsName = QStringLiteral("infoSections");
        // The hash uses the set's mask, while the file gets the encoded text and the payload an
        // array of names, so all three forms come from the same set.
        t.push_back({sectionsName, sectionsKey, S::roams, false,
                     [sectionsKey](const Reader &r, P &p) {
                         p.infoSections = PlayerInfoSectionSet::setFromName(r.strictText(sectionsKey));
                     },
                     [sectionsKey](PreferenceBatch &b, const P &p) {
                         b.set(sectionsKey, PlayerInfoSectionSet::encode(p.infoSections));
                     },
                     [](const P &p) { return QJsonValue(QJsonArray::fromStringList(p.infoSections.names())); },
                     [sectionsName](Merger &merger) { merger.sections(sectionsName); },
                     [](size_t seed, const P &p) { return hashCombine(seed, p.infoSections.mask()); }});

        // This and the next four rows are sentOnly: they appear in the payload, but the merge
        // passes over them, so each device keeps its own choice.
        t.push_back(boolean("backgroundPlaybackProtection", "background_playback_protection",
                            &P::backgroundPlaybackProtection, Stored::lenient, S::sentOnly));
        t.push_back(boolean("concurrentPlaybackEnabled", "concurrent_playback_enabled", &P::concurrentPlaybackEnabled,
                            Stored::strict, S::sentOnly));
        t.push_back(boolean("foldersBrowseEnabled", "folders_browse_enabled", &P::foldersBrowseEnabled,
                            Stored::lenient, S::sentOnly));
        t.push_back(boolean("musicDownloadSearchEnabled", "music_download_search_enabled",
                            &P::musicDownloadSearchEnabled, Stored::lenient, S::sentOnly));
        t.push_back(boolean("audiobookModeEnabled", "audiobook_mode_enabled", &P::audiobookModeEnabled,
                            Stored::lenient, S::sentOnly));
        t.push_back(enumeration<PlayerMode>("playerMode", "player_mode", &P::playerMode));
        t.push_back(
            boolean("separateAlbumDiscs", "separate_album_discs", &P::separateAlbumDiscs, Stored::lenient));
        t.push_back(
            enumeration<SpectrumVerdictMode>("spectrumVerdictMode", "spectrum_verdict_mode", &P::spectrumVerdictMode));
        t.push_back(boolean("drivingModeEnabled", "driving_mode_enabled", &P::drivingModeEnabled, Stored::strict));
        t.push_back(boolean("autoPlayOnLaunch", "auto_play_on_launch", &P::autoPlayOnLaunch, Stored::lenient));
        // Depends on autoPlayOnLaunch. A row sees only its own member, so the rule joining the two
        // is applied after all rows have been merged.
        t.push_back(boolean("seamlessRoaming", "seamless_roaming", &P::seamlessRoaming, Stored::lenient));
        t.push_back(boolean("syncPreferences", "sync_preferences", &P::syncPreferences, Stored::lenient));

        // Kept on this device only.
        t.push_back(boolean("desktopLyricsPositionLocked", "desktop_lyrics_position_locked",
                            &P::desktopLyricsPositionLocked, Stored::lenient, S::deviceOnly));
        t.push_back(
            boolean("autoCheckUpdates", "auto_check_updates", &P::autoCheckUpdates, Stored::lenient, S::deviceOnly));

        const QString skippedKey = playerPreferenceStoreKey(QLatin1String("skipped_update_version"));
        // Has no merge closure. The row must stay out of the roaming ones unless it gets one,
        // because calling an empty std::function throws.
        t.push_back({QStringLiteral("skippedUpdateVersion"), skippedKey, S::deviceOnly, false,
                     [skippedKey](const Reader &r, P &p) {
                         p.skippedUpdateVersion = r.strictText(skippedKey).value_or(QString());
                     },
                     [skippedKey](PreferenceBatch &b, const P &p) { b.set(skippedKey, p.skippedUpdateVersion); },
                     [](const P &p) { return QJsonValue(p.skippedUpdateVersion); }, {},
                     hashOf(&P::skippedUpdateVersion)});

        t.push_back(boolean("closeToTray", "close_to_tray", &P::closeToTray, Stored::strict, S::deviceOnly));
        // The volumes have no range rule: the stored real is taken as it is, and the empty `valid`
        // is not reached because device-only rows are not merged.
        t.push_back(real("musicVolume", "music_volume", &P::musicVolume, &Reader::strictReal, {}, S::deviceOnly));
        t.push_back(
            real("audiobookVolume", "audiobook_volume", &P::audiobookVolume, &Reader::strictReal, {}, S::deviceOnly));
        t.push_back(boolean("mediaVolumeUnified", "media_volume_unified", &P::mediaVolumeUnified, Stored::strict,
                            S::deviceOnly));
        return t;
    }();
    return table;
}

}  // namespace

QString playerPreferenceStoreKey(QLatin1String name, int version) {
    return QStringLiteral("player_preferences.") + name + QStringLiteral(".v") + QString::number(version);
}

// Matches the member name exactly, including case: "themeMode" gives
// "player_preferences.theme_mode.v1", while "theme_mode" finds nothing.
QString playerPreferenceStoreKeyOf(const QString &fieldName) {
    for (const Field &f : fields()) {
        if (f.name == fieldName) return f.storeKey;
    }
    return {};
}

// No row of the table uses this key, so writing a record neither updates nor removes the old
// value.
const QString &legacyLyricsFontSizeStoreKey() {
    static const QString key = playerPreferenceStoreKey(QLatin1String("lyrics_font_size"));
    return key;
}

// Does not fall back on the old single size: an empty result tells the caller that this very key
// holds no usable size.
std::optional<double> storedLyricsFontSize(const PreferenceStore &store, const QString &key) {
    return Reader(store).validLyricsFontSize(key);
}

// Starts from a default-built record, which is what makes the current value of each member a
// correct fallback for its row.
PlayerPreferences readStoredPlayerPreferences(const PreferenceStore &store) {
    const Reader reader(store);
    PlayerPreferences p;
    for (const Field &f : fields()) f.read(reader, p);
    return p;
}

// Fills the batch with every row, device-only ones included, and leaves committing it to the
// caller.
void writeStoredPlayerPreferences(PreferenceBatch &batch, const PlayerPreferences &preferences) {
    for (const Field &f : fields()) f.write(batch, preferences);
}

int preferenceFieldCount() { return int(fields().size()); }

// Device-only reals such as musicVolume give false, since they have no payload key. Unknown keys
// give false as well.
bool isRealValuedPreferenceKey(const QString &key) {
    for (const Field &f : fields()) {
        if (f.name == key) return f.realValued && f.sync != PreferenceSync::deviceOnly;
    }
    return false;
}

// Sent-only fields are listed too. The list is built once, in table order, and that order decides
// the order of the JSON text.
const QStringList &syncablePreferenceKeys() {
    static const QStringList keys = [] {
        QStringList k;
        for (const Field &f : fields()) {
            if (f.sync != PreferenceSync::deviceOnly) k << f.name;
        }
        return k;
    }();
    return keys;
}

// QJsonObject sorts its keys, so the table order is lost here and is restored only when the text
// is made.
QJsonObject encodeSyncablePreferences(const PlayerPreferences &p) {
    QJsonObject o;
    for (const Field &f : fields()) {
        if (f.sync != PreferenceSync::deviceOnly) o.insert(f.name, f.encode(p));
    }
    return o;
}

// Works on a copy and leaves `record` as it was. Rejected keys are appended, so a list that
// already has entries keeps them.
PlayerPreferences applySyncablePreferences(const PlayerPreferences &record, const QJsonObject &payload,
                                           QStringList *rejectedKeys) {
    PlayerPreferences r = record;
    Merger merger(payload, r, rejectedKeys);
    for (const Field &f : fields()) {
        if (f.sync == PreferenceSync::roams) f.merge(merger);
    }
    // Roaming works only together with auto-play.
    if (!r.autoPlayOnLaunch && r.seamlessRoaming) r.seamlessRoaming = false;
    return r;
}

// Covers every row, device-only ones included, so two records that differ only in musicVolume are
// hashed as different input.
size_t qHash(const PlayerPreferences &p, size_t seed) noexcept {
    size_t h = seed;
    for (const Field &f : fields()) h = f.hash(h, p);
    return h;
}

}  // namespace moravine
