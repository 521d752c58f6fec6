// The stored queue: keys per scope, the fixed record form, lenient reading
// that skips one bad record without losing the rest, and the player's
// ordered, de-duplicated writes.

#include "features/player/application/playback_persistence.h"
#include "features/player/data/queue_repository.h"

#include "core/diagnostics/diag_log.h"
#include "core/storage/preference_store.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QTemporaryDir>

#include <map>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;

namespace {

Track track(const QString &id) {
    Track t(id, QStringLiteral("Title ") + id);
    return t;
}

// Counts the writes that reach the store and can be made to fail.
class CountingRepository : public StoredQueueRepository {
public:
    using StoredQueueRepository::StoredQueueRepository;
    int idWrites = 0;
    int recordWrites = 0;
    int clears = 0;
    // The next this many id writes fail.
    int failIds = 0;
    QStringList order;

    QCoro::Task<void> saveQueueTrackIds(QStringList ids, PersistenceScopeKey scope) override {
        ++idWrites;
        order << QStringLiteral("ids:") + ids.join(',');
        if (failIds > 0) {
            --failIds;
            throw std::runtime_error("disk full");
        }
        auto awaited1 = StoredQueueRepository::saveQueueTrackIds(ids, scope);
        co_await std::move(awaited1);
    }
    QCoro::Task<void> saveQueue(QList<Track> tracks, PersistenceScopeKey scope) override {
        ++recordWrites;
        order << QStringLiteral("records:%1").arg(tracks.size());
        auto awaited2 = StoredQueueRepository::saveQueue(tracks, scope);
        co_await std::move(awaited2);
    }
    QCoro::Task<void> clearQueue(PersistenceScopeKey scope) override {
        ++clears;
        order << QStringLiteral("clear");
        auto awaited3 = StoredQueueRepository::clearQueue(scope);
        co_await std::move(awaited3);
    }
};

}  // namespace

class QueuePersistenceTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    std::shared_ptr<PreferenceStore> _store;

