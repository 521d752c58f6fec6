// The audiobook listening outbox against the fake server: one event per
// request, oldest first, stopping at the first failure; what was sent is
// removed and the rest (also what arrived meanwhile) kept in order; one
// outbox per server and account, never sent under another sign-in; an
// event resent after a lost reply counted once; the reading rules.

#include "features/audiobooks/application/audiobook_listening_outbox.h"

#include "core/diagnostics/diag_log.h"
#include "core/network/http_client.h"
#include "core/storage/preference_store.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "support/await_task.h"
#include "support/fake_audiobook_routes.h"
#include "support/fake_moravine_server.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;
using moravine::test::RecordedRequest;

namespace {

// The track id is the book id plus "-t", the chapter index is 0, and atUs counts microseconds from
// the clock's epoch. readingRules builds the same event twice, heard("b2", 1000, 2), and expects
// equal ids, so an event id has to follow from these arguments alone.
AudiobookListeningEvent heard(const QString &book, qint64 listenedMs, qint64 atUs) {
    return AudiobookListeningEvent::make(book, book + "-t", 0, listenedMs,
                                         std::chrono::system_clock::time_point(std::chrono::microseconds(atUs)));
}

// Takes the first entry of each request's "events" array, so it relies on one event per request. A
// request carrying two events would show up here with its first id only.
QStringList sentIds(const FakeMoravineServer &server) {
    QStringList ids;
    for (const RecordedRequest &request : server.requestsTo("POST", "/api/v1/audiobook/listening/events"))
        ids.append(request.jsonObject().value("events").toArray().first().toObject().value("event_id").toString());
    return ids;
}

QStringList idsOf(const QList<AudiobookListeningEvent> &events) {
    QStringList ids;
    for (const AudiobookListeningEvent &e : events) ids.append(e.eventId);
    return ids;
}

}  // namespace

// QTest runs all test functions on one object, so _dir is shared while init() builds a new store,
// server and client for each function. The two owners have the same scope id and differ only in
// the user id, so keeping them apart rests on the user part of the key.
class AudiobookListeningOutboxTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::shared_ptr<PreferenceStore> _store;
    std::unique_ptr<FakeMoravineServer> _server;
    // Kept as a member so that a test can read what the server stored and can register the same
    // backend again without losing it.
    std::shared_ptr<test::FakeAudiobookBackend> _backend;
    std::shared_ptr<AudiobookApi> _api;
    const AudiobookOutboxOwner _alice{"scope-1", "u-alice"};
    const AudiobookOutboxOwner _bob{"scope-1", "u-bob"};

