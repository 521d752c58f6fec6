// The listening tracker against the fake server: one event per listened
// stretch, the scoped outbox (with the old unscoped one taken over), flushes
// oldest first in batches of 50 that stop on a failure or a change of
// account, and one flush of an outbox at a time.

#include "features/player/application/listening_tracker.h"
#include "features/player/data/listening_api.h"
#include "features/player/data/listening_outbox_store.h"
#include "features/player/domain/player_errors.h"

#include "features/auth/domain/auth_session.h"

#include "core/diagnostics/diag_log.h"
#include "core/crypto/crypto.h"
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
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponder;
using moravine::test::HttpResponse;
using moravine::test::RecordedRequest;

namespace {

// The token follows the user name, as in "token-alice", so two accounts on one server never share
// one.
AuthSession sessionFor(const QString &url, const QString &user) {
    AuthSession session;
    session.token = QStringLiteral("token-") + user;
    session.username = user;
    session.serverBaseUrl = url;
    return session;
}

// The number fixes the id, the length and the time together: 7 gives "e007", 7 ms and a time 7 ms
// after the base. Rising numbers are thus also rising times, and three digits keep the ids in text
// order up to 999.
ListeningEvent outboxEvent(int n, const QString &trackId = QStringLiteral("t")) {
    ListeningEvent e;
    e.eventId = QStringLiteral("e%1").arg(n, 3, 10, QLatin1Char('0'));
    e.trackId = trackId;
    e.listenedMs = n;
    e.playedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + n, Qt::UTC);
    return e;
}

// Keeps the order of the request body, which the tests for oldest-first sending depend on.
QStringList sentIds(const RecordedRequest &request) {
    QStringList ids;
    for (const QJsonValue &e : request.jsonObject().value("events").toArray())
        ids << e.toObject().value("event_id").toString();
    return ids;
}

}  // namespace

class ListeningTrackerTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    // One server serves the whole class, so init has to clear the routes and requests that the
    // previous test left.
    FakeMoravineServer _server;
    std::shared_ptr<test::FakePlaybackBackend> _backend;
    std::shared_ptr<PreferenceStore> _store;
    // The factory reads this through a callback on every lookup, so assigning it switches the
    // account, or signs out, while a tracker is alive.
    std::optional<AuthSession> _session;
    std::shared_ptr<SessionListeningOutboxStoreFactory> _factory;
    std::shared_ptr<ListeningApi> _api;
    // The tracker's clock. It stands still unless a test moves it, so real time spent waiting
    // never shows up in a listened length.
    QDateTime _now;
    int _ids = 0;

    // Trackers made in one test share the factory, the API, the clock and the id counter. Two of
    // them therefore work on the same outbox and never hand out the same id; the first event gets
    // "ev1".
    std::shared_ptr<ListeningTracker> makeTracker() {
        auto factory = _factory;
        return std::make_shared<ListeningTracker>(
            std::make_shared<CurrentSessionListeningOutboxStore>(factory), _api, [factory] { return factory->current(); },
            [this] { return _now; }, [this] { return QStringLiteral("ev%1").arg(++_ids); });
    }

    // Opens an account's outbox directly, whoever is signed in. It works on the same preference
    // store and server URL as the tracker's own store, so each sees what the other wrote.
    std::shared_ptr<ListeningOutboxStore> storeOf(const QString &user) {
        return std::make_shared<StoredListeningOutboxStore>(_store, _server.baseUrl().toString(), user);
    }

    QList<QJsonObject> received() const { return _backend->events.value(QString()); }