private slots:
    void init() {
        _store = std::make_shared<PreferenceStore>(
            _tmp.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction())));
    }

    void keys_data() {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<bool>("hasScope");
        QTest::addColumn<QString>("records");
        QTest::addColumn<QString>("ids");
        QTest::newRow("none") << QString() << false << "player.queue.v1" << "player.queue.ids.v1";
        QTest::newRow("blank") << "   " << true << "player.queue.v1" << "player.queue.ids.v1";
        QTest::newRow("scoped, trimmed") << " abc " << true << "player.queue.v2.abc" << "player.queue.ids.v2.abc";
    }
    void keys() {
        QFETCH(QString, scope);
        QFETCH(bool, hasScope);
        QFETCH(QString, records);
        QFETCH(QString, ids);
        const PersistenceScopeKey key = hasScope ? PersistenceScopeKey(scope) : std::nullopt;
        QCOMPARE(StoredQueueRepository::recordsKey(key), records);
        QCOMPARE(StoredQueueRepository::idsKey(key), ids);
    }

    void recordsKeepTheirKeyOrderAndReadBack() {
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
        QCOMPARE(queueTrackRecordJson(full), expected);
        QCOMPARE(queueTrackRecordJson(track("x")), QStringLiteral(R"({"id":"x","title":"Title x","genres":[]})"));

        StoredQueueRepository repository(_store);
        awaitTask(repository.saveQueue({full, track("x")}, QStringLiteral("s")));
        const auto loaded = awaitTask(repository.loadQueue(QStringLiteral("s")));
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
        QCOMPARE(awaitTask(repository.loadQueue(std::nullopt)).size(), 0);
    }

    void idValues_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("trimmed, blanks and repeats dropped") << R"(["a"," a ","","b"])" << QStringList{"a", "b"};
        QTest::newRow("numbers as text") << R"([1, "2", 1])" << QStringList{"1", "2"};
        QTest::newRow("blank value") << "  " << QStringList{};
        QTest::newRow("not JSON") << "[a" << QStringList{};
        QTest::newRow("not an array") << R"({"a":1})" << QStringList{};
    }
    void idValues() {
        QFETCH(QString, stored);
        QFETCH(QStringList, expected);
        _store->set(QStringLiteral("player.queue.ids.v1"), stored);
        StoredQueueRepository repository(_store);
        QCOMPARE(awaitTask(repository.loadQueueTrackIds(std::nullopt)), expected);
    }

    void recordValues_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("object without id skipped")
            << R"([{"id":"a","title":"A"},{"title":"no id"},{"id":"  "},"text",{"id":"b","title":"B"}])"
            << QStringList{"a", "b"};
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
        if (QTest::currentDataTag() == QLatin1String("a damaged record costs only itself"))
            QVERIFY(DiagLog::exportText().contains("queue_record_skipped"));
    }

    void clearingRemovesBothValues() {
        StoredQueueRepository repository(_store);
        awaitTask(repository.saveQueueTrackIds({"a"}, QStringLiteral("s")));
        awaitTask(repository.saveQueue({track("a")}, QStringLiteral("s")));
        awaitTask(repository.saveQueueTrackIds({"z"}, std::nullopt));
        awaitTask(repository.clearQueue(QStringLiteral("s")));
        QVERIFY(_store->keys("player.queue.").size() == 1);
        QVERIFY(_store->contains("player.queue.ids.v1"));
    }

    void repeatedSavesOfTheSameQueueWriteOnce() {
        auto repository = std::make_shared<CountingRepository>(_store);
        QueuePersistence persistence([repository] { return repository; });
        std::map<QString, Track> cache{{"a", track("a")}, {"b", track("b")}};
        auto lookup = [&cache](const QString &id) -> std::optional<Track> {
            const auto found = cache.find(id);
            if (found == cache.end()) return std::nullopt;
            return found->second;
        };
        awaitTask(persistence.persist({"a", "b"}, lookup, QStringLiteral("s")));
        // Selecting another track of the same queue.
        awaitTask(persistence.persist({"a", "b"}, lookup, QStringLiteral("s")));
        QCOMPARE(repository->idWrites, 1);
        QCOMPARE(repository->recordWrites, 1);
        // Adding a track writes both values once; blank ids are dropped.
        awaitTask(persistence.persist({"a", "b", " ", "c"}, lookup, QStringLiteral("s")));
        QCOMPARE(repository->idWrites, 2);
        QCOMPARE(repository->recordWrites, 2);
        QCOMPARE(awaitTask(repository->loadQueueTrackIds(QStringLiteral("s"))), (QStringList{"a", "b", "c"}));
        // Only cached tracks are stored as records.
        QCOMPARE(awaitTask(repository->loadQueue(QStringLiteral("s"))).size(), 2);
        // The same ids under another scope are written.
        awaitTask(persistence.persist({"a", "b", "c"}, lookup, QStringLiteral("t")));
        QCOMPARE(repository->idWrites, 3);
    }

    void writesRunInOrderAndAFailureDoesNotBlockTheNext() {
        auto repository = std::make_shared<CountingRepository>(_store);
        QueuePersistence persistence([repository] { return repository; });
        repository->failIds = 1;
        auto first = persistence.persist({"a"}, {}, std::nullopt);
        auto clear = persistence.clear(std::nullopt);
        auto second = persistence.persist({"a"}, {}, std::nullopt);  // written again after the clear
        awaitTask(std::move(first));
        awaitTask(std::move(clear));
        awaitTask(std::move(second));
        QCOMPARE(repository->order, (QStringList{"ids:a", "clear", "ids:a", "records:0"}));
        QVERIFY(DiagLog::exportText().contains("queue_save_failed"));
    }

    void loadFallsBackToTheRecordsIds() {
        auto repository = std::make_shared<StoredQueueRepository>(_store);
        awaitTask(repository->saveQueue({track("r1"), track("r2")}, std::nullopt));
        QueuePersistence persistence([repository] { return repository; });
        const auto stored = awaitTask(persistence.load(std::nullopt));
        QCOMPARE(stored.ids, (QStringList{"r1", "r2"}));
        QCOMPARE(stored.tracks.size(), 2);
    }
};

MORAVINE_TEST_CORE_MAIN(QueuePersistenceTest)
#include "tst_queue_persistence.moc"
