// Reading and writing the preference record in a real preference store file:
// defaults, the reading rules per key, the legacy font-size migration,
// damaged values, and saves that write every key in one commit.

#include "features/preferences/data/player_preferences_repository.h"

#include "core/storage/preference_store.h"
#include "support/await_task.h"
#include "support/preference_records.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace moravine;
using moravine::test::awaitTask;

namespace {

// Builds the stored key from its middle part: "theme_mode" gives
// "player_preferences.theme_mode.v1". The suffix is fixed, so a key with another version has to be
// written out in full.
QString prefKey(const char *name) { return QStringLiteral("player_preferences.%1.v1").arg(QLatin1String(name)); }

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Tests put raw values into _store, let a repository read them into a record, then compare the
// record or look at the store again. Calling reopen() between writing and checking proves that the
// values reached the file and were not just held in memory.
class PlayerPreferencesRepositoryTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    // The same path serves every test, which is why init() has to delete the file.
    QString _path;
    // Replaced by reopen(). A repository built earlier was given the previous store, so build a
    // new one, or call load(), after reopening.
    std::shared_ptr<PreferenceStore> _store;

    // Builds a repository on each call, so it reads whichever store _store points to at that
    // moment.
    PlayerPreferences load() {
        StoredPlayerPreferencesRepository repository(_store);
        return awaitTask(repository.load());
    }
    void set(const QString &key, const PreferenceValue &value) { _store->set(key, value); }
    // A fresh store over the same file, as after a restart.
    void reopen() { _store = std::make_shared<PreferenceStore>(_path); }

private slots:
    void init() {
        QVERIFY(_tmp.isValid());
        _path = _tmp.filePath(QStringLiteral("prefs/preferences.json"));
        // The old file goes before the new store is made, so that no entry from an earlier test
        // can be read. The prefs subfolder is then created because the temporary directory starts
        // without it.
        QFile::remove(_path);
        QDir().mkpath(QFileInfo(_path).absolutePath());
        _store = std::make_shared<PreferenceStore>(_path);
    }

    void emptyStoreLoadsDefaultsAndWritesNothing() {
        QCOMPARE(load(), PlayerPreferences());
        QVERIFY(_store->keys().isEmpty());
        // Loading defaults must not touch the disk: not even an empty file may appear.
        QVERIFY(!QFile::exists(_path));
    }

    void legacyFontSizeMovesToBothKeys() {
        set(StoredPlayerPreferencesRepository::legacyLyricsFontSizeKey, 26.0);
        // This load also writes: it copies the legacy size to the in-app and desktop keys, as the
        // checks after reopen() show.
        const PlayerPreferences p = load();
        QCOMPARE(p.inAppLyricsFontSize, 26.0);
        QCOMPARE(p.desktopLyricsFontSize, 26.0);
        reopen();
        QCOMPARE(_store->getDouble(prefKey("in_app_lyrics_font_size")), 26.0);
        QCOMPARE(_store->getDouble(prefKey("desktop_lyrics_font_size")), 26.0);
        // The legacy key is copied, not moved, and keeps its value.
        QCOMPARE(_store->getDouble(StoredPlayerPreferencesRepository::legacyLyricsFontSizeKey), 26.0);
    }

    // A size of 25 is not accepted, so both fields get the default 22 and neither new key is
    // written. The legacy entry itself stays in the store.
    void legacyFontSizeOffTheGridIsIgnored() {
        set(StoredPlayerPreferencesRepository::legacyLyricsFontSizeKey, 25.0);
        const PlayerPreferences p = load();
        QCOMPARE(p.inAppLyricsFontSize, 22.0);
        QCOMPARE(p.desktopLyricsFontSize, 22.0);
        QCOMPARE(_store->keys(), QStringList{StoredPlayerPreferencesRepository::legacyLyricsFontSizeKey});
    }

    void legacyFontSizeFillsOnlyTheMissingKey() {
        set(StoredPlayerPreferencesRepository::legacyLyricsFontSizeKey, 26.0);
        set(prefKey("in_app_lyrics_font_size"), qint64(30));
        const PlayerPreferences p = load();
        // An integer is accepted for this size and reads as 30.0. Since the key is present, the
        // legacy 26 applies to the desktop size alone.
        QCOMPARE(p.inAppLyricsFontSize, 30.0);
        QCOMPARE(p.desktopLyricsFontSize, 26.0);
        // The in-app key keeps its integer; only the desktop key was written.
        QCOMPARE(_store->value(prefKey("in_app_lyrics_font_size")), PreferenceValue(qint64(30)));
        QCOMPARE(_store->value(prefKey("desktop_lyrics_font_size")), PreferenceValue(26.0));
    }

