// The online lyric override store on real files in a temporary folder: the
// folder names, reading tolerant of bad indexes, the size and count limits,
// chained atomic saves, and an interrupted save leaving the old index.

#include "features/lyrics/data/online_lyrics_store.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;

namespace {

// Checks the override store from both sides: through its own save and read calls, and by reading
// or writing the index file directly. A store object keeps entries in memory, so tests that ask
// what reached the disk open a second store on the same folder or parse the JSON themselves. Saves
// of one store run in call order, which lets tests start several and await only the last. A hook
// called between writing the temporary file and replacing the index lets tests look at that file
// or break the save off at that point.
OnlineLyricsOverride entry(const QString &trackId, const QString &content, qint64 secondsAfter2025 = 0) {
    // The time is local midnight of 1 January 2025 plus the offset, so 5 gives 00:00:05. The
    // offset sets the age of an entry independently of when it is saved.
    return OnlineLyricsOverride{trackId, content, QStringLiteral("demo-provider"),
                                QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::LocalTime).addSecs(secondsAfter2025)};
}

// Creates missing parent folders first, because a test may place an index before any store has
// made the folder. The data is flushed when the file object goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that cannot be opened gives the same empty result as an empty file, so existence has to
// be checked separately where it matters.
QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// A type of its own lets the test catch exactly the exception its hook threw and not an error
// raised by the store.
struct InterruptedSave : std::runtime_error {
    InterruptedSave() : std::runtime_error("interrupted before the rename") {}
};

}  // namespace

// There is no cleanup slot: init puts a new temporary folder in place of the old one before every
// test and data row, and destroying the old object removes its files.
class TstOnlineLyricsStore : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;

    // This folder is not created in advance, so the first save also has to create it.
    QString storeDir() const { return _dir->filePath(QStringLiteral("store")); }
    // Every call returns a store with nothing in memory yet, so whatever it reads has come from
    // the index file.
    std::shared_ptr<OnlineLyricsStore> newStore(OnlineLyricsStore::BeforeReplaceHook hook = {}) const {
        return std::make_shared<OnlineLyricsStore>(storeDir(), std::move(hook));
    }