private slots:
    void initTestCase() { QVERIFY(_server.listen()); }

    // The order counts: routes are cleared before the playback routes are registered, and the
    // store and session exist before the factory that uses them. The preference file is named
    // after the test function, so the rows of one data-driven test share a path and should not
    // leave events behind.
    void init() {
        _server.resetRoutes();
        _server.clearRequests();
        _backend = test::registerPlaybackRoutes(_server);
        _store = std::make_shared<PreferenceStore>(
            _tmp.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction())));
        _session = sessionFor(_server.baseUrl().toString(), QStringLiteral("alice"));
        _factory = std::make_shared<SessionListeningOutboxStoreFactory>(_store, [this] { return _session; });
        HttpClientOptions options;
        options.baseUrl = _server.baseUrl().toString();
        _api = std::make_shared<HttpListeningApi>(std::make_shared<HttpClient>(options));
        // A fixed start makes the played_at values in the expected events exact.
        _now = QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00.000Z"), Qt::ISODateWithMs);
        _ids = 0;
    }

    // ---- stretches -----------------------------------------------------------------

    void eachStretchIsOneEvent() {
        auto tracker = makeTracker();
        // The spaces around the id are trimmed: the event carries "song", and the later start
        // without spaces continues the same track.
        tracker->onPlaybackStarted(QStringLiteral(" song "));
        tracker->onPlaybackPosition(0, 0);
        _now = _now.addMSecs(2500);
        tracker->onPlaybackPosition(2500, 0);
        // The pause closes the first stretch at 2500 ms, and the next start opens a new one with
        // its own id.
        tracker->onPlaybackPaused();
        _now = _now.addSecs(60);  // paused time does not count
        tracker->onPlaybackStarted(QStringLiteral("song"));
        // The first report after the resume sets the point to measure from, so the 1000 ms that
        // follow are counted from 2500 and not from 0.
        tracker->onPlaybackPosition(2500, 0);
        _now = _now.addMSecs(1000);
        tracker->onPlaybackPosition(3500, 0);
        tracker->onPlaybackCompleted();
        // Completion also lets go of the track, unlike a pause, after which the same track may go
        // on.
        QVERIFY(!tracker->activeTrackId());
        awaitTask(tracker->flushOutbox());

        const auto events = received();
        QCOMPARE(events.size(), 2);
        // played_at is the moment the stretch began, not when it ended or was sent.
        QCOMPARE(events[0], (QJsonObject{{"event_id", "ev1"}, {"track_id", "song"}, {"listened_ms", 2500},
                                         {"completed", false}, {"played_at", "2026-03-01T10:00:00.000Z"}}));
        // This stretch began 2.5 s + 60 s after the fixed start, which gives 10:01:02.500. It
        // alone is completed, because the first one ended in a pause.
        QCOMPARE(events[1], (QJsonObject{{"event_id", "ev2"}, {"track_id", "song"}, {"listened_ms", 1000},
                                         {"completed", true}, {"played_at", "2026-03-01T10:01:02.500Z"}}));
        // The wire form keeps the key order.
        const QByteArray wireStart = R"({"events":[{"event_id":"ev1","track_id":"song","listened_ms":2500,)";
        // QJsonObject sorts its keys, so the comparisons above cannot see the order; the raw body
        // can.
        QVERIFY(_server.requestsTo(HttpListeningApi::path).first().body.startsWith(wireStart));
        // Sent events must leave the outbox, or the next flush would send them again.
        QCOMPARE(awaitTask(storeOf("alice")->read(10)).size(), 0);
    }

    void transitions_data() {
        // start:<id> (the engine then reports where it is), play:<ms> (time
        // passes and the position moves with it), wait:<ms> (time passes, no
        // report), stall:<ms> (time passes, the position stays), jump:<ms>
        // (the position moves at once), dur:<ms> (the track's length),
        // pause, complete, stop.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");  // track:ms:completed
        // Starting b ends a's stretch at 700 ms without a stop in between, and a is not marked as
        // completed.
        QTest::newRow("another track closes the first")
            << QStringList{"start:a", "play:700", "start:b", "play:300", "stop"}
            << QStringList{"a:700:false", "b:300:false"};
        // A "local:" id and a blank one open no stretch, so the 500 ms played afterwards belong to
        // no track.
        QTest::newRow("local and blank ids change nothing")
            << QStringList{"start:local:/m/x.flac", "start:  ", "play:500", "stop"} << QStringList{};
        // A repeated start of the running track neither closes the stretch nor resets it: 400 +
        // 600 = 1000 in one event.
        QTest::newRow("two starts leave one segment")
            << QStringList{"start:a", "play:400", "start:a", "play:600", "pause"} << QStringList{"a:1000:false"};
        // The pause already wrote the 200 ms, so the completion finds no open stretch and adds no
        // event. The next start of a opens a new one with 50 ms.
        QTest::newRow("completion while paused records nothing")
            << QStringList{"start:a", "play:200", "pause", "wait:900", "complete", "start:a", "play:50", "stop"}
            << QStringList{"a:200:false", "a:50:false"};
        // A start followed at once by a stop still produces an event, with length 0.
        QTest::newRow("a stretch of zero is recorded") << QStringList{"start:a", "stop"} << QStringList{"a:0:false"};
        // The position advances 1000 ms while the clock goes back 5000, and the negative elapsed
        // time counts as 0, not as a deduction.
        QTest::newRow("a clock going back adds nothing")
            << QStringList{"start:a", "wait:-5000", "jump:1000", "complete"} << QStringList{"a:0:true"};
        // Time counts only as far as the position moves with it. The 7000 ms before the first
        // movement and the 30000 ms stall add nothing, which leaves 2000 + 500 = 2500.
        QTest::newRow("loading, stalls and outages count nothing")
            << QStringList{"start:a", "wait:2000", "stall:5000", "play:2000", "stall:30000", "play:500", "stop"}
            << QStringList{"a:2500:false"};
        // Between two reports the smaller of elapsed time and position change counts: 1000, then
        // 200 for the jump of 60000 in 200 ms, then 500, in all 1700.
        QTest::newRow("a forward seek counts the time it took, not the distance")
            << QStringList{"start:a", "play:1000", "wait:200", "jump:60000", "play:500", "stop"}
            << QStringList{"a:1700:false"};
        // The position change of -2500 counts as 0 and takes nothing away from earlier listening:
        // 3000 + 0 + 1000 = 4000.
        QTest::newRow("a backward seek counts nothing")
            << QStringList{"start:a", "play:3000", "wait:100", "jump:-2500", "play:1000", "stop"}
            << QStringList{"a:4000:false"};
        // The 12000 ms played are cut to the reported length of 8500. The other rows report a
        // length of 0, which sets no limit.
        QTest::newRow("never more than the track's length")
            << QStringList{"dur:8500", "start:a", "play:6000", "play:6000", "complete"} << QStringList{"a:8500:true"};
    }
    void transitions() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        auto tracker = makeTracker();
        QString track;
        qint64 position = 0;
        qint64 duration = 0;
        // Captures by reference, so each report sends the position and length as the steps have
        // left them so far.
        const auto report = [&] { tracker->onPlaybackPosition(position, duration); };
        for (const QString &step : steps) {
            // Takes the text after the first colon as a number, so "wait:-5000" gives -5000. Steps
            // without a number, and the track ids of start steps, give 0, which those branches
            // ignore.
            const qint64 amount = step.section(u':', 1).toLongLong();
            if (step.startsWith("start:")) {
                // A different track begins at 0, while the same track goes on from where it was,
                // as an engine would report after a pause.
                if (step.mid(6) != track) position = 0;
                track = step.mid(6);
                tracker->onPlaybackStarted(track);
                report();
            } else if (step == "pause") {
                tracker->onPlaybackPaused();
            } else if (step == "complete") {
                tracker->onPlaybackCompleted();
            } else if (step == "stop") {
                tracker->onPlaybackStopped();
            } else if (step.startsWith("play:")) {
                _now = _now.addMSecs(amount);
                position += amount;
                report();
            } else if (step.startsWith("wait:")) {
                _now = _now.addMSecs(amount);
            } else if (step.startsWith("stall:")) {
                _now = _now.addMSecs(amount);
                report();
            } else if (step.startsWith("jump:")) {
                position += amount;
                report();
            } else if (step.startsWith("dur:")) {
                // Only stored here; the tracker learns the length with the next report.
                duration = amount;
            } else {
                // A misspelt step fails the row instead of being skipped without notice.
                QFAIL(qPrintable(step));
            }
        }
        // Events reach the fake server only through a flush, so it has to come before received()
        // is read.
        awaitTask(tracker->flushOutbox());
        QStringList got;
        for (const QJsonObject &e : received())
            got << QStringLiteral("%1:%2:%3")
                       .arg(e.value("track_id").toString())
                       .arg(e.value("listened_ms").toInteger())
                       .arg(e.value("completed").toBool() ? "true" : "false");
        QCOMPARE(got, expected);
    }

    void eventsWithoutASessionAreDropped() {
        // The session at the start of the track decides. Signing in before the stop does not give
        // the stretch an owner.
        _session.reset();
        auto tracker = makeTracker();
        tracker->onPlaybackStarted(QStringLiteral("a"));
        _session = sessionFor(_server.baseUrl().toString(), QStringLiteral("alice"));
        tracker->onPlaybackStopped();
        awaitTask(tracker->flushOutbox());
        QCOMPARE(received().size(), 0);
        // The flush runs with a signed-in account, so the absence of a request shows that the
        // event was not stored there either.
        QCOMPARE(_server.requestCount(HttpListeningApi::path), 0);
    }

    void eventsGoToTheOutboxOfTheAccountThatStartedTheTrack() {
        auto tracker = makeTracker();
        tracker->onPlaybackStarted(QStringLiteral("a"));
        // The account changes while a stretch is open; the event still belongs to Alice, under
        // whom the track started.
        _session = sessionFor(_server.baseUrl().toString(), QStringLiteral("bob"));
        tracker->onPlaybackStopped();
        awaitTask(tracker->flushOutbox());
        // Bob's flush does not send Alice's event.
        QCOMPARE(received().size(), 0);
        // Read straight from Alice's outbox, because the tracker's current outbox is now Bob's.
        QCOMPARE(awaitTask(storeOf("alice")->read(10)).size(), 1);
        // Once Alice is current again, an ordinary flush sends the event that was waiting.
        _session = sessionFor(_server.baseUrl().toString(), QStringLiteral("alice"));
        awaitTask(tracker->flushOutbox());
        QCOMPARE(received().size(), 1);
    }

    // ---- flushing ------------------------------------------------------------------

    void flushSendsBatchesOfFiftyOldestFirst() {
        auto store = storeOf("alice");
        for (int i = 0; i < 120; ++i) awaitTask(store->enqueue(outboxEvent(i)));
        auto tracker = makeTracker();
        awaitTask(tracker->flushOutbox());
        // 120 events make two full batches and a rest of 20, and no empty fourth request follows.
        QCOMPARE(_backend->eventBatchSizes, (QList<int>{50, 50, 20}));
        const auto requests = _server.requestsTo(HttpListeningApi::path);
        // The first id of the first batch and the last id of the last one show that the order
        // holds across batches.
        QCOMPARE(sentIds(requests[0]).first(), QStringLiteral("e000"));
        QCOMPARE(sentIds(requests[2]).last(), QStringLiteral("e119"));
        QCOMPARE(awaitTask(store->read(1000)).size(), 0);
    }

    void aFailedSubmissionKeepsTheRestStored() {
        auto store = storeOf("alice");
        for (int i = 0; i < 120; ++i) awaitTask(store->enqueue(outboxEvent(i)));
        int posts = 0;
        // Replaces the route set in init, so these posts are counted here. The second one fails
        // with 503.
        _server.route("POST", HttpListeningApi::path, [&posts](const RecordedRequest &) {
            return ++posts == 2 ? HttpResponse::error(503, "busy") : HttpResponse::json(QJsonObject{});
        });
        auto tracker = makeTracker();
        awaitTask(tracker->flushOutbox());
        // The failure ends the flush: the last 20 events are not tried, which would have been a
        // third post.
        QCOMPARE(posts, 2);
        const auto left = awaitTask(store->read(1000));
        // Events go from the outbox batch by batch after each success: 50 of the 120 are gone, and
        // the failed batch stays at the front, beginning with e050.
        QCOMPARE(left.size(), 70);
        QCOMPARE(left.first().eventId, QStringLiteral("e050"));
    }

    void aFullBatchFollowedByNothingEndsAfterOneSubmission() {
        auto store = storeOf("alice");
        for (int i = 0; i < 50; ++i) awaitTask(store->enqueue(outboxEvent(i)));
        awaitTask(makeTracker()->flushOutbox());
        // A full batch hints at more to come, so the flush has to look again; finding nothing, it
        // must not post an empty list.
        QCOMPARE(_server.requestCount(HttpListeningApi::path), 1);
    }

    void aScopeSwitchMidFlushSendsNothingUnderTheNewScope() {
        auto alice = storeOf("alice");
        auto bob = storeOf("bob");
        // 60 events need two batches, so there is work left for the flush when the account
        // changes.
        for (int i = 0; i < 60; ++i) awaitTask(alice->enqueue(outboxEvent(i)));
        for (int i = 100; i < 105; ++i) awaitTask(bob->enqueue(outboxEvent(i)));
        QList<HttpResponder> held;
        _server.routeDeferred("POST", HttpListeningApi::path,
                              [&held](const RecordedRequest &, HttpResponder responder) { held << responder; });
        auto tracker = makeTracker();
        auto flush = tracker->flushOutbox();
        // Waits until the first batch has reached the server, so that the switch really falls
        // between the request and its reply.
        QTRY_COMPARE_WITH_TIMEOUT(held.size(), 1, 20000);
        _session = sessionFor(_server.baseUrl().toString(), QStringLiteral("bob"));
        held[0].reply(HttpResponse::json(QJsonObject{}));
        awaitTask(std::move(flush));
        // Neither Alice's remaining 10 events nor Bob's 5 go out: after the reply the flush sees
        // another scope and stops.
        QCOMPARE(_server.requestCount(HttpListeningApi::path), 1);
        QCOMPARE(sentIds(_server.lastRequest(HttpListeningApi::path)).first(), QStringLiteral("e000"));
        // Alice's sent batch stays (sent again later with the same ids); Bob's waits for his flush.
        QCOMPARE(awaitTask(alice->read(1000)).size(), 60);
        QCOMPARE(awaitTask(bob->read(1000)).size(), 5);
    }

    void oneFlushOfAnOutboxAtATime() {
        auto store = storeOf("alice");
        for (int i = 0; i < 30; ++i) awaitTask(store->enqueue(outboxEvent(i)));
        QList<HttpResponder> held;
        _server.routeDeferred("POST", HttpListeningApi::path,
                              [&held](const RecordedRequest &, HttpResponder responder) { held << responder; });
        // Two trackers (an old one still flushing after a rebuild, and the new one).
        auto first = makeTracker();
        // Both trackers get their outbox from the same factory and scope, as happens when a
        // tracker is rebuilt during a flush.
        auto second = makeTracker();
        auto flushA = first->flushOutbox();
        QTRY_COMPARE_WITH_TIMEOUT(held.size(), 1, 20000);
        auto flushB = second->flushOutbox();
        // An event recorded meanwhile is kept, not lost with the removal.
        second->onPlaybackStarted(QStringLiteral("late"));
        second->onPlaybackStopped();
        // Gives the second flush time to post if it were going to. It must wait for the first, or
        // the same 30 events would be sent twice.
        QTest::qWait(200);
        QCOMPARE(held.size(), 1);
        held[0].reply(HttpResponse::json(QJsonObject{}));
        awaitTask(std::move(flushA));
        // The second request starts once the first flush has removed its batch, so it carries the
        // late event alone.
        QTRY_COMPARE_WITH_TIMEOUT(held.size(), 2, 20000);
        QCOMPARE(sentIds(held.size() > 1 ? _server.lastRequest(HttpListeningApi::path) : RecordedRequest{}),
                 QStringList{"ev1"});
        held[1].reply(HttpResponse::json(QJsonObject{}));
        awaitTask(std::move(flushB));
        // A further flush finds nothing to send, so the count stays at two requests.
        awaitTask(second->flushOutbox());
        QCOMPARE(_server.requestCount(HttpListeningApi::path), 2);
        QCOMPARE(awaitTask(store->read(100)).size(), 0);
    }

    void submitEventsLimits() {
        QList<ListeningEvent> many;
        // One more than the 50 that a batch may hold.
        for (int i = 0; i < 51; ++i) many << outboxEvent(i);
        try {
            awaitTask(_api->submitEvents(many));
            QFAIL("51 events were accepted");
        } catch (const PlayerArgumentError &error) {
            QCOMPARE(error.name, QStringLiteral("events"));
            QCOMPARE(error.message, QStringLiteral("Must be at most 50."));
        }
        // An empty list completes normally. The count of 0 below covers both this call and the
        // rejected one, so the limit is checked before anything is sent.
        awaitTask(_api->submitEvents({}));
        QCOMPARE(_server.requestCount(HttpListeningApi::path), 0);
        _server.route("POST", HttpListeningApi::path, HttpResponse::error(500, "down"));
        // A server error must come out as an exception, because that is how a flush learns to keep
        // its events.
        QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(_api->submitEvents({outboxEvent(1)})));
    }

    // ---- the outbox ------------------------------------------------------------------

    void enqueueIgnoresAKnownEventId() {
        auto store = storeOf("alice");
        awaitTask(store->enqueue(outboxEvent(1)));
        ListeningEvent again = outboxEvent(1);
        // Same id, other length: the stored event wins and keeps its 1 ms, so recording an event
        // twice cannot change it.
        again.listenedMs = 999;
        awaitTask(store->enqueue(again));
        const auto events = awaitTask(store->read(10));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().listenedMs, 1);
    }

    void theLegacyOutboxMovesToTheFirstScopeThatReads() {
        // Five old items, of which one is usable. The others have an empty id, a negative length,
        // no object at all or a length given as text, and each is left out without spoiling the
        // rest.
        _store->set(StoredListeningOutboxStore::legacyKey,
                    QStringLiteral(R"([{"event_id":"old1","track_id":"a","listened_ms":5,"completed":true,)"
                                   R"("played_at":"2025-01-01T00:00:00Z"},{"event_id":"","track_id":"a"},)"
                                   R"({"event_id":"bad","track_id":"a","listened_ms":-1},7,)"
                                   R"({"event_id":"old2","track_id":"b","listened_ms":"x"}])"));
        // The cast gives access to scope(), which the general store type does not offer here.
        auto store = std::dynamic_pointer_cast<StoredListeningOutboxStore>(storeOf("alice"));
        const auto events = awaitTask(store->read(10));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().eventId, QStringLiteral("old1"));
        QVERIFY(events.first().completed);
        // The old key goes away and the scoped key appears, so the takeover happens once and the
        // events have a single owner.
        QVERIFY(!_store->contains(StoredListeningOutboxStore::legacyKey));
        QVERIFY(_store->contains(store->scope().storageKey()));
        // Another scope finds nothing left to take over.
        QCOMPARE(awaitTask(storeOf("bob")->read(10)).size(), 0);
    }

    // A server that never takes the events does not make the outbox grow
    // without end: past its capacity the oldest events go, with a log line.
    void theOutboxKeepsTheNewestEventsUpToItsCapacity() {
        // With a capacity of N, the store is filled with events 0 to N-1 and then gets N and N+1.
        // Events 0 and 1 have to give way, so 2 comes first and N+1 last.
        auto store = std::dynamic_pointer_cast<StoredListeningOutboxStore>(storeOf("alice"));
        QList<ListeningEvent> full;
        for (int i = 0; i < listeningOutboxCapacity; ++i) full << outboxEvent(i);
        // Written as encoded text in one step, since filling the outbox through enqueue would take
        // one call for each event.
        _store->set(store->scope().storageKey(), StoredListeningOutboxStore::encodeEvents(full));
        awaitTask(store->enqueue(outboxEvent(listeningOutboxCapacity)));
        awaitTask(store->enqueue(outboxEvent(listeningOutboxCapacity + 1)));
        // Asks for more than the capacity, so that an outbox that grew too large would show up in
        // the size.
        const auto events = awaitTask(store->read(listeningOutboxCapacity + 10));
        QCOMPARE(events.size(), listeningOutboxCapacity);
        QCOMPARE(events.first().eventId, outboxEvent(2).eventId);
        QCOMPARE(events.last().eventId, outboxEvent(listeningOutboxCapacity + 1).eventId);
        QVERIFY(DiagLog::exportText().contains(QStringLiteral("listening_outbox_full_oldest_dropped")));
    }

    void damagedOutboxTextReadsEmpty() {
        auto store = std::dynamic_pointer_cast<StoredListeningOutboxStore>(storeOf("alice"));
        // Both the scoped text and the old one are broken, so neither may throw or produce events
        // when read.
        _store->set(store->scope().storageKey(), QStringLiteral("{not json"));
        _store->set(StoredListeningOutboxStore::legacyKey, QStringLiteral("[oops"));
        QCOMPARE(awaitTask(store->read(10)).size(), 0);
        // An undecodable legacy value stays; the next enqueue overwrites the damaged one.
        QVERIFY(_store->contains(StoredListeningOutboxStore::legacyKey));
        // The damaged text counts as an empty list, so one broken value does not stop new events
        // from being stored.
        awaitTask(store->enqueue(outboxEvent(1)));
        QCOMPARE(awaitTask(store->read(10)).size(), 1);
    }

    // URLs that mean the same server must give the same text, because the storage key is derived
    // from it. The scheme's default port, written or not, becomes ":0"; case, outer spaces,
    // trailing slashes, query and fragment are dropped.
    void serverUrlsNormalise_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("case, default port, slashes") << "HTTPS://Music.Example.COM/api//" << "https://music.example.com:0/api";
        QTest::newRow("explicit default port") << " https://music.example.com:443/api " << "https://music.example.com:0/api";
        QTest::newRow("http default port") << "http://h:80" << "http://h:0";
        QTest::newRow("other port kept") << "http://h:8080/x/?q=1#f" << "http://h:8080/x";
        // Port 80 is the default for http and not for https, so here it stays.
        QTest::newRow("https on 80 keeps it") << "https://h:80/" << "https://h:80";
        QTest::newRow("ftp") << "ftp://h/" << "error";
        QTest::newRow("no host") << "http:///path" << "error";
        QTest::newRow("not a URL") << "music server" << "error";
    }
    void serverUrlsNormalise() {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QString got;
        // Rejected URLs are turned into the text "error", so that good and bad rows share one
        // comparison. The exception's name and message are checked on the way.
        try {
            got = normalizeListeningOutboxServerUrl(url);
        } catch (const PlayerArgumentError &error) {
            QCOMPARE(error.name, QStringLiteral("serverBaseUrl"));
            QCOMPARE(error.message, QStringLiteral("Must be an http(s) URL with a host."));
            got = QStringLiteral("error");
        }
        QCOMPARE(got, expected);
    }

    void scopesNameTheirStorageKeyAndStore() {
        // Both the URL and the user are normalised: " alice " and "alice" give one scope, as do
        // the two ways of writing the server.
        const auto a = ListeningOutboxScope::make("HTTPS://Music.Example.com/api/", " alice ");
        const auto b = ListeningOutboxScope::make("https://music.example.com:443/api", "alice");
        QCOMPARE(a, b);
        // The hash is taken over exactly these bytes. A change in key order, spacing or URL form
        // would give a new storage key, and events stored under the old one would no longer be
        // found.
        const QByteArray identity = R"({"serverBaseUrl":"https://music.example.com:0/api","userId":"alice"})";
        const QString expectedKey = "listening_event_outbox.v2." + crypto::sha256Hex(identity);
        QCOMPARE(a.storageKey(), expectedKey);
        QVERIFY_THROWS_EXCEPTION(PlayerArgumentError, ListeningOutboxScope::make("http://h", "  "));

        // One store object per scope; no store for a session that forms none.
        _session = sessionFor("HTTPS://Music.Example.com/api/", "alice");
        // The sessions differ in text but name the same scope, so the factory must hand back the
        // same object and not an equal one.
        auto first = _factory->current();
        _session = sessionFor("https://music.example.com:443/api", "alice");
        QVERIFY(first);
        QCOMPARE(_factory->current(), first);
        // ListeningOutboxScope::make throws for such input, but the factory answers with null, as
        // it does for a blank user and for no session.
        _session = sessionFor("ftp://music.example.com", "alice");
        QCOMPARE(_factory->current(), nullptr);
        _session = sessionFor("https://music.example.com", "   ");
        QCOMPARE(_factory->current(), nullptr);
        _session.reset();
        QCOMPARE(_factory->current(), nullptr);
    }

    // Missing fields take defaults, while a field of the wrong type makes the whole event
    // unreadable. The exception is completed, where anything but a JSON true reads as false.
    void eventJson_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        // The fraction is cut off, not rounded, so 12.9 becomes 12. The +01:00 offset is applied,
        // which turns 03:04 into 02:04 UTC.
        QTest::newRow("full") << QByteArray(R"({"event_id":"e","track_id":"t","listened_ms":12.9,"completed":true,"played_at":"2026-01-02T03:04:05.678+01:00"})")
                              << "e|t|12|true|2026-01-02T02:04:05.678Z";
        QTest::newRow("defaults") << QByteArray(R"({"completed":"true"})") << "||0|false|1970-01-01T00:00:00.000Z";
        // Text that is no time falls back to 1970, like a missing one; a number in the same field
        // rejects the event.
        QTest::newRow("unparsable time") << QByteArray(R"({"event_id":"e","played_at":"soon"})") << "e||0|false|1970-01-01T00:00:00.000Z";
        QTest::newRow("id of the wrong type") << QByteArray(R"({"event_id":5})") << "unreadable";
        QTest::newRow("listened as text") << QByteArray(R"({"listened_ms":"5"})") << "unreadable";
        QTest::newRow("time as a number") << QByteArray(R"({"played_at":5})") << "unreadable";
    }
    void eventJson() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        // A result without a value means that the event was rejected, and it is shown as
        // "unreadable".
        const auto read = ListeningEvent::fromJson(QJsonDocument::fromJson(json).object());
        const QString got = read ? QStringLiteral("%1|%2|%3|%4|%5")
                                       .arg(read->eventId, read->trackId)
                                       .arg(read->listenedMs)
                                       .arg(read->completed ? "true" : "false")
                                       .arg(read->playedAt.toUTC().toString(Qt::ISODateWithMs))
                                 : QStringLiteral("unreadable");
        QCOMPARE(got, expected);
    }

    void newEventIdsHaveTheirForm() {
        const QString id = newListeningEventId();
        // The form is "listen-", at least 16 digits, a dash and 8 lower-case hex digits.
        QVERIFY2(QRegularExpression(QStringLiteral("^listen-\\d{16,}-[0-9a-f]{8}$")).match(id).hasMatch(),
                 qPrintable(id));
        // Two ids made right after each other must differ, because the outbox ignores an event
        // whose id it already knows.
        QVERIFY(newListeningEventId() != id);
    }
};

MORAVINE_TEST_CORE_MAIN(ListeningTrackerTest)
#include "tst_listening_tracker.moc"
