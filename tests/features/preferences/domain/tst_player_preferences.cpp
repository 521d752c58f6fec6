// The preference record: defaults, equality and hash, validity rules, name
// lookups with their aliases and fallbacks, and the section list text.

#include "features/preferences/domain/player_preferences.h"
#include "features/preferences/domain/preference_fields.h"
#include "support/preference_records.h"
#include "support/test_env.h"

#include <QMetaProperty>

#include <cmath>
#include <limits>

using namespace moravine;

// Builds preference records in memory and checks them as plain values, without a store or a
// server. The slots share no state, so they can run in any order; where a slot has a partner
// ending in _data, Qt runs that partner first and then calls the slot once per row. Enum lookups,
// size rules and section parsing are called as static or free functions, while equality, hash and
// property reads work on whole records.
class PlayerPreferencesTest : public QObject {
    Q_OBJECT
private slots:
    void defaults() {
        const PlayerPreferences p;
        QCOMPARE(p.themeMode, ThemeMode::dark);
        QCOMPARE(p.accentScheme, PlayerAccentScheme::violet);
        QCOMPARE(p.desktopLyricsBackgroundOpacity, 0.35);
        QCOMPARE(p.inAppWordLyricsColorArgb, 0xFF4FC3F7);
        QCOMPARE(p.inAppLyricsFontSize, 22.0);
        QCOMPARE(p.taskbarLyricsFontSize, 13.0);
        QCOMPARE(p.initialRailBackgroundOpacity, 0.92);
        QCOMPARE(p.infoSections, PlayerInfoSectionSet::all());
        QVERIFY(p.syncPreferences);
        QVERIFY(p.glassNavigationEnabled);
        QVERIFY(!p.liquidGlassEnabled);
        QCOMPARE(p.layoutStyle, PlayerLayoutStyle::glass);
        QCOMPARE(p.skippedUpdateVersion, QString());
    }

    // The file, the roaming payload and the hash walk one table: a field
    // missing from it would be neither kept, nor sent, nor hashed.
    void fieldTableHasOneRowPerField() {
        QCOMPARE(preferenceFieldCount(), PlayerPreferences::fieldCount);
        // Hashes a record that differs from the defaults throughout, so the table walk has to feed
        // real values into the hash.
        QVERIFY(qHash(test::everyFieldChangedPreferences()) != qHash(PlayerPreferences()));
        // The store key is built from the camel-case field name: a group prefix, the name in snake
        // case, then a version suffix. Changing any of these parts makes values stored under the
        // old key unreachable.
        QCOMPARE(playerPreferenceStoreKeyOf(QStringLiteral("desktopWordByWordEnabled")),
                 QStringLiteral("player_preferences.desktop_word_by_word_enabled.v2"));
        QCOMPARE(playerPreferenceStoreKeyOf(QStringLiteral("noSuchField")), QString());
    }

    void equalityIgnoresSectionOrderAndHashFollows() {
        PlayerPreferences a;
        PlayerPreferences b;
        a.infoSections = {PlayerInfoSection::artist, PlayerInfoSection::album};
        b.infoSections = {PlayerInfoSection::album, PlayerInfoSection::artist};
        QCOMPARE(a, b);
        // Equal records must hash alike, or a hashed container would miss one of them. The section
        // hash therefore can't depend on insertion order.
        QCOMPARE(qHash(a), qHash(b));

        b.infoSections.insert(PlayerInfoSection::recommendations);
        QVERIFY(!(a == b));

        PlayerPreferences c;
        c.musicVolume = 40;
        QVERIFY(!(c == PlayerPreferences()));
        // NaN differs from itself, so even d, a straight copy of c, is unequal to it. Code that
        // compares records to detect a change would see one each time while such a value is
        // present.
        c.musicVolume = std::nan("");
        PlayerPreferences d = c;
        QVERIFY2(!(c == d), "a NaN field never compares equal");
    }

    void effectiveSeamlessRoaming() {
        PlayerPreferences p;
        // The stored flag alone has no effect: roaming counts as on only while autoPlayOnLaunch is
        // set too. The flag keeps its value in between.
        p.seamlessRoaming = true;
        QVERIFY(!p.effectiveSeamlessRoaming());
        p.autoPlayOnLaunch = true;
        QVERIFY(p.effectiveSeamlessRoaming());
    }