private slots:
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
    }

    void segments_data() {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("segment");
        QTest::newRow("slash and colon") << "a/b:c" << "a_b_c";
        QTest::newRow("space") << "guest user" << "guest_user";
        // The run "://" becomes a single underscore, while the later ":" and "/" stand alone and
        // give one each.
        QTest::newRow("runs become one") << "http://host:8080/" << "http_host_8080_";
        QTest::newRow("every unsafe character") << "a\\b*c?d\"e<f>g|h\ti" << "a_b_c_d_e_f_g_h_i";
        QTest::newRow("U+3000 is white space") << QStringLiteral("甲\u3000乙") << QStringLiteral("甲_乙");
        QTest::newRow("empty") << "" << "default";
        // Only an empty name falls back to "default"; three spaces are a run of unsafe characters
        // and become one underscore.
        QTest::newRow("blank") << "   " << "_";
        // Mend: these would name the store's own folder or its parent.
        QTest::newRow("dot") << "." << "_.";
        QTest::newRow("dot dot") << ".." << "_..";
        // Once the slash is replaced the result is an ordinary name and no longer a step to the
        // parent, so it gets no underscore in front.
        QTest::newRow("dot dot slash") << "../.." << ".._..";
        QTest::newRow("three dots are a name") << "..." << "...";
    }
    void segments() {
        QFETCH(QString, identity);
        QFETCH(QString, segment);
        QCOMPARE(OnlineLyricsStore::safeSegment(identity), segment);
    }

    // Whatever the server and user are called, the index stays inside the
    // store's own folder, one folder per server and per user.
    void noIdentityWritesOutsideTheStore_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::newRow("dot dot both") << ".." << "..";
        QTest::newRow("dot and dot dot") << "." << "..";
        QTest::newRow("empty and dot") << "" << ".";
        QTest::newRow("traversal text") << "../../etc" << "../x";
        QTest::newRow("slashes only") << "///" << "\\\\";
    }
    // Checks the computed path first and then where a real save puts its file, since either could
    // be wrong on its own.
    void noIdentityWritesOutsideTheStore() {
        QFETCH(QString, server);
        QFETCH(QString, user);
        const QString base = _dir->filePath(QStringLiteral("base"));
        const QString root = QDir::cleanPath(base + QStringLiteral("/moravine-online-lyrics"));
        const QString directory = OnlineLyricsStore::directoryFor(base, server, user);
        QCOMPARE(QDir::cleanPath(directory), directory);  // no . or .. segment left to resolve
        QVERIFY2(directory.startsWith(root + QLatin1Char('/')), qPrintable(directory));
        // One slash after the root means exactly two segments, server and user, so neither name
        // has added or swallowed a level.
        QCOMPARE(directory.mid(root.size() + 1).count(QLatin1Char('/')), 1);

        auto store = std::make_shared<OnlineLyricsStore>(directory);
        awaitTask(store->save(entry(QStringLiteral("t1"), QStringLiteral("[00:01.00]A"))));
        QVERIFY(QFile::exists(directory + QStringLiteral("/index.json")));
        // An index here or in the base folder would mean that a name had resolved to the parent
        // and that accounts could share one file.
        QVERIFY(!QFile::exists(root + QStringLiteral("/index.json")));
        QVERIFY(!QFile::exists(base + QStringLiteral("/index.json")));
    }

    void saveAndReadBack() {
        auto store = newStore();
        // Reading before any index exists gives no value and does not throw.
        QVERIFY(!awaitTask(store->read(QStringLiteral("t1"))));
        const OnlineLyricsOverride saved = entry(QStringLiteral("t1"), QStringLiteral("[00:01.00]A"), 5);
        awaitTask(store->save(saved));
        // This read may be served from memory, which is why the check is repeated below with a
        // second store object.
        QCOMPARE(awaitTask(store->read(QStringLiteral("t1"))), std::optional(saved));

        // Another store object reads the file.
        const std::optional<OnlineLyricsOverride> reread = awaitTask(newStore()->read(QStringLiteral("t1")));
        QVERIFY(reread);
        QCOMPARE(reread->content, saved.content);
        QCOMPARE(reread->source, saved.source);
        QCOMPARE(reread->savedAt, saved.savedAt);
        const QJsonObject index = QJsonDocument::fromJson(readFile(store->indexPath())).object();
        // The index is a map from track id to entry, and the id is stored again inside the entry.
        QCOMPARE(index.keys(), QStringList{"t1"});
        QCOMPARE(index.value("t1").toObject().value("trackId").toString(), QStringLiteral("t1"));
        // No temporary file is left behind.
        QCOMPARE(QDir(storeDir()).entryList(QDir::Files), QStringList{"index.json"});
    }

    void badIndexes_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The element looks like a valid entry for t1, but the top level has to be a map, so the
        // whole file counts as empty.
        QTest::newRow("a list") << QByteArray("[{\"trackId\":\"t1\",\"content\":\"A\"}]");
        QTest::newRow("not JSON") << QByteArray("{not json");
        QTest::newRow("empty file") << QByteArray();
    }
    void badIndexes() {
        QFETCH(QByteArray, bytes);
        writeFile(storeDir() + QStringLiteral("/index.json"), bytes);
        auto store = newStore();
        QVERIFY(!awaitTask(store->read(QStringLiteral("t1"))));
        // The next save rewrites it.
        awaitTask(store->save(entry(QStringLiteral("t2"), QStringLiteral("B"))));
        QVERIFY(QJsonDocument::fromJson(readFile(store->indexPath())).isObject());
    }

    void entriesAreCheckedOneByOne() {
        // A missing or unusable trackId or content drops the entry, while a bad source or savedAt
        // only falls back to a default. One bad entry does not cost the others: t1 and t5 are
        // still read.
        const QJsonObject index{
            {"ignored-key", QJsonObject{{"trackId", "t1"}, {"content", "A"}, {"savedAt", "yesterday"}}},
            {"no-id", QJsonObject{{"content", "B"}}},
            {"t3", QJsonObject{{"trackId", "t3"}, {"content", 42}}},
            {"t4", QJsonObject{{"trackId", "t4"}, {"content", "   "}}},
            {"t5", QJsonObject{{"trackId", "t5"}, {"content", "E"}, {"source", 7}, {"savedAt", "2024-05-06T07:08:09.123"}}},
            {"t6", "not a map"},
        };
        writeFile(storeDir() + QStringLiteral("/index.json"), QJsonDocument(index).toJson());
        auto store = newStore();
        const auto t1 = awaitTask(store->read(QStringLiteral("t1")));
        QVERIFY(t1);  // filed under its own track id
        // "yesterday" is not a date, so the entry stays and gets local midnight of 1 January 1970.
        QCOMPARE(t1->savedAt, QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime));
        // The map key is not used in place of a missing trackId.
        QVERIFY(!awaitTask(store->read(QStringLiteral("no-id"))));
        QVERIFY(!awaitTask(store->read(QStringLiteral("t3"))));
        QVERIFY(!awaitTask(store->read(QStringLiteral("t4"))));  // blank content is never an override
        const auto t5 = awaitTask(store->read(QStringLiteral("t5")));
        QVERIFY(t5);
        // The number 7 is not turned into text; the source becomes empty.
        QCOMPARE(t5->source, QString());
        // A time without a zone is read as local time, and its milliseconds are kept.
        QCOMPARE(t5->savedAt, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 123), Qt::LocalTime));
    }

    // Content of exactly the maximum length is saved, while one character more or nothing but
    // white space is ignored. Those saves still finish without an exception, so a caller is not
    // told that nothing was stored.
    void contentLimits() {
        auto store = newStore();
        awaitTask(store->save(entry(QStringLiteral("exact"), QString(OnlineLyricsStore::maxContentLength, u'x'))));
        awaitTask(store->save(entry(QStringLiteral("over"), QString(OnlineLyricsStore::maxContentLength + 1, u'x'))));
        awaitTask(store->save(entry(QStringLiteral("blank"), QStringLiteral(" \n\t\u3000"))));
        const QJsonObject index = QJsonDocument::fromJson(readFile(store->indexPath())).object();
        QCOMPARE(index.keys(), QStringList{"exact"});
    }

    // The limit is 200 entries and the smallest savedAt goes first. t1 is the oldest by time but
    // the last one saved in the loop, so eviction by save order would remove t200 and fail the
    // test.
    void the201stEntryEvictsTheOldest() {
        auto store = newStore();
        // Saved newest first, so that age and save order differ.
        for (int i = 200; i >= 1; --i)
            store->save(entry(QStringLiteral("t%1").arg(i), QStringLiteral("L%1").arg(i), i));
        // Awaiting this save is enough, because it runs after the 200 started before it.
        awaitTask(store->save(entry(QStringLiteral("t201"), QStringLiteral("L201"), 201)));
        QCOMPARE(QJsonDocument::fromJson(readFile(store->indexPath())).object().size(), 200);
        QVERIFY(!awaitTask(store->read(QStringLiteral("t1"))));

        // A second store shows that the eviction reached the file and did not only happen in
        // memory; t2, the next oldest, must still be there.
        auto reopened = newStore();
        QVERIFY(!awaitTask(reopened->read(QStringLiteral("t1"))));
        QVERIFY(awaitTask(reopened->read(QStringLiteral("t2"))));
        QVERIFY(awaitTask(reopened->read(QStringLiteral("t201"))));
    }

    void savingTwiceKeepsTheLater() {
        auto store = newStore();
        store->save(entry(QStringLiteral("t1"), QStringLiteral("first"), 1));
        // Started while the first save may still be pending. The later call has to win and replace
        // the entry under the same id, not add a second one.
        awaitTask(store->save(entry(QStringLiteral("t1"), QStringLiteral("second"), 2)));
        const QJsonObject index = QJsonDocument::fromJson(readFile(store->indexPath())).object();
        QCOMPARE(index.size(), 1);
        QCOMPARE(awaitTask(newStore()->read(QStringLiteral("t1")))->content, QStringLiteral("second"));
    }

    // Saves started together are written one after another in call order:
    // the last write holds every entry.
    void savesAreChained() {
        auto store = newStore();
        QList<QString> seen;
        // The hook reads the temporary file just before it replaces the index, which captures the
        // content of every single write. The list is captured by reference and stays valid because
        // the last save is awaited within this test.
        auto recording = std::make_shared<OnlineLyricsStore>(storeDir(), [&seen](const QString &temporary) {
            seen.append(QString::fromUtf8(readFile(temporary)));
        });
        for (int i = 0; i < 5; ++i) recording->save(entry(QStringLiteral("t%1").arg(i), QStringLiteral("L%1").arg(i), i));
        awaitTask(recording->save(entry(QStringLiteral("t5"), QStringLiteral("L5"), 5)));
        // Six saves must give six writes, none merged or dropped. Write i holds i + 1 entries: the
        // first has only t0, the sixth has t0 to t5.
        QCOMPARE(seen.size(), 6);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(QJsonDocument::fromJson(seen[i].toUtf8()).object().size(), i + 1);
        QCOMPARE(QJsonDocument::fromJson(readFile(recording->indexPath())).object().size(), 6);
    }

    // A save interrupted after the temporary file is written and before it
    // replaces the index leaves the old index whole; later saves still run.
    void interruptedSaveLeavesTheOldIndex() {
        // Saved through a separate store object, so the store under test has to load this entry
        // from the file.
        awaitTask(newStore()->save(entry(QStringLiteral("old"), QStringLiteral("old lyrics"))));
        const QByteArray before = readFile(storeDir() + QStringLiteral("/index.json"));

        // Captured by reference, so the same store can fail once and then save normally after the
        // flag is cleared.
        bool interrupt = true;
        QString temporaryContent;
        auto store = newStore([&](const QString &temporary) {
            if (!interrupt) return;
            temporaryContent = QString::fromUtf8(readFile(temporary));
            throw InterruptedSave();
        });
        bool failed = false;
        try {
            awaitTask(store->save(entry(QStringLiteral("new"), QStringLiteral("new lyrics"))));
        } catch (const InterruptedSave &) {
            failed = true;
        }
        QVERIFY(failed);
        QVERIFY(temporaryContent.contains(QStringLiteral("new lyrics")));  // the new index was written in full
        // Compared byte for byte, so even a rewrite with equal content but different formatting
        // would be noticed.
        QCOMPARE(readFile(storeDir() + QStringLiteral("/index.json")), before);
        // Fresh stores see only the file, where the interrupted entry must be missing and the old
        // one still readable.
        QVERIFY(!awaitTask(newStore()->read(QStringLiteral("new"))));
        QVERIFY(awaitTask(newStore()->read(QStringLiteral("old"))));
        // The store object keeps the entry in memory, and the next save writes it.
        QVERIFY(awaitTask(store->read(QStringLiteral("new"))));
        interrupt = false;
        awaitTask(store->save(entry(QStringLiteral("newer"), QStringLiteral("newer lyrics"))));
        // The three are "old" from the file, "new" kept in memory from the interrupted save, and
        // "newer".
        QCOMPARE(QJsonDocument::fromJson(readFile(store->indexPath())).object().size(), 3);
    }

    // A folder that cannot be made fails that save only.
    void writeFailureReachesOnlyTheCaller() {
        // A plain file takes the name "blocked", so the folder blocked/user cannot be created
        // below it and the save has to fail.
        writeFile(_dir->filePath(QStringLiteral("blocked")), "a file where the folder should be");
        auto store = std::make_shared<OnlineLyricsStore>(_dir->filePath(QStringLiteral("blocked/user")));
        QVERIFY_THROWS_EXCEPTION(OnlineLyricsStoreError,
                                 awaitTask(store->save(entry(QStringLiteral("t1"), QStringLiteral("A")))));
        // The failed save still leaves its entry in memory, so the lyrics can be read for as long
        // as this store object lives.
        QVERIFY(awaitTask(store->read(QStringLiteral("t1"))));
        // The second save is attempted and reports its own error, so an earlier failure neither
        // blocks the chain nor hides later ones.
        QVERIFY_THROWS_EXCEPTION(OnlineLyricsStoreError,
                                 awaitTask(store->save(entry(QStringLiteral("t2"), QStringLiteral("B")))));
    }
};

MORAVINE_TEST_CORE_MAIN(TstOnlineLyricsStore)
#include "tst_online_lyrics_store.moc"
