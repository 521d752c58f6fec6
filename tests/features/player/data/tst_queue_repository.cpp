// The stored queue: keys per scope, the fixed record form, and lenient
// reading that skips one bad record without losing the rest.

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

}  // namespace

class QueueRepositoryTest : public QObject {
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
};

MORAVINE_TEST_CORE_MAIN(QueueRepositoryTest)
#include "tst_queue_repository.moc"
