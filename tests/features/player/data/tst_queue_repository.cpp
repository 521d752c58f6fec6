// The stored queue: keys per scope, the fixed record form, and lenient
// reading that skips one bad record without losing the rest.

#include "features/player/data/queue_repository.h"

#include "core/diagnostics/diag_log.h"
#include "core/storage/preference_store.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <map>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;

namespace {

// Builds a track with only an id and a title, so the other fields keep their defaults and the
// record written for it is the shortest form.
Track track(const QString &id) {
    Track t(id, QStringLiteral("Title ") + id);
    return t;
}

}  // namespace

// Qt Test calls init() before each test function and again before each of its data rows, so a slot
// gets a new store object every time. Slots that need another write mode build their own store
// instead.
class QueueRepositoryTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    std::shared_ptr<PreferenceStore> _store;

private slots:
    void init() {
        // The file is named after the test function, not the data row, so rows of one function
        // share a path. A row therefore has to write the key it reads and not count on an empty
        // store.
        _store = std::make_shared<PreferenceStore>(
            _tmp.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction())));
    }

    void keys_data() {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<bool>("hasScope");
        QTest::addColumn<QString>("records");
        QTest::addColumn<QString>("ids");
        QTest::newRow("none") << QString() << false << "player.queue.v1" << "player.queue.ids.v1";
        // A scope that is present but blank must fall back to the unscoped v1 keys. A real scope
        // goes to v2 with the trimmed text appended, so " abc " ends in ".v2.abc".
        QTest::newRow("blank") << "   " << true << "player.queue.v1" << "player.queue.ids.v1";
        QTest::newRow("scoped, trimmed") << " abc " << true << "player.queue.v2.abc" << "player.queue.ids.v2.abc";
    }
    void keys() {
        QFETCH(QString, scope);
        QFETCH(bool, hasScope);
        QFETCH(QString, records);
        QFETCH(QString, ids);
        // A QString column cannot tell a missing scope from an empty one, so the separate flag
        // decides whether the key gets a value or std::nullopt.
        const PersistenceScopeKey key = hasScope ? PersistenceScopeKey(scope) : std::nullopt;
        QCOMPARE(StoredQueueRepository::recordsKey(key), records);
        QCOMPARE(StoredQueueRepository::idsKey(key), ids);
    }

    void recordsKeepTheirKeyOrderAndReadBack() {
        // The quotes in the title make the writer escape text, and the read back below proves that
        // the escapes are undone.
        Track full(QStringLiteral("7"), QStringLiteral("Song \"A\""));
        full.artist = QStringLiteral("Artist");
        full.album = QStringLiteral("Album");
        full.genres = {QStringLiteral("Pop"), QStringLiteral("Rock")};
        full.durationSeconds = 201;
        full.streamUrl = QStringLiteral("/s/7");
        full.artworkUrl = QStringLiteral("/art/7");
        full.fileName = QStringLiteral("a.flac");
        full.extension = QStringLiteral("flac");
        full.path = QStringLiteral("/music/a.flac");
        full.sampleRateHz = 44100;
        // Larger than 32 bits can hold (4294967295 at most), so a size narrowed to int on the way
        // out or back would fail the comparisons.
        full.sizeBytes = 123456789012;
        full.bitrateKbps = 900;
        full.cueOffsetMs = 1000;
        full.cueDurationMs = 201000;
        full.parentPath = QStringLiteral("/music/cue.flac");
        const QString expected = QStringLiteral(
            "{\"id\":\"7\",\"title\":\"Song \\\"A\\\"\",\"artist\":\"Artist\",\"album\":\"Album\","
            "\"genres\":[\"Pop\",\"Rock\"],\"durationSeconds\":201,\"streamUrl\":\"/s/7\","
            "\"artworkUrl\":\"/art/7\",\"fileName\":\"a.flac\",\"extension\":\"flac\","
            "\"path\":\"/music/a.flac\",\"sampleRateHz\":44100,\"sizeBytes\":123456789012,"
            "\"bitrateKbps\":900,\"cue_offset_ms\":1000,\"cue_duration_ms\":201000,"
            "\"parent_path\":\"/music/cue.flac\"}");
        // The comparison is on text, not on parsed JSON, so key order, spacing and the mix of
        // camelCase and snake_case names are all part of the stored form.
        QCOMPARE(queueTrackRecordJson(full), expected);
        // Unset fields are left out of the record, but an empty genre list is still written as [].
        QCOMPARE(queueTrackRecordJson(track("x")), QStringLiteral(R"({"id":"x","title":"Title x","genres":[]})"));

        StoredQueueRepository repository(_store);
        awaitTask(repository.saveQueue({full, track("x")}, QStringLiteral("s")));
        const auto loaded = awaitTask(repository.loadQueue(QStringLiteral("s")));
        // QCOMPARE leaves the function on failure, so first() below never runs on an empty list.
        QCOMPARE(loaded.size(), 2);
        const Track &read = loaded.first();
        QCOMPARE(read.id, full.id);
        QCOMPARE(read.title, full.title);
        QCOMPARE(read.genres, full.genres);
        QCOMPARE(read.durationSeconds, full.durationSeconds);
        QCOMPARE(read.sizeBytes, full.sizeBytes);
        QCOMPARE(read.cueOffsetMs, full.cueOffsetMs);
        QCOMPARE(read.cueDurationMs, full.cueDurationMs);
        QCOMPARE(read.parentPath, full.parentPath);
        QCOMPARE(read.sampleRateHz, full.sampleRateHz);
        // The records were saved under "s", so the unscoped queue must still be empty.
        QCOMPARE(awaitTask(repository.loadQueue(std::nullopt)).size(), 0);
    }

    void idValues_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("expected");
        // " a " trims to "a" and counts as a repeat, and the empty text is dropped, which leaves a
        // and b in the order they first appeared.
        QTest::newRow("trimmed, blanks and repeats dropped") << R"(["a"," a ","","b"])" << QStringList{"a", "b"};
        QTest::newRow("numbers as text") << R"([1, "2", 1])" << QStringList{"1", "2"};
        QTest::newRow("blank value") << "  " << QStringList{};
        QTest::newRow("not JSON") << "[a" << QStringList{};
        QTest::newRow("not an array") << R"({"a":1})" << QStringList{};
    }
    void idValues() {
        QFETCH(QString, stored);
        QFETCH(QStringList, expected);
        // Written directly under the unscoped key, past the repository's own save, so that reading
        // meets text in forms a save need not produce.
        _store->set(QStringLiteral("player.queue.ids.v1"), stored);
        StoredQueueRepository repository(_store);
        QCOMPARE(awaitTask(repository.loadQueueTrackIds(std::nullopt)), expected);
    }

    void recordValues_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("expected");
        // Of the five elements, the one without an id, the one with a blank id and the bare text
        // are dropped; a and b keep their order.
        QTest::newRow("object without id skipped")
            << R"([{"id":"a","title":"A"},{"title":"no id"},{"id":"  "},"text",{"id":"b","title":"B"}])"
            << QStringList{"a", "b"};
        // The middle record has a usable id, but its title is an array where text is expected.
        QTest::newRow("a damaged record costs only itself")
            << R"([{"id":"a","title":"A"},{"id":"bad","title":["not","text"]},{"id":"c","title":"C"}])"
            << QStringList{"a", "c"};
        QTest::newRow("not an array") << R"({"id":"a"})" << QStringList{};
        QTest::newRow("not JSON") << "[{" << QStringList{};
    }
    void recordValues() {
        QFETCH(QString, stored);
        QFETCH(QStringList, expected);
        _store->set(QStringLiteral("player.queue.v1"), stored);
        StoredQueueRepository repository(_store);
        QStringList ids;
        for (const Track &t : awaitTask(repository.loadQueue(std::nullopt))) ids << t.id;
        QCOMPARE(ids, expected);
        // The tag must match the row's name exactly: renaming the row alone would quietly switch
        // this check off.
        if (QTest::currentDataTag() == QLatin1String("a damaged record costs only itself"))
            QVERIFY(DiagLog::exportText().contains("queue_record_skipped"));
    }

    // Editing a long queue leaves the calling thread free: the records are
    // encoded on the store's writer, so a timer on this thread keeps
    // ticking while 20,000 of them are saved edit after edit, and the file
    // a fresh repository reads holds the last edit.
    void editingALongQueueLeavesTheEventLoopFree() {
        constexpr int count = 20000;
        constexpr int edits = 8;
        const QString path = _tmp.filePath(QStringLiteral("long-queue.json"));
        const PersistenceScopeKey scope = QStringLiteral("server|user");
        QList<Track> queue;
        queue.reserve(count);
        for (int i = 0; i < count; ++i) {
            Track t(QStringLiteral("track-%1").arg(i), QStringLiteral("Song \"%1\" of the long queue").arg(i));
            t.artist = QStringLiteral("Artist %1").arg(i % 300);
            t.album = QStringLiteral("Album %1").arg(i % 1200);
            t.genres = {QStringLiteral("Pop"), QStringLiteral("Rock")};
            t.durationSeconds = 120 + i % 240;
            t.streamUrl = QStringLiteral("/api/v1/tracks/track-%1/stream").arg(i);
            t.artworkUrl = QStringLiteral("/api/v1/tracks/track-%1/artwork").arg(i);
            t.path = QStringLiteral("/music/Artist %1/Album %2/%3.flac").arg(i % 300).arg(i % 1200).arg(i);
            t.sizeBytes = 30000000 + i;
            t.bitrateKbps = 900;
            queue << t;
        }
        // Each edit renames one more track and moves the last one to the
        // front; the lists are made before the clock runs, as the player
        // has its list at hand when it saves.
        QList<QList<Track>> versions;
        QList<QStringList> versionIds;
        QList<Track> edited = queue;
        for (int e = 0; e < edits; ++e) {
            // Positions run from 1000 to 7979, well inside the list. Each earlier move shifted the
            // tracks by one, so edit e renames track 1000 + 996 * e: eight different tracks, and
            // no title is overwritten by a later edit.
            edited[1000 + e * 997].title = QStringLiteral("Edited %1").arg(e);
            edited.move(edited.size() - 1, 0);
            // The stored list shares its data with edited until the next change detaches it, so
            // that copying also happens before the clock starts.
            versions << edited;
            QStringList ids;
            for (const Track &t : std::as_const(edited)) ids << t.id;
            versionIds << ids;
        }

        {
            // The inner block ends the life of this store and its repository before the file is
            // read again.
            auto store = std::make_shared<PreferenceStore>(path, PreferenceWriteMode::background);
            StoredQueueRepository repository(store);
            QElapsedTimer clock;
            qint64 last = 0;
            qint64 longest = 0;
            QTimer ticker;
            ticker.setTimerType(Qt::PreciseTimer);
            ticker.setInterval(4);
            // Records the longest gap between two ticks. A blocked thread delays the tick, so a
            // stall of 80 ms shows up as a gap of at least 80.
            connect(&ticker, &QTimer::timeout, this, [&] {
                const qint64 now = clock.elapsed();
                longest = std::max(longest, now - last);
                last = now;
            });
            clock.start();
            ticker.start();
            for (int e = 0; e < edits; ++e) {
                awaitTask(repository.saveQueueTrackIds(versionIds.at(e), scope));
                awaitTask(repository.saveQueue(versions.at(e), scope));
                // The event loop itself (QTest::qWait sleeps between turns).
                QEventLoop loop;
                // Twelve milliseconds leave room for about three ticks between edits.
                QTimer::singleShot(12, &loop, &QEventLoop::quit);
                loop.exec();
            }
            const qint64 now = clock.elapsed();
            // Counts the stretch since the last tick too; a stall at the very end would otherwise
            // go unseen.
            longest = std::max(longest, now - last);
            ticker.stop();
            QVERIFY2(longest <= 50, qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(longest)));
            // Flushing comes after the measurement, so time spent waiting here does not count as a
            // stall.
            QVERIFY(store->flush());
        }

        // A second store on the same path has to take its values from the file, not from the first
        // store's memory.
        auto reread = std::make_shared<PreferenceStore>(path, PreferenceWriteMode::background);
        StoredQueueRepository fresh(reread);
        const QList<Track> loaded = awaitTask(fresh.loadQueue(scope));
        QCOMPARE(loaded.size(), qsizetype(count));
        // Eight moves to the front, starting with track-19999, leave track-19992 first.
        QCOMPARE(loaded.first().id, versions.last().first().id);
        // The edits build on each other, so the last version must hold all eight titles.
        for (int e = 0; e < edits; ++e) {
            const QString title = QStringLiteral("Edited %1").arg(e);
            const auto at = std::find_if(loaded.cbegin(), loaded.cend(), [&](const Track &t) { return t.title == title; });
            QVERIFY2(at != loaded.cend(), qPrintable(title));
        }
        // Checks order deep in the list: after eight moves, position 10000 holds track-9992.
        QCOMPARE(loaded.at(count / 2).path, versions.last().at(count / 2).path);
        QCOMPARE(awaitTask(fresh.loadQueueTrackIds(scope)).first(), versions.last().first().id);
    }

    void clearingRemovesBothValues() {
        StoredQueueRepository repository(_store);
        awaitTask(repository.saveQueueTrackIds({"a"}, QStringLiteral("s")));
        awaitTask(repository.saveQueue({track("a")}, QStringLiteral("s")));
        awaitTask(repository.saveQueueTrackIds({"z"}, std::nullopt));
        awaitTask(repository.clearQueue(QStringLiteral("s")));
        // Three values were saved. Clearing "s" removes its ids and its records, and the unscoped
        // ids must be the one key left under the prefix.
        QVERIFY(_store->keys("player.queue.").size() == 1);
        QVERIFY(_store->contains("player.queue.ids.v1"));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included here,
// after the class.
MORAVINE_TEST_CORE_MAIN(QueueRepositoryTest)
#include "tst_queue_repository.moc"