    // Each row stores one value under one key, loads the record and checks one field. Where a
    // value is refused, the expected column holds the fallback for that field.
    void readingRules_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");  // QString, bool, qlonglong or double
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");

        // The key is passed without prefix and suffix, while the field is the property name on the
        // record, which readingRules() looks up at run time.
        auto row = [](const char *tag, const char *key, QVariant stored, const char *field, QVariant expected) {
            QTest::newRow(tag) << prefKey(key) << stored << QString::fromLatin1(field) << expected;
        };
        // The line count is accepted both as text and as an integer. Text "4" is a number but not
        // an accepted count, so it falls back to 1, just as "two" does.
        row("line count text 2", "in_app_lyrics_line_count", QStringLiteral("2"), "inAppLyricsLineCount", 2);
        row("line count int 3", "in_app_lyrics_line_count", qlonglong(3), "inAppLyricsLineCount", 3);
        row("line count text 4", "in_app_lyrics_line_count", QStringLiteral("4"), "inAppLyricsLineCount", 1);
        row("line count not a number", "in_app_lyrics_line_count", QStringLiteral("two"), "inAppLyricsLineCount", 1);
        row("theme dark", "theme_mode", QStringLiteral("dark"), "themeMode", QStringLiteral("dark"));
        // Names are matched with case: "LIGHT" is not light and gives the default, dark.
        row("theme LIGHT", "theme_mode", QStringLiteral("LIGHT"), "themeMode", QStringLiteral("dark"));
        row("theme empty", "theme_mode", QString(QLatin1String("")), "themeMode", QStringLiteral("dark"));
        row("theme system", "theme_mode", QStringLiteral("system"), "themeMode", QStringLiteral("system"));
        row("theme light", "theme_mode", QStringLiteral("light"), "themeMode", QStringLiteral("light"));
        // The stored word may differ from the name of the value: "vinyl" reads as vinylCard here,
        // and "spectrum" as visualizer in the next row.
        row("layout vinyl", "player_layout_style", QStringLiteral("vinyl"), "layoutStyle", QStringLiteral("vinylCard"));
        row("second screen spectrum", "second_screen", QStringLiteral("spectrum"), "secondScreen",
            QStringLiteral("visualizer"));
        // "split" is valid for the desktop lyrics only. The same word under the in-app key falls
        // back to center.
        row("desktop split", "desktop_lyrics_alignment", QStringLiteral("split"), "desktopLyricsAlignment",
            QStringLiteral("split"));
        row("in-app split", "in_app_lyrics_alignment", QStringLiteral("split"), "inAppLyricsAlignment",
            QStringLiteral("center"));
        row("in-app right", "in_app_lyrics_alignment", QStringLiteral("right"), "inAppLyricsAlignment",
            QStringLiteral("right"));
        // Only the full name "doubleLine" selects two lines. The short form is unknown and gives
        // singleLine.
        row("line mode short name", "desktop_lyrics_line_mode", QStringLiteral("double"), "desktopLyricsLineMode",
            QStringLiteral("singleLine"));
        row("line mode", "desktop_lyrics_line_mode", QStringLiteral("doubleLine"), "desktopLyricsLineMode",
            QStringLiteral("doubleLine"));
        // This key wants a real number, so integer 1 is refused and gives 0.35. The rail opacity
        // further down accepts the same integer as 1.0.
        row("desktop opacity integer", "desktop_lyrics_background_opacity", qlonglong(1),
            "desktopLyricsBackgroundOpacity", 0.35);
        row("desktop opacity real", "desktop_lyrics_background_opacity", 0.5, "desktopLyricsBackgroundOpacity", 0.5);
        // A value out of range is replaced by the default 0.35, not clamped to 1.
        row("desktop opacity above 1", "desktop_lyrics_background_opacity", 1.5, "desktopLyricsBackgroundOpacity",
            0.35);
        row("rail opacity integer", "initial_rail_background_opacity", qlonglong(1), "initialRailBackgroundOpacity",
            1.0);
        // The low 32 bits of -1 are 0xFFFFFFFF, the unsigned colour expected here.
        row("colour -1", "lyrics_color_argb", qlonglong(-1), "lyricsColorArgb", qlonglong(0xFFFFFFFF));
        // 0x100000000 needs 33 bits. It is not cut down to its low 32 bits, which would give 0,
        // but replaced by the fallback colour.
        row("colour too large", "taskbar_lyrics_color_argb", qlonglong(0x100000000), "taskbarLyricsColorArgb",
            qlonglong(0xFF4FC3F7));
        row("colour", "in_app_word_lyrics_color_argb", qlonglong(0xFF00FF00), "inAppWordLyricsColorArgb",
            qlonglong(0xFF00FF00));
        // The digits spell 0xFF00FF00, a usable colour, but text is not parsed under a colour key,
        // so the result is the fallback.
        row("colour as text", "in_app_lyrics_color_argb", QStringLiteral("4278255360"), "inAppLyricsColorArgb",
            qlonglong(0xFFFFFFFF));
        // Empty text does not mean an empty list: all three sections come back. With names given,
        // as in the next row, their stored order is kept.
        row("sections empty", "info_sections", QString(QLatin1String("")), "infoSections",
            QStringList{"album", "artist", "recommendations"});
        row("sections", "info_sections", QStringLiteral("recommendations,album"), "infoSections",
            QStringList{"recommendations", "album"});
        // The text "false" is not parsed as a bool, so the field is true in spite of it.
        row("lenient bool with text", "word_by_word_enabled", QStringLiteral("false"), "wordByWordEnabled", true);
        row("lenient bool", "word_bounce_enabled", true, "wordBounceEnabled", true);
        // Reading does not limit the volume: 150 comes through unchanged.
        row("volume above range", "music_volume", 150.0, "musicVolume", 150.0);
        // Half sizes such as 13.5 are allowed for the taskbar, while 30 is refused and gives 13.
        // The in-app size has its own limits, where 15 gives 22.
        row("taskbar size 13.5", "taskbar_lyrics_font_size", 13.5, "taskbarLyricsFontSize", 13.5);
        row("taskbar size 30", "taskbar_lyrics_font_size", 30.0, "taskbarLyricsFontSize", 13.0);
        row("in-app size 15", "in_app_lyrics_font_size", 15.0, "inAppLyricsFontSize", 22.0);
        row("accent", "accent_scheme", QStringLiteral("sakura"), "accentScheme", QStringLiteral("sakura"));
        row("unknown accent", "accent_scheme", QStringLiteral("teal"), "accentScheme", QStringLiteral("violet"));
        row("skipped version", "skipped_update_version", QStringLiteral("2.1.0"), "skippedUpdateVersion",
            QStringLiteral("2.1.0"));
    }
    void readingRules() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        // The reading rules depend on the stored type, so the variant is unwrapped into exactly
        // that type. A row with a plain int lands in the default branch and fails, hence the
        // qlonglong casts in the table.
        switch (stored.typeId()) {
        case QMetaType::QString: set(key, stored.toString()); break;
        case QMetaType::Bool: set(key, stored.toBool()); break;
        case QMetaType::LongLong: set(key, stored.toLongLong()); break;
        case QMetaType::Double: set(key, stored.toDouble()); break;
        default: QFAIL("unsupported stored type");
        }
        const PlayerPreferences p = load();
        const QMetaObject &meta = PlayerPreferences::staticMetaObject;
        // The field is read by name through the meta-object. A misspelt name gives an invalid
        // variant, so the row fails instead of passing unnoticed.
        const QVariant actual = meta.property(meta.indexOfProperty(field.toLatin1())).readOnGadget(&p);
        QCOMPARE(actual, expected);
    }

    void wronglyTypedStrictKeyFallsBackToItsDefault() {
        // Under a strict key a damaged value costs that field only.
        set(prefKey("compact_mode_enabled"), QStringLiteral("yes"));
        set(prefKey("music_volume"), qint64(50));
        set(prefKey("player_mode"), true);
        set(prefKey("compact_ui_enabled"), true);
        set(prefKey("liquid_glass_enabled"), true);
        // Expected warnings must be announced before load() logs them. A message that never
        // arrives fails the test, so these patterns also prove that each damaged key is reported
        // with the type that was found.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "preference_value_unreadable.*compact_mode_enabled.*string")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("preference_value_unreadable.*music_volume.*int")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("preference_value_unreadable.*player_mode.*bool")));
        const PlayerPreferences p = load();
        // The three damaged fields show their defaults, while the two valid bools stored beside
        // them are still read.
        QCOMPARE(p.compactModeEnabled, false);
        QCOMPARE(p.musicVolume, 100.0);
        QCOMPARE(p.playerMode, PlayerMode::music);
        QCOMPARE(p.compactUiEnabled, true);
        QCOMPARE(p.liquidGlassEnabled, true);
    }

    // Starts from three values whose stored form differs from what a save writes, so the checks
    // below show them being rewritten: "vinyl" to "vinylCard", the empty section list to its full
    // text, and the integer 3 to the text "3".
    void saveWritesEveryKeyWithItsStoredForm() {
        set(prefKey("player_layout_style"), QStringLiteral("vinyl"));
        set(prefKey("info_sections"), QString(QLatin1String("")));
        set(prefKey("in_app_lyrics_line_count"), qint64(3));
        PlayerPreferences p = load();
        // These two fields have keys that do not follow the usual pattern, one with a v2 suffix
        // and one with a longer name than the field, so both are checked by their full key below.
        p.desktopWordByWordEnabled = false;
        p.resetPositionOnOpen = true;
        StoredPlayerPreferencesRepository repository(_store);
        awaitTask(repository.save(p));

        reopen();
        const QStringList keys = _store->keys(QStringLiteral("player_preferences."));
        // One key per field, including those still at their default. A new field needs a key and a
        // higher fieldCount together.
        QCOMPARE(keys.size(), PlayerPreferences::fieldCount);
        QCOMPARE(_store->value(prefKey("player_layout_style")), PreferenceValue("vinylCard"));
        QCOMPARE(_store->value(prefKey("info_sections")), PreferenceValue("album,artist,recommendations"));
        QCOMPARE(_store->value(prefKey("in_app_lyrics_line_count")), PreferenceValue("3"));
        QCOMPARE(_store->value(QStringLiteral("player_preferences.desktop_word_by_word_enabled.v2")),
                 PreferenceValue(false));
        QCOMPARE(_store->value(prefKey("reset_desktop_lyrics_position_on_open")), PreferenceValue(true));
        QCOMPARE(_store->value(prefKey("theme_mode")), PreferenceValue("dark"));
        // Colours are stored as a positive 64-bit integer, here 4294967295 and not -1.
        QCOMPARE(_store->value(prefKey("in_app_lyrics_color_argb")), PreferenceValue(qint64(0xFFFFFFFF)));
        QCOMPARE(_store->value(prefKey("music_volume")), PreferenceValue(100.0));
        QCOMPARE(load(), p);
    }

    void roundTripOfEveryField() {
        // A field left at its default would load correctly even if save() skipped it, so the
        // record used here has to differ from the defaults in every field.
        const PlayerPreferences p = test::everyFieldChangedPreferences();
        StoredPlayerPreferencesRepository repository(_store);
        awaitTask(repository.save(p));
        reopen();
        QCOMPARE(load(), p);
    }

    void failedSaveLeavesThePreviousRecordWhole() {
        StoredPlayerPreferencesRepository repository(_store);
        PlayerPreferences first;
        first.musicVolume = 40;
        // This save puts a known good file on disk, whose bytes are compared at the end.
        awaitTask(repository.save(first));
        const QByteArray before = readAll(_path);

        // The store's folder becomes a file: nothing can be written.
        const QString dir = QFileInfo(_path).absolutePath();
        // The folder is renamed, not deleted, so that the saved file survives and can be put back.
        QVERIFY(QDir().rename(dir, dir + QStringLiteral(".moved")));
        {
            // A plain file now has the folder's name, so the folder cannot simply be created
            // again. The inner scope closes the file before the save is tried.
            QFile blocker(dir);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        PlayerPreferences second = first;
        second.musicVolume = 60;
        second.themeMode = ThemeMode::light;
        QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, awaitTask(repository.save(second)));
        // There is no reopen() here: the same store must still give volume 40 and the old theme,
        // so a failed save may not leave the new values in memory either.
        QCOMPARE(load(), first);

        // The blocking file has to go first, because the rename back does not replace an existing
        // entry.
        QVERIFY(QFile::remove(dir));
        QVERIFY(QDir().rename(dir + QStringLiteral(".moved"), dir));
        QCOMPARE(readAll(_path), before);
    }
};

MORAVINE_TEST_CORE_MAIN(PlayerPreferencesRepositoryTest)
#include "tst_player_preferences_repository.moc"
