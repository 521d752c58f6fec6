// The resume point: the local keys, the server's copy through the fake
// server (windowed uploads, the 413 pause), and the merge of the two with
// the roaming switch.

#include "features/player/data/playback_resume_repository.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/storage/preference_store.h"
#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/fake_playback_routes.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using namespace std::chrono_literals;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;

namespace {

// The number in an id is its index, so tests can name a place in the queue by its id: t4800 sits
// at index 4800.
QStringList numberedIds(int count) {
    QStringList ids;
    for (int i = 0; i < count; ++i) ids << QStringLiteral("t%1").arg(i);
    return ids;
}

// A snapshot without a time gets the clock's time when the stored repository saves it, so tests
// that leave it out expect _now on loading.
PlaybackResumeSnapshot snapshotOf(const QString &trackId, std::chrono::milliseconds position, QStringList queue,
                                  int index, std::optional<QDateTime> updatedAt = std::nullopt,
                                  std::optional<std::chrono::milliseconds> duration = std::nullopt) {
    PlaybackResumeSnapshot snapshot;
    snapshot.trackId = trackId;
    snapshot.position = position;
    snapshot.queueTrackIds = std::move(queue);
    snapshot.currentIndex = index;
    snapshot.updatedAt = std::move(updatedAt);
    snapshot.duration = duration;
    return snapshot;
}

QDateTime at(const char *iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC(); }

}  // namespace

// Works on three repositories: one that keeps the point in preference stores, one that talks to
// the server, and one that joins these two. Local reads and writes can be followed in the stores'
// keys, uploads in the fake server's last request and counters.
class PlaybackResumeRepositoryTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    // One server for the whole class, started once. init clears its routes and requests, so a test
    // must register the routes it needs.
    FakeMoravineServer _server;
    std::shared_ptr<HttpClient> _client;
    std::shared_ptr<PreferenceStore> _store;
    // Tests move time by assigning this; nothing here reads the real clock.
    QDateTime _now;
    UtcClock _clock;