    // The rows fit an inclusive range of 14 to 36 in steps of 2. 15 and 37 are off the grid, and
    // 12 and 38 are on it but out of range.
    void lyricFontSizeRule_data() {
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("valid");
        QTest::newRow("14") << 14.0 << true;
        QTest::newRow("22") << 22.0 << true;
        QTest::newRow("36") << 36.0 << true;
        // Sizes are matched to the grid with a tolerance: this one is 0.0000001 short of 22 and
        // still passes.
        QTest::newRow("near grid") << 21.9999999 << true;
        QTest::newRow("12") << 12.0 << false;
        QTest::newRow("15") << 15.0 << false;
        QTest::newRow("37") << 37.0 << false;
        QTest::newRow("38") << 38.0 << false;
        // Comparisons with NaN are false, so a rule that merely rejects "below 14 or above 36"
        // would let it through.
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << false;
        QTest::newRow("inf") << std::numeric_limits<double>::infinity() << false;
    }
    void lyricFontSizeRule() {
        QFETCH(double, size);
        QFETCH(bool, valid);
        QCOMPARE(PlayerPreferences::isValidInAppLyricsFontSize(size), valid);
        QCOMPARE(PlayerPreferences::isValidDesktopLyricsFontSize(size), valid);
    }

    // The taskbar size has inclusive bounds of 10 and 24 but no even-number grid, so 13.5 passes
    // while 9.99 and 24.01 just miss.
    void taskbarFontSizeRule_data() {
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("valid");
        QTest::newRow("10") << 10.0 << true;
        QTest::newRow("13.5") << 13.5 << true;
        QTest::newRow("24") << 24.0 << true;
        QTest::newRow("9.99") << 9.99 << false;
        QTest::newRow("24.01") << 24.01 << false;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << false;
    }
    void taskbarFontSizeRule() {
        QFETCH(double, size);
        QFETCH(bool, valid);
        QCOMPARE(PlayerPreferences::isValidTaskbarLyricsFontSize(size), valid);
    }

    // Known names match exactly, some older or shorter spellings act as aliases, and other text
    // gives a per-type fallback. LyricsAlignment and DesktopLyricsLineMode have no fallback: they
    // return nullopt and the caller decides.
    void nameLookups() {
        QCOMPARE(fromName<PlayerLayoutStyle>(QStringLiteral("capsule")), PlayerLayoutStyle::glass);
        QCOMPARE(fromName<PlayerLayoutStyle>(QStringLiteral("Glass")), PlayerLayoutStyle::glass);
        QCOMPARE(fromName<PlayerLayoutStyle>(QStringLiteral("vinyl")), PlayerLayoutStyle::vinylCard);
        QCOMPARE(fromName<PlayerLayoutStyle>(QStringLiteral("borderless")), PlayerLayoutStyle::borderless);
        QCOMPARE(fromName<PlayerLayoutStyle>(QStringLiteral("vinylBorderless")), PlayerLayoutStyle::vinylBorderless);
        // An alias rather than a fallback: an absent name gives lyrics for this type, not
        // visualizer.
        QCOMPARE(fromName<PlayerSecondScreen>(QStringLiteral("spectrum")), PlayerSecondScreen::visualizer);
        QCOMPARE(fromName<PlayerSecondScreen>(std::nullopt), PlayerSecondScreen::lyrics);
        QCOMPARE(fromName<PlayerAccentScheme>(QStringLiteral("gold")), PlayerAccentScheme::gold);
        // Case matters here: "gold" is found one line up, while "Gold" falls back to violet.
        QCOMPARE(fromName<PlayerAccentScheme>(QStringLiteral("Gold")), PlayerAccentScheme::violet);
        QCOMPARE(fromName<OnlineLyricsMode>(QStringLiteral("x")), OnlineLyricsMode::onlyWhenMissing);
        QCOMPARE(fromName<WordByWordRenderMode>(QStringLiteral("leftToRightFill")),
                 WordByWordRenderMode::leftToRightFill);
        QCOMPARE(fromName<SpectrumVerdictMode>(QStringLiteral("off")), SpectrumVerdictMode::off);
        QCOMPARE(fromName<SpectrumVerdictMode>(QStringLiteral("none")), SpectrumVerdictMode::full);
        QCOMPARE(fromName<PlayerMode>(QStringLiteral("audiobook")), PlayerMode::audiobook);
        QCOMPARE(fromName<PlayerMode>(QStringLiteral("Audiobook")), PlayerMode::music);
        QCOMPARE(fromName<DesktopPlayerSidePanel>(QStringLiteral("info")), DesktopPlayerSidePanel::info);
        QCOMPARE(fromName<DesktopPlayerSidePanel>(QStringLiteral("")), DesktopPlayerSidePanel::lyrics);
        QCOMPARE(fromName<LyricsAlignment>(QStringLiteral("Center")), std::nullopt);
        QCOMPARE(fromName<LyricsAlignment>(QStringLiteral("split")), LyricsAlignment::split);
        QCOMPARE(fromName<DesktopLyricsLineMode>(QStringLiteral("single")), std::nullopt);
        QCOMPARE(fromName<DesktopLyricsLineMode>(QStringLiteral("doubleLine")), DesktopLyricsLineMode::doubleLine);
        QCOMPARE(enumText(PlayerMode::music), QStringLiteral("PlayerMode.music"));
        QCOMPARE(enumName(OnlineLyricsMode::onlyWhenMissing), QStringLiteral("onlyWhenMissing"));
    }

