// The preference store keeps typed values across restarts, writes every
// change atomically and honestly, and never destroys a file it cannot read.

#include "core/storage/preference_store.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <limits>

#include <unistd.h>

using namespace moravine;

// Drives a PreferenceStore against real files in a temporary folder and checks both what the store
// answers in memory and what lands on disk. The usual path is to change values through one store,
// then build a second one on the same path, whose constructor loads the file, so the second answer
// can only come from disk. Small helpers read and write raw bytes, list the copies set aside from
// damaged files, and make a folder unwritable for one scope. Expected warnings have to be
// announced before the call that logs them. The metatype declaration lets test rows carry
// preference values.
Q_DECLARE_METATYPE(moravine::PreferenceValue)

namespace {

// A file that cannot be opened and an empty file both give an empty array, so an empty result
// alone does not show that the file exists.
QByteArray readAll(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

// Creates the parent folder first, because tests plant a file before any store has made that
// folder. Existing content is truncated. The file is flushed and closed when the local object
// goes, so a store built in the caller's next statement sees the full data. A failed open or a
// short write gives false.
bool writeAll(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Finds names such as preferences.json.corrupt-1 beside the given file. Folders are listed too,
// since a folder found in place of the file is also set aside. The result holds bare names, so
// callers put the folder back in front before they read one.
QStringList asideFiles(const QString &path) {
    const QFileInfo info(path);
    return QDir(info.absolutePath())
        .entryList({info.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files | QDir::Dirs | QDir::Hidden);
}

// Makes writes into the folder of `path` fail; undone by the destructor.
class BrokenFolder {
public:
    // ReplacedByFile works the same for every user. ReadOnly relies on permission bits and takes
    // another route when the tests run as root.
    enum Mode { ReplacedByFile, ReadOnly };
    // The folder must already exist, so a store has to write once before this is built. For a path
    // x/preferences.json, the folder is x and its contents wait in x.moved while something
    // unusable takes the name x.
    BrokenFolder(const QString &path, Mode mode) : _dir(QFileInfo(path).absolutePath()), _mode(mode) {
        if (mode == ReplacedByFile) {
            _moved = _dir + QStringLiteral(".moved");
            QDir().rename(_dir, _moved);
            writeAll(_dir, "not a folder");
        } else if (geteuid() != 0) {
            // Read and execute stay on, so the existing file can still be opened, but no entry can
            // be created or renamed in the folder, which a write through a temporary file needs.
            QFile::setPermissions(_dir, QFile::ReadOwner | QFile::ExeOwner);
        } else {
            // Permission bits do not stop root: the folder becomes a link to
            // a place that cannot be created (under a regular file), which
            // no one can write into.
            _moved = _dir + QStringLiteral(".moved");
            _blocker = _dir + QStringLiteral(".blocker");
            QDir().rename(_dir, _moved);
            writeAll(_blocker, "a file, not a folder");
            // The link points to a path below a regular file, so resolving it fails and creating
            // the missing folder fails as well. Root gets the same error as other users.
            QFile::link(_blocker + QStringLiteral("/folder"), _dir);
        }
    }
    ~BrokenFolder() {
        if (_mode == ReplacedByFile) {
            QFile::remove(_dir);
            QDir().rename(_moved, _dir);
        } else if (_moved.isEmpty()) {
            // Write permission has to come back before the scope ends, or later writes in the test
            // would fail and the temporary folder could not be cleaned up.
            QFile::setPermissions(_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else {
            QFile::remove(_dir);
            QFile::remove(_blocker);
            QDir().rename(_moved, _dir);
        }
    }

private:
    QString _dir;
    // Stays empty when only the permissions were changed, and the destructor uses that to tell the
    // two read-only variants apart.
    QString _moved;
    // Set only in the root variant: the regular file that the link points below.
    QString _blocker;
    Mode _mode;
};

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the rows for the slot of
// the same name, and init runs before each row, so rows do not share a file.
class PreferenceStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    QString _path;

private slots:
    // Gives each test and row its own folder, for example "valuesKeepTypeAndValueAcrossReload-int
    // max/preferences.json". The folder is not created here, so a test starts with no file at all.
    // The tag is null for tests without rows, hence the fallback to an empty string.
    void init() {
        const char *tag = QTest::currentDataTag();
        _path = _tmp.filePath(QStringLiteral("%1-%2/preferences.json")
                                  .arg(QString::fromLatin1(QTest::currentTestFunction()),
                                       QString::fromUtf8(tag ? tag : "")));
    }

    void valuesKeepTypeAndValueAcrossReload_data() {
        QTest::addColumn<PreferenceValue>("value");
        QTest::addColumn<PreferenceType>("type");
        QTest::newRow("text") << PreferenceValue(QStringLiteral("dark")) << PreferenceType::String;
        QTest::newRow("empty text") << PreferenceValue(QString()) << PreferenceType::String;
        // Quotes, a line break, a backslash and a NUL character all need escaping in JSON. The NUL
        // also catches code that would treat the text as zero-terminated and lose " end".
        QTest::newRow("text with quotes and unicode")
            << PreferenceValue(QStringLiteral("\"歌词\"\n\\ \u0000 end")) << PreferenceType::String;
        QTest::newRow("true") << PreferenceValue(true) << PreferenceType::Bool;
        QTest::newRow("false") << PreferenceValue(false) << PreferenceType::Bool;
        QTest::newRow("int zero") << PreferenceValue(0) << PreferenceType::Int;
        // 4294967295 does not fit a signed 32-bit integer, so the value must be held in 64 bits
        // from the constructor on.
        QTest::newRow("int argb") << PreferenceValue(0xFFFFFFFFu) << PreferenceType::Int;
        QTest::newRow("int max") << PreferenceValue(std::numeric_limits<qint64>::max()) << PreferenceType::Int;
        QTest::newRow("int min") << PreferenceValue(std::numeric_limits<qint64>::min()) << PreferenceType::Int;
        // This is 9007199254740993. A double would round it to 9007199254740992, so the row fails
        // if an integer passes through a JSON number held as a double.
        QTest::newRow("int beyond double precision")
            << PreferenceValue((qint64(1) << 53) + 1) << PreferenceType::Int;
        // A JSON writer may print 1.0 as 1, so the type has to be stored beside the value and
        // cannot be guessed from the number's look.
        QTest::newRow("whole double") << PreferenceValue(1.0) << PreferenceType::Double;
        QTest::newRow("double 0.1") << PreferenceValue(0.1) << PreferenceType::Double;
        QTest::newRow("double -0") << PreferenceValue(-0.0) << PreferenceType::Double;
        QTest::newRow("double max") << PreferenceValue(std::numeric_limits<double>::max())
                                    << PreferenceType::Double;
        QTest::newRow("double denormal") << PreferenceValue(std::numeric_limits<double>::denorm_min())
                                         << PreferenceType::Double;
        // JSON has no number for the infinities or NaN, so these rows need an encoding other than
        // a plain JSON number.
        QTest::newRow("double infinity") << PreferenceValue(std::numeric_limits<double>::infinity())
                                         << PreferenceType::Double;
        QTest::newRow("double -infinity") << PreferenceValue(-std::numeric_limits<double>::infinity())
                                          << PreferenceType::Double;
        // NaN differs from itself under the plain double comparison. The row passes only if the
        // equality of PreferenceValue treats two NaN values as equal.
        QTest::newRow("double nan") << PreferenceValue(std::numeric_limits<double>::quiet_NaN())
                                    << PreferenceType::Double;
        QTest::newRow("empty list") << PreferenceValue(QStringList()) << PreferenceType::StringList;
        // A comma inside an element and an empty element would both be lost or split if the list
        // were joined into one separated string.
        QTest::newRow("list") << PreferenceValue(QStringList{QStringLiteral("a,b"), QString(), QStringLiteral("ü")})
                              << PreferenceType::StringList;
    }

    void valuesKeepTypeAndValueAcrossReload() {
        QFETCH(PreferenceValue, value);
        QFETCH(PreferenceType, type);
        const QString key = QStringLiteral("player_preferences.some_value.v1");
        {
            // This store is gone before the next one loads, so nothing can be left pending in it
            // when the file is read.
            PreferenceStore store(_path);
            store.set(key, value);
            QCOMPARE(store.value(key)->type(), type);
            QVERIFY(*store.value(key) == value);
        }
        PreferenceStore reloaded(_path);
        const auto loaded = reloaded.value(key);
        QVERIFY(loaded.has_value());
        QCOMPARE(preferenceTypeName(loaded->type()), preferenceTypeName(type));
        // On a mismatch the message shows the file's path and raw content, which tells a bad write
        // from a bad load.
        QVERIFY2(*loaded == value, reloaded.filePath().toUtf8() + ": " + readAll(_path));
        // Integers and reals never pass for each other.
        if (type == PreferenceType::Int) {
            QCOMPARE(*reloaded.getInt(key), *value.toInt());
            QVERIFY_THROWS_EXCEPTION(PreferenceTypeError, reloaded.getDouble(key));
            // The strict read refuses an integer as a double, while toNumber widens it. Both sides
            // go through the same rounding, so the int max row compares 2^63 with 2^63 and still
            // passes.
            QCOMPARE(loaded->toNumber(), std::optional<double>(double(*value.toInt())));
        }
        if (type == PreferenceType::Double) {
            QVERIFY_THROWS_EXCEPTION(PreferenceTypeError, reloaded.getInt(key));
            QVERIFY(!loaded->toInt());
        }
    }

    // The rows all look like true in some form: "true", 1, 1.0 and a list holding "true". A store
    // that converted values on the way out would answer true instead of reporting the type.
    void strictReadsDetectTheWrongType_data() {
        QTest::addColumn<PreferenceValue>("stored");
        QTest::newRow("text where a bool is expected") << PreferenceValue(QStringLiteral("true"));
        QTest::newRow("int where a bool is expected") << PreferenceValue(1);
        QTest::newRow("double where a bool is expected") << PreferenceValue(1.0);
        QTest::newRow("list where a bool is expected") << PreferenceValue(QStringList{QStringLiteral("true")});
    }

    void strictReadsDetectTheWrongType() {
        QFETCH(PreferenceValue, stored);
        const QString key = QStringLiteral("player_preferences.compact_mode_enabled.v1");
        PreferenceStore store(_path);
        store.set(key, stored);
        try {
            // A return without an exception reaches the failure on the next line. The exception
            // must name the key and both types, so that a caller can report which entry is wrong.
            store.getBool(key);
            QFAIL("no type error");
        } catch (const PreferenceTypeError &error) {
            QCOMPARE(error.key(), key);
            QCOMPARE(error.expected(), PreferenceType::Bool);
            QCOMPARE(error.actual(), stored.type());
        }
        // The lenient path: the raw value with its type, no error.
        QCOMPARE(store.value(key)->toBool(), std::nullopt);
        QCOMPARE(store.value(key)->type(), stored.type());
        // A missing key is no error for the strict reads either.
        QCOMPARE(store.getBool(QStringLiteral("absent")), std::nullopt);
        QCOMPARE(store.getString(QStringLiteral("absent")), std::nullopt);
    }

    // Keys go in unordered and come out sorted. The dot sorts before X, so player_preferencesX
    // follows both dotted keys, and the prefix with its dot leaves that key out.
    void keysByPrefixAndRemoval() {
        {
            PreferenceStore store(_path);
            store.set(QStringLiteral("player_preferences.b.v1"), true);
            store.set(QStringLiteral("server_base_url"), QStringLiteral("http://nas"));
            store.set(QStringLiteral("player_preferences.a.v1"), 3);
            store.set(QStringLiteral("player_preferencesX"), 1.5);
            QCOMPARE(store.keys(), (QStringList{QStringLiteral("player_preferences.a.v1"),
                                                QStringLiteral("player_preferences.b.v1"),
                                                QStringLiteral("player_preferencesX"),
                                                QStringLiteral("server_base_url")}));
            QCOMPARE(store.keys(QStringLiteral("player_preferences.")),
                     (QStringList{QStringLiteral("player_preferences.a.v1"), QStringLiteral("player_preferences.b.v1")}));
            QCOMPARE(store.keys(QStringLiteral("auth_")), QStringList());
            store.remove(QStringLiteral("player_preferences.b.v1"));
            // Removing a key that was never stored is not an error and leaves the other keys as
            // they are.
            store.remove(QStringLiteral("never_stored"));
            QVERIFY(!store.contains(QStringLiteral("player_preferences.b.v1")));
        }
        PreferenceStore reloaded(_path);
        QCOMPARE(reloaded.keys(QStringLiteral("player_preferences.")),
                 QStringList{QStringLiteral("player_preferences.a.v1")});
        QVERIFY(reloaded.contains(QStringLiteral("server_base_url")));
        QVERIFY(!reloaded.contains(QStringLiteral("player_preferences.b.v1")));
    }

    // Loading a path with no file gives an empty store without a warning and creates nothing on
    // disk. Only the first change makes the file.
    void missingFileIsAnEmptyStore() {
        PreferenceStore store(_path);
        QVERIFY(store.keys().isEmpty());
        QVERIFY(!QFile::exists(_path));
        store.set(QStringLiteral("k"), QStringLiteral("v"));
        QVERIFY(QFile::exists(_path));  // the folder is created on the first write
    }

    // The expected path is built from XDG_CONFIG_HOME, so the test environment has to set it.
    // Unset, the expected text would shrink to /moravine/preferences.json.
    void defaultPathIsInTheConfigFolder() {
        QCOMPARE(PreferenceStore::defaultFilePath(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/moravine/preferences.json"));
    }

    void batchLandsAllChangesTogether() {
        {
            PreferenceStore store(_path);
            store.set(QStringLiteral("server_fnos_id"), QStringLiteral("abcd"));
            // The batch mixes three new keys with the removal of one stored earlier. After a
            // reload exactly the three new keys remain, so sets and removals went into the same
            // saved state.
            store.batch([](PreferenceBatch &b) {
                b.set(QStringLiteral("server_base_url"), QStringLiteral("http://a"));
                b.set(QStringLiteral("server_active_base_url"), QStringLiteral("http://a"));
                b.set(QStringLiteral("server_is_relay_mode"), false);
                b.remove(QStringLiteral("server_fnos_id"));
            });
            QCOMPARE(store.getBool(QStringLiteral("server_is_relay_mode")), std::optional<bool>(false));
        }
        PreferenceStore reloaded(_path);
        QCOMPARE(reloaded.keys(), (QStringList{QStringLiteral("server_active_base_url"),
                                               QStringLiteral("server_base_url"),
                                               QStringLiteral("server_is_relay_mode")}));
    }

    void batchThatThrowsChangesNothing() {
        PreferenceStore store(_path);
        store.set(QStringLiteral("kept"), 1);
        const QByteArray before = readAll(_path);
        // The callback throws after two changes were recorded. The exception reaches the caller,
        // and neither the values in memory nor the bytes on disk may show those changes.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, store.batch([](PreferenceBatch &b) {
            b.set(QStringLiteral("kept"), 2);
            b.set(QStringLiteral("new"), 3);
            throw std::logic_error("bad argument");
        }));
        QCOMPARE(store.getInt(QStringLiteral("kept")), std::optional<qint64>(1));
        QVERIFY(!store.contains(QStringLiteral("new")));
        QCOMPARE(readAll(_path), before);
    }

    void failedWriteIsReportedAndAppliesNothing_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("folder replaced by a file") << int(BrokenFolder::ReplacedByFile);
        QTest::newRow("read-only folder") << int(BrokenFolder::ReadOnly);
    }

    void failedWriteIsReportedAndAppliesNothing() {
        QFETCH(int, mode);
        PreferenceStore store(_path);
        store.set(QStringLiteral("a"), 1);
        store.set(QStringLiteral("b"), QStringLiteral("old"));
        const QByteArray before = readAll(_path);
        {
            // Built after the two writes above, because it needs an existing folder to break. It
            // goes at the end of the inner scope, before the file is read again.
            BrokenFolder broken(_path, BrokenFolder::Mode(mode));
            // One announcement covers one warning, so each failing call has its own. An announced
            // warning that does not arrive fails the test too.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("preferences_not_saved")));
            QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, store.set(QStringLiteral("a"), 2));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("preferences_not_saved")));
            // The batch changes b, adds c and removes a, so applying even part of it would show in
            // one of the three checks that follow.
            QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, store.batch([](PreferenceBatch &b) {
                b.set(QStringLiteral("b"), QStringLiteral("new"));
                b.set(QStringLiteral("c"), true);
                b.remove(QStringLiteral("a"));
            }));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("preferences_not_saved")));
            QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, store.remove(QStringLiteral("a")));
            // Nothing of the failed changes is visible.
            QCOMPARE(store.getInt(QStringLiteral("a")), std::optional<qint64>(1));
            QCOMPARE(store.getString(QStringLiteral("b")), std::optional<QString>(QStringLiteral("old")));
            QVERIFY(!store.contains(QStringLiteral("c")));
            // Setting what is already stored needs no write and succeeds.
            store.set(QStringLiteral("a"), 1);
        }
        QCOMPARE(readAll(_path), before);
        // Once the folder is usable again, the store writes what it holds.
        store.set(QStringLiteral("d"), 4);
        // The later write must carry the old a and b along with d. A failed change left waiting
        // inside the store would surface here.
        PreferenceStore reloaded(_path);
        QCOMPARE(reloaded.keys(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}));
        QCOMPARE(reloaded.getString(QStringLiteral("b")), std::optional<QString>(QStringLiteral("old")));
    }

    void damagedFileIsKeptAsideAndReported_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"k\": {\"type\": \"bool\", \"value\": tr");
        // An existing file of zero bytes counts as damaged, unlike a missing file, which is a
        // normal first start.
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("JSON array") << QByteArray("[1, 2]");
        // The length is given because the data begins with a NUL byte. Without it the array would
        // end there and come out empty.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 11);
    }

    void damagedFileIsKeptAsideAndReported() {
        QFETCH(QByteArray, content);
        QVERIFY(writeAll(_path, content));
        // Announced before the constructor runs, since loading, and so the warning, happens inside
        // it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("preferences_file_moved_aside.*\\.corrupt-")));
        PreferenceStore store(_path);
        QVERIFY(store.keys().isEmpty());
        const QStringList aside = asideFiles(_path);
        // The count matters for the empty-file row: the content check alone would also pass for a
        // file that could not be opened.
        QCOMPARE(aside.size(), 1);
        const QString asidePath = QFileInfo(_path).absolutePath() + QLatin1Char('/') + aside.first();
        QCOMPARE(readAll(asidePath), content);

        // The store works from an empty start and leaves the kept file alone.
        store.set(QStringLiteral("k"), true);
        QCOMPARE(PreferenceStore(_path).getBool(QStringLiteral("k")), std::optional<bool>(true));
        QCOMPARE(readAll(asidePath), content);
    }

    void unreadablePathIsKeptAside() {
        // A folder where the file should be cannot be read, even by root.
        QVERIFY(QDir().mkpath(_path));
        // The inner file makes the folder non-empty, so it cannot be cleared away as an empty
        // directory and has to be moved with its content.
        QVERIFY(writeAll(_path + QStringLiteral("/inside"), "x"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("preferences_file_moved_aside.*\\.corrupt-")));
        PreferenceStore store(_path);
        QCOMPARE(asideFiles(_path).size(), 1);
        store.set(QStringLiteral("k"), 1);
        QCOMPARE(PreferenceStore(_path).getInt(QStringLiteral("k")), std::optional<qint64>(1));
    }

    // The second damaged file must get a name of its own, or it would overwrite the first. The
    // order of those names is not part of the rule, so the contents are sorted before they are
    // compared.
    void twoDamagedLoadsKeepBothFiles() {
        QVERIFY(writeAll(_path, "first"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("preferences_file_moved_aside")));
        PreferenceStore first(_path);
        QVERIFY(writeAll(_path, "second"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("preferences_file_moved_aside")));
        PreferenceStore second(_path);
        const QStringList aside = asideFiles(_path);
        QCOMPARE(aside.size(), 2);
        QStringList contents;
        for (const QString &name : aside)
            contents << QString::fromUtf8(readAll(QFileInfo(_path).absolutePath() + QLatin1Char('/') + name));
        contents.sort();
        QCOMPARE(contents, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    }

    void unreadableEntriesAreSkippedAndTheFileCopied() {
        // Integers are stored as text: the good one is the lowest 64-bit value, and the
        // overflowing one is a single step above the highest. Seven of the nine entries are wrong
        // in type, form or range, which leaves "good" and "good list".
        const QByteArray content = R"({
            "good": {"type": "int", "value": "-9223372036854775808"},
            "unknown type": {"type": "date", "value": "2025"},
            "int as JSON number": {"type": "int", "value": 5},
            "int overflow": {"type": "int", "value": "9223372036854775808"},
            "double as text": {"type": "double", "value": "abc"},
            "list of numbers": {"type": "stringList", "value": [1, 2]},
            "bool as text": {"type": "bool", "value": "true"},
            "not an object": "plain",
            "good list": {"type": "stringList", "value": ["x"]}
        })";
        QVERIFY(writeAll(_path, content));
        // Here the original stays in place and a copy is made, because part of it is still usable.
        // The next change rewrites the file without the skipped entries, so the copy is what keeps
        // them.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("preferences_unreadable_entries_skipped.*copy:")));
        PreferenceStore store(_path);
        QCOMPARE(store.keys(), (QStringList{QStringLiteral("good"), QStringLiteral("good list")}));
        QCOMPARE(store.getInt(QStringLiteral("good")), std::optional<qint64>(std::numeric_limits<qint64>::min()));
        const QStringList aside = asideFiles(_path);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(QFileInfo(_path).absolutePath() + QLatin1Char('/') + aside.first()), content);
        QCOMPARE(readAll(_path), content);  // untouched until the next change
    }
};

MORAVINE_TEST_CORE_MAIN(PreferenceStoreTest)
#include "tst_preference_store.moc"