private slots:
    void initTestCase() { QVERIFY(_server.listen()); }

    void init() {
        _server.resetRoutes();
        _server.clearRequests();
        HttpClientOptions options;
        options.baseUrl = _server.baseUrl().toString();
        _client = std::make_shared<HttpClient>(options);
        // Named after the test function alone, so the rows of a data-driven test share one file,
        // and values from an earlier row are there unless the next row overwrites them.
        _store = std::make_shared<PreferenceStore>(
            _tmp.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction())));
        _now = at("2026-03-01T10:00:00Z");
        // Reads _now at each call, so repositories built earlier in a test follow later changes to
        // it.
        _clock = [this]() { return _now; };
    }

    // ---- windowing ------------------------------------------------------------

    void uploadWindow_data() {
        // A window has at most 1000 ids and starts 500 before the current track, moved as needed
        // to stay inside the queue. windowIndex is the track's place inside the window.
        QTest::addColumn<int>("queueLength");
        QTest::addColumn<QString>("trackId");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("firstId");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("windowIndex");
        // 4800 - 500 is 4300, but only 700 ids follow from there. The start moves back to 5000 -
        // 1000 = 4000, and the index becomes 4800 - 4000 = 800.
        QTest::newRow("near the end") << 5000 << "t4800" << 4800 << "t4000" << 1000 << 800;
        // 100 - 500 is below zero, so the window starts at 0 and the index stays 100.
        QTest::newRow("near the start") << 5000 << "t100" << 100 << "t0" << 1000 << 100;
        QTest::newRow("centred") << 5000 << "t2000" << 2000 << "t1500" << 1000 << 500;
        // Index 7 holds t7, not the current track. The id decides: t3000 is found at 3000, which
        // gives the start 2500 and the index 500.
        QTest::newRow("stale index finds the track") << 5000 << "t3000" << 7 << "t2500" << 1000 << 500;
        QTest::newRow("short queue unchanged") << 10 << "t3" << 3 << "t0" << 10 << 3;
        // The track is put in front of the 10 ids, which makes 11 with index 0; the given index 4
        // is dropped.
        QTest::newRow("track not queued goes in front") << 10 << "x" << 4 << "x" << 11 << 0;
        // The limit is inclusive: 1000 ids are sent as they are, even with the track in the last
        // place.
        QTest::newRow("exactly 1000 kept") << 1000 << "t999" << 999 << "t0" << 1000 << 999;
    }
    void uploadWindow() {
        QFETCH(int, queueLength);
        QFETCH(QString, trackId);
        QFETCH(int, index);
        QFETCH(QString, firstId);
        QFETCH(int, length);
        QFETCH(int, windowIndex);
        const auto windowed = windowResumeSnapshot(snapshotOf(trackId, 5s, numberedIds(queueLength), index));
        QCOMPARE(windowed.queueTrackIds.size(), length);
        QCOMPARE(windowed.queueTrackIds.first(), firstId);
        QCOMPARE(windowed.currentIndex, windowIndex);
        // The rule behind all rows: the index in the window must point at the current track,
        // whatever index came in.
        QCOMPARE(windowed.queueTrackIds.at(windowIndex), trackId);
        QCOMPARE(windowed.position, 5s);
    }

    void localFilesStayOffTheServer() {
        auto backend = test::registerPlaybackRoutes(_server);
        auto repository = std::make_shared<HttpPlaybackResumeRepository>(_client, _clock);
        const QStringList queue{QStringLiteral("t1"), QStringLiteral("local:/home/me/a.flac"), QStringLiteral("t2")};
        // A local current track: nothing is uploaded.
        awaitTask(repository->save(snapshotOf("local:/home/me/a.flac", 5s, queue, 1), std::nullopt));
        // With a local track as the current one there is no id the server could resume, so the
        // save ends without a request.
        QCOMPARE(backend->progressPuts, 0);
        // A server track: the local ids leave the queue and the index follows.
        awaitTask(repository->save(snapshotOf("t2", 5s, queue, 2), std::nullopt));
        QCOMPARE(backend->progressPuts, 1);
        const QJsonObject body = _server.lastRequest(HttpPlaybackResumeRepository::path).jsonObject();
        QCOMPARE(body.value("queue_track_ids").toArray(), (QJsonArray{QStringLiteral("t1"), QStringLiteral("t2")}));
        // Index 2 in the full queue becomes 1 once the local id before it is gone. Sending 2 would
        // point past the end of the two ids.
        QCOMPARE(body.value("current_index").toInt(), 1);
    }

    void fiveThousandQueueIdsUploadAWindowOfOneThousand() {
        auto backend = test::registerPlaybackRoutes(_server);
        auto repository = std::make_shared<HttpPlaybackResumeRepository>(_client, _clock);
        awaitTask(repository->save(snapshotOf("t4800", 70s, numberedIds(5000), 4800), std::nullopt));
        const QJsonObject body = _server.lastRequest(HttpPlaybackResumeRepository::path).jsonObject();
        const QJsonArray queue = body.value("queue_track_ids").toArray();
        QCOMPARE(queue.size(), 1000);
        QCOMPARE(queue.first().toString(), QStringLiteral("t4000"));
        // The window runs from t4000 to t4999, a full 1000 ids, so the upload is cut by the same
        // rule as windowResumeSnapshot.
        QCOMPARE(queue.last().toString(), QStringLiteral("t4999"));
        QCOMPARE(body.value("current_index").toInt(), 800);
        QCOMPARE(body.value("position_ms").toInteger(), 70000);
        QCOMPARE(body.value("track_id").toString(), QStringLiteral("t4800"));
        QCOMPARE(backend->progressPuts, 1);

        // What the server keeps reads back as a snapshot with its time.
        const auto loaded = awaitTask(repository->load(std::nullopt));
        QVERIFY(loaded);
        QCOMPARE(loaded->trackId, QStringLiteral("t4800"));
        QCOMPARE(loaded->queueTrackIds.size(), 1000);
        QCOMPARE(loaded->currentIndex, 800);
        // The snapshot was saved without a time, so this one was added on the way through the
        // server.
        QVERIFY(loaded->updatedAt.has_value());
        QCOMPARE(loaded->duration, std::nullopt);
    }

    void payloadTooLargePausesUploadsForTenMinutes() {
        auto backend = test::registerPlaybackRoutes(_server);
        // 800 ids are fewer than a window, so they are sent whole, and this lower limit makes the
        // fake server refuse them.
        backend->maxQueueTrackIds = 500;
        auto repository = std::make_shared<HttpPlaybackResumeRepository>(_client, _clock);

        // The refusal does not throw: the repository notes the end of the pause and the save
        // finishes normally, unlike the other failures tested further down.
        awaitTask(repository->save(snapshotOf("t1", 1s, numberedIds(800), 1), std::nullopt));
        QCOMPARE(_server.requestCount(HttpPlaybackResumeRepository::path), 1);
        // Ten minutes from the clock's 10:00:00.
        QCOMPARE(repository->uploadPausedUntil(), std::optional(at("2026-03-01T10:10:00Z")));
        QVERIFY(DiagLog::exportText().contains("playback_progress_upload_rejected_payload_too_large"));
        QVERIFY(DiagLog::exportText().contains("cooldown_minutes: 10"));

        // The server would accept uploads again from here, so only the repository's own pause can
        // hold the next one back.
        backend->maxQueueTrackIds = 0;
        _now = at("2026-03-01T10:09:59Z");
        awaitTask(repository->save(snapshotOf("t2", 2s, numberedIds(10), 2), std::nullopt));
        // One second before the pause ends the count is still 1: the save was skipped without
        // asking the server and left only a log entry.
        QCOMPARE(_server.requestCount(HttpPlaybackResumeRepository::path), 1);
        QVERIFY(DiagLog::exportText().contains("playback_progress_upload_skipped_payload_rejected"));

        // The end itself is no longer part of the pause, so a save at exactly 10:10:00 is sent.
        _now = at("2026-03-01T10:10:00Z");
        awaitTask(repository->save(snapshotOf("t3", 3s, numberedIds(10), 3), std::nullopt));
        QCOMPARE(_server.requestCount(HttpPlaybackResumeRepository::path), 2);
        // After the upload that got through, no pause is left.
        QCOMPARE(repository->uploadPausedUntil(), std::nullopt);
        // The server has t3. The skipped save of t2 was not kept to be sent later.
        QCOMPARE(backend->progress.value(QString()).value("track_id").toString(), QStringLiteral("t3"));
    }

    // A long queue with local ids among the server ids: the upload is the
    // window of the queue without its local ids, as if they had been left
    // out first.
    void uploadWindowLeavesLocalIdsOut_data() {
        QTest::addColumn<int>("queueLength");
        QTest::addColumn<int>("localEvery");
        QTest::addColumn<QString>("trackId");
        QTest::addColumn<int>("index");
        // Entries whose index divides by 3 are local, 834 of them up to 2501, so t2501 is number
        // 1667 among the server ids. The window starts at 1167 and the index is 500.
        QTest::newRow("centred, every third local") << 5000 << 3 << "t2501" << 2501;
        QTest::newRow("near the start") << 5000 << 3 << "t10" << 10;
        // Of 3333 server ids t4990 is number 3326. The start is held at 3333 - 1000 = 2333, so the
        // index is 993 instead of 500.
        QTest::newRow("near the end") << 5000 << 3 << "t4990" << 4990;
        // Half of the 3000 entries are local. t2999 is the last of 1500 server ids, at 1499, and
        // ends up at index 999 of a window that starts at 500.
        QTest::newRow("the end, every other local") << 3000 << 2 << "t2999" << 2999;
        // Index 5 holds the server id t5, so the index looks usable but names the wrong track, and
        // t3001 has to be found by its id.
        QTest::newRow("stale index") << 5000 << 4 << "t3001" << 5;
        // Entry 3000 is a local id, so the index has no counterpart once the local ids are gone.
        QTest::newRow("index on a local id") << 5000 << 4 << "t3001" << 3000;
        QTest::newRow("track not queued") << 5000 << 3 << "x" << 0;
        // Twenty server ids remain, fewer than a window. Five local ids come before t14, so its
        // index goes from 14 to 9.
        QTest::newRow("short queue") << 30 << 3 << "t14" << 14;
        // 534 of the 1600 entries are local, which leaves 1066, just enough to need cutting. t800
        // is number 533 there, so the window starts at 33.
        QTest::newRow("just over a window once local ids leave") << 1600 << 3 << "t800" << 800;
    }
    void uploadWindowLeavesLocalIdsOut() {
        QFETCH(int, queueLength);
        QFETCH(int, localEvery);
        QFETCH(QString, trackId);
        QFETCH(int, index);
        QStringList queue;
        QStringList serverIds;
        // Stays at -1 when the row's index falls on a local id; the windowing then has to look the
        // track up by its id.
        int serverIndex = -1;
        for (int i = 0; i < queueLength; ++i) {
            const bool local = i % localEvery == 0;
            queue << (local ? QStringLiteral("local:/music/%1.flac").arg(i) : QStringLiteral("t%1").arg(i));
            if (local) continue;
            // Taken before the id is appended, when the list's size equals the place the id is
            // about to get.
            if (i == index) serverIndex = int(serverIds.size());
            serverIds << queue.last();
        }
        // The expected upload comes from the same windowing function, whose own results
        // uploadWindow checks against fixed numbers. This test is about the local ids leaving
        // before the cut.
        const auto expected = windowResumeSnapshot(snapshotOf(trackId, 5s, serverIds, serverIndex));

        auto backend = test::registerPlaybackRoutes(_server);
        auto repository = std::make_shared<HttpPlaybackResumeRepository>(_client, _clock);
        awaitTask(repository->save(snapshotOf(trackId, 5s, queue, index), std::nullopt));
        QCOMPARE(backend->progressPuts, 1);
        const QJsonObject body = _server.lastRequest(HttpPlaybackResumeRepository::path).jsonObject();
        QCOMPARE(body.value("queue_track_ids").toArray(), QJsonArray::fromStringList(expected.queueTrackIds));
        QCOMPARE(body.value("current_index").toInt(), expected.currentIndex);
        QCOMPARE(body.value("track_id").toString(), trackId);
    }

    void otherUploadFailuresPropagateFromTheServerRepository() {
        _server.route("PUT", HttpPlaybackResumeRepository::path, HttpResponse::error(500, "boom"));
        auto repository = std::make_shared<HttpPlaybackResumeRepository>(_client, _clock);
        // Only a too large payload is absorbed. Another error status reaches the caller as
        // ApiError and starts no pause.
        QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(repository->save(snapshotOf("a", 1s, {}, 0), std::nullopt)));
        QCOMPARE(repository->uploadPausedUntil(), std::nullopt);
    }

    void serverAnswers_data() {
        // The expected text is track@milliseconds, the queue in brackets and then the index, or
        // none if the answer gives no resume point.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing stored") << QByteArray("{}") << "none";
        QTest::newRow("blank track") << QByteArray(R"({"track_id":"  ","position_ms":5})") << "none";
        // A position of the wrong type discards the whole answer; it is not converted.
        QTest::newRow("position as text") << QByteArray(R"({"track_id":"a","position_ms":"5"})") << "none";
        // The track id is trimmed, -4.7 is raised to 0, a queue that is not a list becomes empty,
        // and the missing index reads as -1.
        QTest::newRow("negative position and defaults")
            << QByteArray(R"({"track_id":" a ","position_ms":-4.7,"queue_track_ids":"x"})") << "a@0 [] -1";
        // Fractions are cut off, not rounded: 1500.9 gives 1500 and 2.8 gives 2. The number 7 is
        // kept as text. Repeats stay because the index counts places in the queue, and one track
        // may be queued twice.
        QTest::newRow("ids trimmed, blanks dropped, repeats kept")
            << QByteArray(R"({"track_id":"a","position_ms":1500.9,"queue_track_ids":[" a ","",7,"a"],"current_index":2.8})")
            << "a@1500 [a,7,a] 2";
        // Valid JSON of the wrong shape counts as nothing stored and does not throw.
        QTest::newRow("list body") << QByteArray("[]") << "none";
    }
    void serverAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        _server.route("GET", HttpPlaybackResumeRepository::path, HttpResponse::bytes(body, "application/json"));
        auto repository = std::make_shared<HttpPlaybackResumeRepository>(_client, _clock);
        const auto loaded = awaitTask(repository->load(std::nullopt));
        // Puts the fields into one line, so a row can state its result as text and a failure shows
        // all of them together.
        const QString outcome = loaded ? QStringLiteral("%1@%2 [%3] %4")
                                             .arg(loaded->trackId)
                                             .arg(loaded->position.count())
                                             .arg(loaded->queueTrackIds.join(','))
                                             .arg(loaded->currentIndex)
                                       : QStringLiteral("none");
        QCOMPARE(outcome, expected);
    }

    // ---- local keys -----------------------------------------------------------

    void storedKeysFollowTheScope() {
        auto repository = std::make_shared<StoredPlaybackResumeRepository>(_store, _clock);
        // The scope is trimmed, so " s1 " and "s1" lead to the same keys. The scoped keys are the
        // base keys behind a prefix that contains the scope.
        awaitTask(repository->save(snapshotOf("a", 1234ms, {"a", "b"}, 0, std::nullopt, 200s), QStringLiteral(" s1 ")));
        QCOMPARE(_store->getString("player.resume.v2.s1.player.resume.track_id.v1"), std::optional<QString>("a"));
        QCOMPARE(_store->getInt("player.resume.v2.s1.player.resume.position_ms.v1"), std::optional<qint64>(1234));
        // The snapshot had no time, so this is the injected clock's, stored as UTC text with
        // milliseconds.
        QCOMPARE(_store->getString("player.resume.v2.s1.player.resume.updated_at.v1"),
                 std::optional<QString>("2026-03-01T10:00:00.000Z"));
        QCOMPARE(_store->getStringList("player.resume.v2.s1.player.resume.queue_track_ids.v1"),
                 std::optional<QStringList>({"a", "b"}));
        QCOMPARE(_store->getInt("player.resume.v2.s1.player.resume.duration_ms.v1"), std::optional<qint64>(200000));
        // A scoped save must not touch the base keys, or one user's point would show up when
        // nobody is signed in.
        QVERIFY(!_store->contains("player.resume.track_id.v1"));

        // Signed out (no scope, or a blank one): the base keys.
        awaitTask(repository->save(snapshotOf("b", 5ms, {}, -1), QStringLiteral("  ")));
        awaitTask(repository->save(snapshotOf("b", 6ms, {}, -1), std::nullopt));
        QCOMPARE(_store->getString("player.resume.track_id.v1"), std::optional<QString>("b"));
        QCOMPARE(_store->getInt("player.resume.position_ms.v1"), std::optional<qint64>(6));
        // A missing duration leaves no key at all, so loading can tell it from a duration of zero.
        QVERIFY(!_store->contains("player.resume.duration_ms.v1"));

        const auto loaded = awaitTask(repository->load(QStringLiteral("s1")));
        QVERIFY(loaded);
        QCOMPARE(*loaded, snapshotOf("a", 1234ms, {"a", "b"}, 0, _now, 200s));

        awaitTask(repository->clear(QStringLiteral("s1")));
        QCOMPARE(awaitTask(repository->load(QStringLiteral("s1"))), std::nullopt);
        // Looks for leftover keys as well, since a load that gives nothing could also come from
        // one missing field.
        QVERIFY(_store->keys("player.resume.v2.s1").isEmpty());
        // Clearing one scope leaves the signed-out point in place.
        QVERIFY(awaitTask(repository->load(std::nullopt)).has_value());
    }

    // With a position store, the save while a track plays (same queue, new
    // position) writes the small position file only; the queue's file is
    // written when the queue changes.
    void positionSavesLeaveTheQueueFileAlone() {
        const QString queuePath = _tmp.filePath(QStringLiteral("queue-%1.json").arg(QTest::currentTestFunction()));
        const QString positionPath =
            _tmp.filePath(QStringLiteral("position-%1.json").arg(QTest::currentTestFunction()));
        auto store = std::make_shared<PreferenceStore>(queuePath);
        auto positions = std::make_shared<PreferenceStore>(positionPath);
        auto repository = std::make_shared<StoredPlaybackResumeRepository>(store, _clock, positions);
        const QStringList queue = numberedIds(2000);
        awaitTask(repository->save(snapshotOf("t7", 5s, queue, 7, std::nullopt, 200s), QStringLiteral("s1")));
        QVERIFY(QFile::exists(queuePath));
        QVERIFY(store->contains("player.resume.v2.s1.player.resume.queue_track_ids.v1"));
        // The queue's file holds the queue with the fields saved with it.
        QCOMPARE(store->getInt("player.resume.v2.s1.player.resume.position_ms.v1"), std::optional<qint64>(5000));
        QCOMPARE(positions->getInt("player.resume.v2.s1.player.resume.position_ms.v1"), std::optional<qint64>(5000));

        // The same queue (the same list, and an equal copy): no write of it.
        QVERIFY(QFile::remove(queuePath));
        awaitTask(repository->save(snapshotOf("t7", 10s, queue, 7, std::nullopt, 200s), QStringLiteral("s1")));
        // A separate list with equal content, so the repository cannot rely on both lists sharing
        // the same data to see that the queue is unchanged.
        QStringList copy = numberedIds(2000);
        awaitTask(repository->save(snapshotOf("t7", 15s, copy, 7, std::nullopt, 200s), QStringLiteral("s1")));
        QVERIFY(!QFile::exists(queuePath));
        QCOMPARE(awaitTask(repository->load(QStringLiteral("s1"))),
                 std::optional(snapshotOf("t7", 15s, queue, 7, _now, 200s)));
        // What a new process reads back from the two files.
        {
            // The queue's file is still missing at this point, so track and position have to come
            // from the position file alone. The queue is not compared for that reason.
            auto reopened = std::make_shared<StoredPlaybackResumeRepository>(
                std::make_shared<PreferenceStore>(queuePath), _clock, std::make_shared<PreferenceStore>(positionPath));
            const auto loaded = awaitTask(reopened->load(QStringLiteral("s1")));
            QVERIFY(loaded);
            QCOMPARE(loaded->position, 15s);
            QCOMPARE(loaded->trackId, QStringLiteral("t7"));
        }

        // Another queue is written.
        const QStringList shorter = numberedIds(10);
        awaitTask(repository->save(snapshotOf("t3", 1s, shorter, 3), QStringLiteral("s1")));
        QVERIFY(QFile::exists(queuePath));
        // The expected snapshot has no duration: the 200 s saved with the earlier queue must not
        // stay behind in either store.
        QCOMPARE(awaitTask(repository->load(QStringLiteral("s1"))), std::optional(snapshotOf("t3", 1s, shorter, 3, _now)));

        awaitTask(repository->clear(QStringLiteral("s1")));
        QCOMPARE(awaitTask(repository->load(QStringLiteral("s1"))), std::nullopt);
        // Clear has to empty both stores. A point left in one of them could come back at the next
        // load.
        QVERIFY(positions->keys("player.resume.").isEmpty());
        QVERIFY(store->keys("player.resume.").isEmpty());
    }

    // A resume point an older version kept whole in the main store (its
    // queue as JSON text) is read, and later saves go to both stores.
    void resumePointOfAnOlderVersionIsReadThenMoved() {
        auto positions = std::make_shared<PreferenceStore>(
            _tmp.filePath(QStringLiteral("position-%1.json").arg(QTest::currentTestFunction())));
        _store->batch([](PreferenceBatch &batch) {
            batch.set("player.resume.track_id.v1", QStringLiteral("b"));
            batch.set("player.resume.position_ms.v1", qint64(4000));
            batch.set("player.resume.updated_at.v1", QStringLiteral("2026-03-01T10:00:00.000Z"));
            // The queue as one JSON string, where the repository now stores a string list. Loading
            // has to accept both forms.
            batch.set("player.resume.queue_track_ids.v1", QStringLiteral(R"(["a","b"])"));
            batch.set("player.resume.current_index.v1", 1);
            batch.set("player.resume.duration_ms.v1", qint64(90000));
        });

        auto repository = std::make_shared<StoredPlaybackResumeRepository>(_store, _clock, positions);
        // The position store is still empty, so the whole point comes from the main store.
        QCOMPARE(awaitTask(repository->load(std::nullopt)), std::optional(snapshotOf("b", 4s, {"a", "b"}, 1, _now, 90s)));
        // The first save writes both stores and turns the queue into a list. The second has the
        // same queue and goes to the position store only, so the main store stays at 9000 while
        // the position store reaches 12000.
        awaitTask(repository->save(snapshotOf("b", 9s, {"a", "b"}, 1), std::nullopt));
        awaitTask(repository->save(snapshotOf("b", 12s, {"a", "b"}, 1), std::nullopt));
        QCOMPARE(_store->getStringList("player.resume.queue_track_ids.v1"), std::optional<QStringList>({"a", "b"}));
        QCOMPARE(_store->getInt("player.resume.position_ms.v1"), std::optional<qint64>(9000));
        QCOMPARE(positions->getInt("player.resume.position_ms.v1"), std::optional<qint64>(12000));
        QVERIFY(!positions->contains("player.resume.duration_ms.v1"));
        // The duration is gone although the old point had 90 s, because the saves since then
        // carried none.
        QCOMPARE(awaitTask(repository->load(std::nullopt)), std::optional(snapshotOf("b", 12s, {"a", "b"}, 1, _now)));
    }

    // The position file and the queue's file are written apart; a restart
    // that finds either of them one save behind reads a whole pair: the
    // queue with the track, index and position saved with that queue.
    void eitherFileOneSaveBehindReadsAWholePair_data() {
        QTest::addColumn<QString>("behind");
        QTest::addColumn<QString>("expected");
        // The queue's file decides which pair is read: with the new queue on disk the new pair
        // comes back, even beside an old position file.
        QTest::newRow("position file behind") << "position" << "new";
        // Here the position file already holds the new pair, yet the answer must be the old queue
        // with its own last position.
        QTest::newRow("queue file behind") << "queue" << "old";
        QTest::newRow("neither behind") << "none" << "new";
    }
    void eitherFileOneSaveBehindReadsAWholePair() {
        QFETCH(QString, behind);
        QFETCH(QString, expected);
        const QString queuePath = _tmp.filePath(QStringLiteral("queue-%1-%2.json").arg(QTest::currentTestFunction(), behind));
        const QString positionPath =
            _tmp.filePath(QStringLiteral("position-%1-%2.json").arg(QTest::currentTestFunction(), behind));
        // Renaming t to a here and to b below gives queues without a common id. Every snapshot in
        // this test has the same time, so the times cannot show which file is behind.
        const auto oldPair = snapshotOf("a7", 42s, numberedIds(20).replaceInStrings("t", "a"), 7, _now, 200s);
        const auto newPair = snapshotOf("b2", 1s, numberedIds(5).replaceInStrings("t", "b"), 2, _now);
        {
            auto repository = std::make_shared<StoredPlaybackResumeRepository>(
                std::make_shared<PreferenceStore>(queuePath), _clock, std::make_shared<PreferenceStore>(positionPath));
            auto first = oldPair;
            // The queue's file is written with 3 s and the next save puts 42 s in the position
            // file only. Reading 42 s later shows that the newest position of the old queue was
            // found.
            first.position = 3s;
            awaitTask(repository->save(first, QStringLiteral("s1")));
            awaitTask(repository->save(oldPair, QStringLiteral("s1")));  // the position file only
            // The file to be set back: it is copied before the new pair is saved and put in its
            // place again afterwards, as if its last write had never happened.
            const QString kept = behind == QLatin1String("position") ? positionPath : queuePath;
            if (behind != QLatin1String("none")) QVERIFY(QFile::copy(kept, kept + QStringLiteral(".old")));
            awaitTask(repository->save(newPair, QStringLiteral("s1")));
            if (behind != QLatin1String("none")) {
                QVERIFY(QFile::remove(kept));
                QVERIFY(QFile::rename(kept + QStringLiteral(".old"), kept));
            }
        }
        // Built after the first repository and its stores have gone out of scope, so everything it
        // knows comes from the files.
        auto reopened = std::make_shared<StoredPlaybackResumeRepository>(
            std::make_shared<PreferenceStore>(queuePath), _clock, std::make_shared<PreferenceStore>(positionPath));
        QCOMPARE(awaitTask(reopened->load(QStringLiteral("s1"))),
                 std::optional(expected == QLatin1String("new") ? newPair : oldPair));
        // The next saves start from what was read.
        awaitTask(reopened->save(oldPair, QStringLiteral("s1")));
        auto later = oldPair;
        later.position = 50s;
        awaitTask(reopened->save(later, QStringLiteral("s1")));
        QCOMPARE(awaitTask(reopened->load(QStringLiteral("s1"))), std::optional(later));
    }

    // A long queue reaches the store as the caller's list, not as text made
    // on the caller's thread; the store's writer encodes it, and a new
    // process reads it back.
    void longQueueIsEncodedByTheWriter() {
        const QString queuePath = _tmp.filePath(QStringLiteral("queue-%1.json").arg(QTest::currentTestFunction()));
        const QString positionPath =
            _tmp.filePath(QStringLiteral("position-%1.json").arg(QTest::currentTestFunction()));
        // In background mode the save can return before the file is written, so the value is first
        // checked in the store and later, after a flush, on disk.
        auto store = std::make_shared<PreferenceStore>(queuePath, PreferenceWriteMode::background);
        auto positions = std::make_shared<PreferenceStore>(positionPath, PreferenceWriteMode::background);
        auto repository = std::make_shared<StoredPlaybackResumeRepository>(store, _clock, positions);
        const QStringList queue = numberedIds(20000);
        awaitTask(repository->save(snapshotOf("t19999", 2s, queue, 19999), QStringLiteral("s1")));
        const auto stored = store->getStringList("player.resume.v2.s1.player.resume.queue_track_ids.v1");
        QVERIFY(stored);
        // Qt lists share their data until one of them is changed. Sharing with the caller's list
        // proves that nothing was copied or turned into text during the save.
        QVERIFY(stored->isSharedWith(queue));
        // The files must be complete before the second repository opens them.
        QVERIFY(store->flush());
        QVERIFY(positions->flush());
        auto reopened = std::make_shared<StoredPlaybackResumeRepository>(
            std::make_shared<PreferenceStore>(queuePath), _clock, std::make_shared<PreferenceStore>(positionPath));
        QCOMPARE(awaitTask(reopened->load(QStringLiteral("s1"))), std::optional(snapshotOf("t19999", 2s, queue, 19999, _now)));
    }

    void damagedLocalValues_data() {
        QTest::addColumn<QString>("trackId");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("updated");
        QTest::addColumn<QString>("expected");
        // A blank track or a negative position voids the stored point, while a damaged queue or
        // time in the rows below costs only that field.
        QTest::newRow("blank track") << "  " << qint64(5) << "[]" << "" << "none";
        QTest::newRow("negative position") << "a" << qint64(-1) << "[]" << "" << "none";
        QTest::newRow("queue not JSON") << "a" << qint64(5) << "[oops" << "" << "a [] time";
        QTest::newRow("queue an object") << "a" << qint64(5) << "{}" << "" << "a [] time";
        // The same cleaning as for the server's answers: ids are trimmed, blanks dropped, numbers
        // turned into text and repeats kept.
        QTest::newRow("queue trimmed, repeats kept") << " a " << qint64(5) << R"([" b ","",3,"b"])" << "" << "a [b,3,b] time";
        // A time that cannot be read stays empty and is not replaced by the clock's, so the point
        // does not look newer than it is.
        QTest::newRow("unparsable time") << "a" << qint64(5) << "[]" << "yesterday" << "a [] no time";
    }
    void damagedLocalValues() {
        QFETCH(QString, trackId);
        QFETCH(qint64, position);
        QFETCH(QString, queue);
        QFETCH(QString, updated);
        QFETCH(QString, expected);
        // All four keys are set in each row because the rows share one file. The empty time column
        // stands for a valid time.
        _store->set("player.resume.track_id.v1", trackId);
        _store->set("player.resume.position_ms.v1", position);
        _store->set("player.resume.queue_track_ids.v1", queue);
        _store->set("player.resume.updated_at.v1", updated.isEmpty() ? QStringLiteral("2026-01-01T00:00:00Z") : updated);
        auto repository = std::make_shared<StoredPlaybackResumeRepository>(_store, _clock);
        const auto loaded = awaitTask(repository->load(std::nullopt));
        const QString outcome = loaded ? QStringLiteral("%1 [%2] %3")
                                             .arg(loaded->trackId, loaded->queueTrackIds.join(','),
                                                  loaded->updatedAt ? "time" : "no time")
                                       : QStringLiteral("none");
        QCOMPARE(outcome, expected);
        // No row stores an index, and a missing one reads as -1, not as the first entry.
        if (loaded) QCOMPARE(loaded->currentIndex, -1);
    }

    // ---- merge ------------------------------------------------------------------

    void merge_data() {
        QTest::addColumn<bool>("hasServer");
        QTest::addColumn<bool>("hasLocal");
        QTest::addColumn<QString>("serverTime");
        QTest::addColumn<QString>("localTime");
        QTest::addColumn<QString>("expected");  // track@ms queueLength index
        QTest::newRow("no server copy") << false << true << "" << "" << "A@5000 3000 1";
        // With no local queue to place it in, the server's point keeps its own window of 1000 ids.
        QTest::newRow("no local copy") << true << false << "" << "" << "B@70000 1000 2";
        // If either side lacks a time the two cannot be compared, and the server wins. Its track
        // and position are then placed in the longer local queue, hence 3000 ids and not 1000.
        QTest::newRow("server wins without local time")
            << true << true << "2026-03-01T09:00:00Z" << "" << "B@70000 3000 2";
        QTest::newRow("server wins without server time") << true << true << "" << "2026-03-01T09:00:00Z"
                                                         << "B@70000 3000 2";
        QTest::newRow("newer server copy wins") << true << true << "2026-03-01T09:00:00Z"
                                                << "2026-03-01T08:00:00Z" << "B@70000 3000 2";
        // The local copy must be strictly newer to win, so equal times go to the server.
        QTest::newRow("same time: server wins") << true << true << "2026-03-01T09:00:00Z"
                                                << "2026-03-01T09:00:00Z" << "B@70000 3000 2";
        QTest::newRow("newer local copy wins") << true << true << "2026-03-01T08:00:00Z" << "2026-03-01T09:00:00Z"
                                               << "A@5000 3000 1";
    }
    void merge() {
        QFETCH(bool, hasServer);
        QFETCH(bool, hasLocal);
        QFETCH(QString, serverTime);
        QFETCH(QString, localTime);
        QFETCH(QString, expected);
        auto time = [](const QString &text) -> std::optional<QDateTime> {
            if (text.isEmpty()) return std::nullopt;
            return QDateTime::fromString(text, Qt::ISODate).toUTC();
        };
        // The server's copy is a window of 1000 ids; the local queue is longer.
        QStringList serverQueue = numberedIds(1000);
        // B stands at index 2 in both queues, while A is only in the local one, so track, position
        // and index together show which side won.
        serverQueue[2] = QStringLiteral("B");
        QStringList localQueue = numberedIds(3000);
        localQueue[1] = QStringLiteral("A");
        localQueue[2] = QStringLiteral("B");
        std::optional<PlaybackResumeSnapshot> server, local;
        if (hasServer) server = snapshotOf("B", 70s, serverQueue, 2, time(serverTime));
        // Only the local copy has a duration.
        if (hasLocal) local = snapshotOf("A", 5s, localQueue, 1, time(localTime), 180s);
        const auto merged = mergeResumeQueues(server, local);
        QVERIFY(merged);
        QCOMPARE(QStringLiteral("%1@%2 %3 %4")
                     .arg(merged->trackId)
                     .arg(merged->position.count())
                     .arg(merged->queueTrackIds.size())
                     .arg(merged->currentIndex),
                 expected);
        if (hasServer && hasLocal && merged->trackId == QLatin1String("B"))
            QCOMPARE(merged->duration, std::optional(180000ms));  // the server copy has none
        QCOMPARE(mergeResumeQueues(std::nullopt, std::nullopt), std::nullopt);
    }

    void roamingReadsTheServerAndWritesTheMergeBack() {
        auto backend = test::registerPlaybackRoutes(_server);
        QStringList serverQueue = numberedIds(1000);
        // B is at 10 in the server's window but at 2500 in the local queue, so an index copied
        // from the server would point at the wrong track.
        serverQueue[10] = QStringLiteral("B");
        backend->progress.insert(QString(), QJsonObject{{"track_id", "B"},
                                                        {"position_ms", 70000},
                                                        {"queue_track_ids", QJsonArray::fromStringList(serverQueue)},
                                                        {"current_index", 10}});
        // Half an hour later than the local save below, so the server's point wins once it is
        // read.
        backend->progressUpdatedAt.insert(QString(), at("2026-03-01T09:30:00Z"));

        auto stored = std::make_shared<StoredPlaybackResumeRepository>(_store, _clock);
        QStringList localQueue = numberedIds(3000);
        localQueue[0] = QStringLiteral("A");
        localQueue[2500] = QStringLiteral("B");
        awaitTask(stored->save(snapshotOf("A", 5s, localQueue, 0, at("2026-03-01T09:00:00Z")), QStringLiteral("s")));

        bool roaming = false;
        // The switch is a callback that is asked again later, so changing the local variable
        // affects this same repository.
        auto synced = std::make_shared<SyncedPlaybackResumeRepository>(
            stored, std::make_shared<HttpPlaybackResumeRepository>(_client, _clock), [&roaming] { return roaming; },
            _clock);

        // Roaming off: the server is not read, the local point decides.
        auto loaded = awaitTask(synced->load(QStringLiteral("s")));
        QVERIFY(loaded);
        QCOMPARE(loaded->trackId, QStringLiteral("A"));
        // With roaming off, loading sends no GET at all; it does not merely ignore the answer.
        QCOMPARE(_server.requestsTo("GET", HttpPlaybackResumeRepository::path).size(), 0);

        roaming = true;
        loaded = awaitTask(synced->load(QStringLiteral("s")));
        QVERIFY(loaded);
        QCOMPARE(loaded->trackId, QStringLiteral("B"));
        QCOMPARE(loaded->position, 70s);
        QCOMPARE(loaded->queueTrackIds.size(), 3000);
        // The index is worked out again in the local queue that the merged point keeps: 2500
        // instead of the server's 10.
        QCOMPARE(loaded->currentIndex, 2500);
        // Read from the stored repository alone, to show that the merge was saved locally and
        // would be there on a later start without the server.
        const auto local = awaitTask(stored->load(QStringLiteral("s")));
        QVERIFY(local);
        QCOMPARE(local->trackId, QStringLiteral("B"));
        QCOMPARE(local->position, 70s);
        QCOMPARE(local->queueTrackIds, localQueue);
        QCOMPARE(local->currentIndex, 2500);
    }

    void staleServerCopyDoesNotOverwriteNewerLocalProgress() {
        auto backend = test::registerPlaybackRoutes(_server);
        // An hour older than the local point and without a queue. If it won, both the position and
        // the queue would be lost.
        backend->progress.insert(QString(), QJsonObject{{"track_id", "old"}, {"position_ms", 1000}});
        backend->progressUpdatedAt.insert(QString(), at("2026-03-01T08:00:00Z"));
        auto stored = std::make_shared<StoredPlaybackResumeRepository>(_store, _clock);
        awaitTask(stored->save(snapshotOf("new", 90s, {"new"}, 0, at("2026-03-01T09:00:00Z")), std::nullopt));
        auto synced = std::make_shared<SyncedPlaybackResumeRepository>(
            stored, std::make_shared<HttpPlaybackResumeRepository>(_client, _clock), [] { return true; }, _clock);
        const auto loaded = awaitTask(synced->load(std::nullopt));
        QVERIFY(loaded);
        QCOMPARE(loaded->trackId, QStringLiteral("new"));
        QCOMPARE(loaded->position, 90s);
        // The local store must keep its point as well, because a load with roaming on writes its
        // result back.
        QCOMPARE(awaitTask(stored->load(std::nullopt))->trackId, QStringLiteral("new"));
    }

    void syncedSaveAlwaysUploadsAndSurvivesServerFailures() {
        auto backend = test::registerPlaybackRoutes(_server);
        auto stored = std::make_shared<StoredPlaybackResumeRepository>(_store, _clock);
        // Roaming is off here, and the upload below still happens: the switch governs reading the
        // server's copy, not sending to it.
        auto synced = std::make_shared<SyncedPlaybackResumeRepository>(
            stored, std::make_shared<HttpPlaybackResumeRepository>(_client, _clock), [] { return false; }, _clock);
        awaitTask(synced->save(snapshotOf("a", 3s, {"a"}, 0), std::nullopt));
        QCOMPARE(backend->progressPuts, 1);
        QCOMPARE(awaitTask(stored->load(std::nullopt))->updatedAt, std::optional(_now));

        _server.stop();
        // The upload cannot succeed now, but the save still finishes without throwing and the
        // local point is updated.
        awaitTask(synced->save(snapshotOf("b", 4s, {"b"}, 0), std::nullopt));
        QCOMPARE(awaitTask(stored->load(std::nullopt))->trackId, QStringLiteral("b"));
        // Clearing works the same way without a server: the local point goes and no error reaches
        // the caller.
        awaitTask(synced->clear(std::nullopt));
        QCOMPARE(awaitTask(stored->load(std::nullopt)), std::nullopt);
        // The server is shared by the whole class, so it has to be running again for whatever test
        // comes next.
        QVERIFY(_server.restart());
    }
};

MORAVINE_TEST_CORE_MAIN(PlaybackResumeRepositoryTest)
#include "tst_playback_resume_repository.moc"