private slots:
    void init() {
        // The temporary directory outlives the single test, so the function name in the file name
        // keeps one test's events from being read by the next.
        _store = std::make_shared<PreferenceStore>(_dir.filePath("prefs-%1.json").arg(QTest::currentTestFunction()));
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _backend = test::registerAudiobookRoutes(*_server);
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _api = std::make_shared<HttpAudiobookApi>(std::make_shared<HttpClient>(options));
    }
    void cleanup() {
        _api.reset();
        _server.reset();
        _store.reset();
    }

    void stopsAtTheFirstFailureAndKeepsTheRestInOrder() {
        auto outbox = AudiobookListeningOutbox::create(_store, _alice);
        const QList<AudiobookListeningEvent> queued{heard("b1", 5000, 1), heard("b2", 6000, 2), heard("b3", 7000, 3)};
        for (const auto &e : queued) outbox->append(e);
        const QString failing = queued.at(1).eventId;
        // Takes the place of the route set in init(). b1 gets a 200, b2 a 500, and b3 must not be
        // asked for at all.
        _server->route("POST", "/api/v1/audiobook/listening/events", [failing](const RecordedRequest &request) {
            const QString id =
                request.jsonObject().value("events").toArray().first().toObject().value("event_id").toString();
            if (id == failing) return HttpResponse::error(500, "store down");
            return HttpResponse::json(QJsonObject{{"accepted", 1}});
        });
        // The log text may already hold such warnings from earlier tests, so only the growth by
        // one is checked.
        const int warningsBefore = int(DiagLog::exportText().count("listening_outbox_send_failed"));
        awaitTask(outbox->flush(_api, {}));
        // b2 is in both lists: its request reached the server, but the 500 leaves it queued. b1
        // was accepted and is gone; b3 is queued and was not sent.
        QCOMPARE(sentIds(*_server), (QStringList{queued.at(0).eventId, queued.at(1).eventId}));
        QCOMPARE(idsOf(outbox->entries()), (QStringList{queued.at(1).eventId, queued.at(2).eventId}));
        QCOMPARE(int(DiagLog::exportText().count("listening_outbox_send_failed")), warningsBefore + 1);
        // A failed flush has to clear this state too, because a flush that finds another one
        // running returns at once and later retries would send nothing.
        QVERIFY(!outbox->isFlushing());
    }

    void onlyTheOwnersSignInCarriesItsEvents() {
        auto alice = AudiobookListeningOutbox::create(_store, _alice);
        // Both outboxes write to the same store, so only the key made from the owner separates
        // their events.
        auto bob = AudiobookListeningOutbox::create(_store, _bob);
        alice->append(heard("b1", 5000, 1));
        alice->append(heard("b2", 5000, 2));
        bob->append(heard("b9", 4000, 9));
        QCOMPARE(bob->entries().size(), 1);
        QVERIFY(_alice.preferenceKey() != _bob.preferenceKey());
        // The user id is "u-alice", so a key that contained the id as plain text would fail here.
        QVERIFY(!_alice.preferenceKey().contains("alice"));

        // Bob is signed in now: Alice's outbox sends nothing.
        awaitTask(alice->flush(_api, [] { return false; }));
        QCOMPARE(_server->requestCount("/api/v1/audiobook/listening/events"), 0);
        QCOMPARE(alice->entries().size(), 2);

        // The sign-in changes after the first event: the second waits.
        bool aliceSignedIn = true;
        // The flag flips before the reply goes out. The first event is therefore accepted and
        // removed, and the check made ahead of the second event finds false, which leaves one
        // request and one entry.
        _server->route("POST", "/api/v1/audiobook/listening/events", [&aliceSignedIn](const RecordedRequest &) {
            aliceSignedIn = false;
            return HttpResponse::json(QJsonObject{{"accepted", 1}});
        });
        awaitTask(alice->flush(_api, [&aliceSignedIn] { return aliceSignedIn; }));
        QCOMPARE(_server->requestCount("/api/v1/audiobook/listening/events"), 1);
        QCOMPARE(alice->entries().size(), 1);
        QCOMPARE(bob->entries().size(), 1);
    }

    void eventsAppendedDuringAFlushSurvive() {
        auto outbox = AudiobookListeningOutbox::create(_store, _alice);
        const AudiobookListeningEvent first = heard("b1", 5000, 1);
        const AudiobookListeningEvent late = heard("b2", 3000, 2);
        outbox->append(first);
        // The deferred route lets the handler work on the outbox while the flush is still waiting
        // for its reply, which is the moment when an append could get lost.
        _server->routeDeferred("POST", "/api/v1/audiobook/listening/events",
                               [outbox, late, api = _api](const RecordedRequest &, test::HttpResponder responder) {
                                   outbox->append(late);
                                   // A second flush while this one runs returns at once.
                                   [[maybe_unused]] auto again = outbox->flush(api, {});
                                   responder.reply(HttpResponse::json(QJsonObject{{"accepted", 1}}));
                               });
        awaitTask(outbox->flush(_api, {}));
        QCOMPARE(_server->requestCount("/api/v1/audiobook/listening/events"), 1);
        // The running flush neither sends the late event nor drops it. Removal has to take the
        // sent event out of the list as it is now; writing back the list read at the start would
        // lose the late one.
        QCOMPARE(idsOf(outbox->entries()), QStringList{late.eventId});
    }

    void aResentEventIsCountedOnce() {
        auto outbox = AudiobookListeningOutbox::create(_store, _alice);
        const AudiobookListeningEvent lost = heard("ab-long", 9000, 1714521600123456);
        outbox->append(lost);
        // The server stores the event, but its reply never arrives.
        auto state = _backend;
        // Stores the event as the real route would, then drops the connection. The lookup by
        // event_id keeps a post repeated by the client during this flush from storing it twice.
        _server->route("POST", "/api/v1/audiobook/listening/events", [state](const RecordedRequest &request) {
            const QJsonObject sent = request.jsonObject().value("events").toArray().first().toObject();
            const bool known = std::any_of(state->listeningEvents.begin(), state->listeningEvents.end(),
                                           [&](const QJsonObject &e) { return e.value("event_id") == sent.value("event_id"); });
            if (!known) state->listeningEvents.append(sent);
            return HttpResponse::drop();
        });
        const int before = int(_backend->listeningEvents.size());
        awaitTask(outbox->flush(_api, {}));
        // Without a reply the event counts as unsent and stays queued, although the server already
        // has it.
        QCOMPARE(outbox->entries().size(), 1);
        // Registers the same backend, which still knows the id. The second flush posts the same
        // event_id, so the backend counts a duplicate and the list grows by one over both flushes,
        // not two.
        test::registerAudiobookRoutes(*_server, _backend);  // replies arrive again
        awaitTask(outbox->flush(_api, {}));
        QVERIFY(outbox->entries().isEmpty());
        QCOMPARE(int(_backend->listeningEvents.size()), before + 1);
        QVERIFY(_backend->duplicateEvents >= 1);
        QCOMPARE(_backend->listeningEvents.last().value("event_id").toString(), lost.eventId);
    }

    void readingRules() {
        auto outbox = AudiobookListeningOutbox::create(_store, _alice);
        outbox->append(heard("b1", 500, 1));  // too short: never stored
        outbox->append(heard("", 5000, 2));   // no book
        QVERIFY(outbox->entries().isEmpty());
        // A refused event must not leave an empty list behind under the key either.
        QVERIFY(!_store->contains(_alice.preferenceKey()));

        // Four entries test the limit and the shape: 999 ms is one too short, 1000 ms is just
        // enough, 5 is not an object, and the last has nothing but a book id. Bad entries are
        // skipped one by one, so b2 survives among them.
        QJsonArray stored{heard("b1", 999, 1).toStored(), heard("b2", 1000, 2).toStored(), 5,
                          QJsonObject{{"book_id", "b3"}}};
        // Written straight to the store, past the checks in append(), so the reading side has to
        // filter on its own.
        _store->set(_alice.preferenceKey(), QString::fromUtf8(QJsonDocument(stored).toJson()));
        QCOMPARE(idsOf(outbox->entries()), QStringList{heard("b2", 1000, 2).eventId});

        // Text that does not parse reads as an empty list, and the next append replaces it, so a
        // damaged value cannot block the outbox for good.
        _store->set(_alice.preferenceKey(), QStringLiteral("not json"));
        QVERIFY(outbox->entries().isEmpty());
        outbox->append(heard("b4", 2000, 4));
        QCOMPARE(idsOf(outbox->entries()), QStringList{heard("b4", 2000, 4).eventId});

        // Everything sent: the key goes.
        awaitTask(outbox->flush(_api, {}));
        QVERIFY(!_store->contains(_alice.preferenceKey()));
    }
};

QTEST_GUILESS_MAIN(AudiobookListeningOutboxTest)
#include "tst_audiobook_listening_outbox.moc"