    void seedColours() {
        QCOMPARE(seedColor(PlayerAccentScheme::violet), QColor(0x9A, 0x7D, 0xFF));
        QCOMPARE(seedColor(PlayerAccentScheme::gold), QColor(0xEA, 0xB3, 0x08));
        QCOMPARE(seedColor(PlayerAccentScheme::mint).alpha(), 255);
    }

    void sectionListText_data() {
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<QStringList>("members");
        // Names are trimmed, a repeat is dropped and the order of first appearance stays, so this
        // gives artist, then album.
        QTest::newRow("repeats and blanks") << QVariant(QStringLiteral(" artist , album,artist "))
                                            << QStringList{"artist", "album"};
        QTest::newRow("empty") << QVariant(QString()) << QStringList{"album", "artist", "recommendations"};
        QTest::newRow("commas only") << QVariant(QStringLiteral(",,")) << QStringList{"album", "artist", "recommendations"};
        // Neither name matches, "Album" because of its capital. With nothing usable left, the full
        // set is returned instead of an empty one.
        QTest::newRow("unknown names") << QVariant(QStringLiteral("cover,Album"))
                                       << QStringList{"album", "artist", "recommendations"};
        QTest::newRow("absent") << QVariant() << QStringList{"album", "artist", "recommendations"};
    }
    void sectionListText() {
        QFETCH(QVariant, text);
        QFETCH(QStringList, members);
        // An invalid QVariant stands for a missing entry and becomes nullopt. The "empty" row
        // holds a null QString, which is still a valid QVariant, so it arrives as present text.
        const std::optional<QString> stored =
            text.isValid() ? std::optional<QString>(text.toString()) : std::nullopt;
        QCOMPARE(PlayerInfoSectionSet::setFromName(stored).names(), members);
    }

    void sectionEncodeUsesDeclarationOrder() {
        const PlayerInfoSectionSet set{PlayerInfoSection::artist, PlayerInfoSection::album};
        // Encoding follows the enum's declaration order, not the order of insertion, so equal sets
        // give identical text.
        QCOMPARE(PlayerInfoSectionSet::encode(set), QStringLiteral("album,artist"));
        QCOMPARE(PlayerInfoSectionSet::encode(PlayerInfoSectionSet::all()),
                 QStringLiteral("album,artist,recommendations"));
        // An empty set doesn't survive a round trip: its text is empty, and setFromName reads
        // empty text as the full set.
        QCOMPARE(PlayerInfoSectionSet::encode({}), QString());
    }

    void viewsReadTheRecordThroughItsProperties() {
        PlayerPreferences p;
        p.layoutStyle = PlayerLayoutStyle::vinylBorderless;
        p.liquidGlassEnabled = true;
        p.infoSections = {PlayerInfoSection::recommendations};
        const QMetaObject &meta = PlayerPreferences::staticMetaObject;
        // The record is read through readOnGadget because it isn't a QObject. The lambda holds p
        // by reference, so it sees the values set above.
        auto read = [&](const char *name) {
            const int index = meta.indexOfProperty(name);
            return meta.property(index).readOnGadget(&p);
        };
        QCOMPARE(read("layoutStyle").toString(), QStringLiteral("vinylBorderless"));
        QCOMPARE(read("liquidGlassEnabled").toBool(), true);
        QCOMPARE(read("infoSections").toStringList(), QStringList{"recommendations"});
        // Read as 64 bits: 0xFF4FC3F7 is 4283417591, above the largest signed 32-bit integer, and
        // would turn negative in an int.
        QCOMPARE(read("inAppWordLyricsColorArgb").toLongLong(), 0xFF4FC3F7LL);
    }
};

// The moc file included below holds the meta-object of the class. It has to be included here
// because Q_OBJECT is used in a .cpp file rather than a header.
MORAVINE_TEST_CORE_MAIN(PlayerPreferencesTest)
#include "tst_player_preferences.moc"
