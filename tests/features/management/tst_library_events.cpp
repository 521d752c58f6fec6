// The library event stream: lines and events read from the server-sent
// event format (LF, CR LF and CR endings, comments, one leading blank,
// data lines joined and trimmed, strict UTF-8), the reader over a real
// socket (split lines, a malformed byte and a dropped connection only
// reconnect), the reconnect waits on a clock of the test's own, a fresh
// media token at every attempt, a quiet connection kept, an oversized event
// dropped, cancelling, no connection without a configured server, the
// debounced refresh, and the start-up scan follower.

#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store.h"
#include "core/storage/secure_store_provider.h"
#include "features/collections/application/collection_tracks_providers.h"
#include "features/management/application/library_event_services.h"
#include "features/management/data/library_event_parser.h"
#include "features/management/data/library_events_client.h"
#include "library/application/paginated_tracks_controller.h"
#include "library/application/tracks_providers.h"
#include "support/await_task.h"
#include "support/fake_library_admin_routes.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

// The waits between attempts, on a clock of the test's own: each wait is
// recorded and ends at once (on the next turn of the event loop).
struct FakeClock {
    // The delays asked for, in milliseconds and in order. Tests compare this list, often whole, so
    // a wait too many or too few fails as plainly as one of the wrong length.
    QList<qint64> waits;
    qint64 now = 0;
    QList<qint64> attemptTimes;

    // The function returned keeps a pointer to this clock, so the clock must outlive the client
    // and the stream that use it. The tests declare it before both.
    LibraryEventsWait wait() {
        return [this](std::chrono::milliseconds delay, QObject *context, std::function<void()> done) {
            waits.append(delay.count());
            now += delay.count();
            // A timer of zero length leaves the caller's stack before `done` runs, so the next
            // attempt does not start inside the code that asked for the wait. If `context` is
            // destroyed first, Qt drops the call.
            QTimer::singleShot(0, context, std::move(done));
        };
    }
};

// Counts connections and hands out the real transport.
class CountingTransport final : public StreamingLibraryEventsTransport {
public:
    // Raised before the real transport is asked, so it counts attempts, including those the server
    // then refuses.
    int opened = 0;
    // The address of each attempt in order. The token is a query item of it, so the first and last
    // entries show which token an attempt carried.
    QList<QUrl> uris;
    LibraryEventLineSource *open(const QUrl &uri, QObject *parent) override {
        ++opened;
        uris.append(uri);
        return StreamingLibraryEventsTransport::open(uri, parent);
    }
};

// Parses a complete list of lines, so a block still unfinished after the last line counts as
// ended. A LibraryEventParser fed line by line gives its event only when the blank line comes.
QList<LibraryEvent> eventsOf(const QStringList &lines) { return parseLibraryServerSentEvents(lines); }

}  // namespace

// Every test gets a new provider scope and a new fake server. The media token is held statically
// by MediaAccessToken, outside these objects, and therefore has to be cleared separately around
// each test.
class LibraryEventsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<FakeMoravineServer> _server;
    // The server side of the event stream as the tests steer it: it pushes raw bytes or whole
    // events, ends or drops the open streams, names the tokens to refuse, and counts the
    // connections made.
    std::shared_ptr<FakeLibraryAdminBackend> _admin;
    QTemporaryDir _dir;

    // For tests in which the token does not matter: it carries a fixed one and bypasses
    // MediaAccessToken. The address depends on the running server, so it is built at each call.
    QUrl eventsUrl() const { return _server->url(QStringLiteral("/api/v1/library/events?access_token=t")); }

private slots:
    void init() {
        _scope = std::make_unique<ProviderScope>();
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _admin = registerLibraryAdminRoutes(*_server);
        // A token left from an earlier test would otherwise end up in the addresses that
        // buildLibraryEventsUri makes.
        MediaAccessToken::clear();
    }

    void cleanup() {
        // The scope goes before the server, so that whatever its providers still hold is released
        // while the server exists.
        _scope.reset();
        _admin.reset();
        _server.reset();
        MediaAccessToken::clear();
    }

    // ---- parsing -------------------------------------------------------------

    void parser_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("reason");  // of the first event
        // The empty string that ends most rows is the blank line closing an event block.
        QTest::newRow("one event") << QStringList{"event: library.updated", R"(data: {"reason":"download"})", ""}
                                   << QStringList{"library.updated"} << "download";
        QTest::newRow("no blank after the colon") << QStringList{"event:library.updated", R"(data:{"reason":"x"})", ""}
                                                  << QStringList{"library.updated"} << "x";
        // The two data lines become {"reason":, a line feed, and "a"}. JSON allows a line feed
        // between a colon and its value, so the joined text parses and the reason is "a".
        QTest::newRow("halves joined with LF")
            << QStringList{"event: book_progress_updated", R"(data: {"reason":)", R"(data: "a"})", ""}
            << QStringList{"book_progress_updated"} << "a";
        // Without an event line there is no name, and the block gives no event even though its
        // data is valid JSON.
        QTest::newRow("data only") << QStringList{R"(data: {"reason":"x"})", ""} << QStringList{} << "";
        QTest::newRow("unknown name") << QStringList{"event: ping", "data: {}", ""} << QStringList{} << "";
        QTest::newRow("comments anywhere")
            << QStringList{": hello", "event: library.updated", ": keep-alive", R"(data: {"reason":"y"})", ":", ""}
            << QStringList{"library.updated"} << "y";
        // The second event line replaces "ping", which alone would have given nothing. The id and
        // retry lines change nothing, and with no data line the event has an empty map.
        QTest::newRow("later event line wins")
            << QStringList{"event: ping", "event: library.updated", "id: 4", "retry: 10", ""}
            << QStringList{"library.updated"} << "";
        // Only a JSON object can fill the event's map. An array, like the broken JSON of the next
        // row, leaves the map without a reason, but the event itself is still delivered because
        // its name is known.
        QTest::newRow("array data") << QStringList{"event: library.updated", "data: [1]", ""}
                                    << QStringList{"library.updated"} << "";
        QTest::newRow("not JSON") << QStringList{"event: library.updated", "data: {oops", ""}
                                  << QStringList{"library.updated"} << "";
        QTest::newRow("unfinished block at the end") << QStringList{"event: library.updated", R"(data: {"reason":"z"})"}
                                                     << QStringList{"library.updated"} << "z";
        QTest::newRow("two events") << QStringList{"event: library.updated", "", "event: book_progress_updated", ""}
                                    << QStringList{"library.updated", "book_progress_updated"} << "";
    }

    void parser() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, names);
        QFETCH(QString, reason);
        const QList<LibraryEvent> events = eventsOf(lines);
        QStringList got;
        for (const LibraryEvent &event : events) got << event.name;
        QCOMPARE(got, names);
        // Rows that expect no event have nothing to look into, hence the guard. A missing key
        // converts to an empty string, so an expected "" means that the event has no reason.
        if (!events.isEmpty()) QCOMPARE(events.first().data.value(QStringLiteral("reason")).toString(), reason);
    }

    void fieldValues() {
        // One leading blank goes, a second stays; blank data is empty data.
        LibraryEventParser parser;
        parser.feed(QStringLiteral("event: library.updated"));
        parser.feed(QStringLiteral("data:  {\"a\": 1}"));
        const std::optional<LibraryEvent> event = parser.feed(QString());
        QVERIFY(event);
        QCOMPARE(event->data.value(QStringLiteral("a")).toInt(), 1);
        // Of the four blanks one belongs to the field syntax and three are trimmed away. The data
        // is then empty, which gives an event with an empty map rather than no event.
        QVERIFY(eventsOf({"event: library.updated", "data:    ", ""}).first().data.isEmpty());
        QVERIFY(!eventsOf({"event : library.updated", ""}).size());  // the field name is "event "
    }

    void lineEnds_data() {
        // Each byte array is handed over by one call of feed, as one read from a socket would be,
        // so a row can cut the stream at any byte.
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("LF") << QList<QByteArray>{"a\nb\n"} << QStringList{"a", "b"};
        QTest::newRow("CR LF") << QList<QByteArray>{"a\r\nb\r\n"} << QStringList{"a", "b"};
        QTest::newRow("CR") << QList<QByteArray>{"a\rb\r"} << QStringList{"a", "b"};
        // The CR in the first piece already ends "a"; the LF that opens the second belongs to that
        // same ending and must not add an empty line. The lone CR of the third piece follows
        // another CR, so it does end an empty line.
        QTest::newRow("CR | LF across pieces") << QList<QByteArray>{"a\r", "\nb\r", "\r"} << QStringList{"a", "b", ""};
        // Read as LF, CR LF, CR: three line ends with nothing before them, hence three empty
        // lines. Counting the CR and LF apart would give four.
        QTest::newRow("empty lines") << QList<QByteArray>{"\n\r\n\r"} << QStringList{"", "", ""};
        // The character takes three bytes, E4 B8 AD. The splitter has to keep the first two until
        // the third arrives instead of treating them as malformed.
        QTest::newRow("split inside a character") << QList<QByteArray>{"\xE4\xB8", "\xAD\n"} << QStringList{"中"};
        QTest::newRow("last line without end") << QList<QByteArray>{"a\nb"} << QStringList{"a", "b"};
        // The mark EF BB BF is dropped even when cut in two. The second literal is split before
        // "a" because a C++ hex escape takes every hex digit that follows, and "a" is one.
        QTest::newRow("byte order mark") << QList<QByteArray>{"\xEF\xBB", "\xBF" "a\n"} << QStringList{"a"};
    }

    void lineEnds() {
        QFETCH(QList<QByteArray>, pieces);
        LibraryEventLineSplitter splitter;
        QStringList lines;
        for (const QByteArray &piece : pieces) lines << splitter.feed(piece);
        // feed returns only the lines that are complete so far; finish hands over text left
        // without a line end, such as "b" in "a\nb".
        lines << splitter.finish();
        QTEST(lines, "lines");
    }

    void malformedBytesEndTheStream() {
        LibraryEventLineSplitter splitter;
        // C3 opens a two-byte character, but 28 is a plain "(" and cannot continue it. The whole
        // call throws, so the good line "ok" before it is not returned either.
        QVERIFY_THROWS_EXCEPTION(LibraryEventStreamError, splitter.feed("ok\n\xC3\x28\n"));
        LibraryEventLineSplitter cut;
        // This call must not throw: E4 B8 may still be completed by a later piece. Only finish can
        // tell that the third byte will never come.
        cut.feed("a\n\xE4\xB8");
        QVERIFY_THROWS_EXCEPTION(LibraryEventStreamError, cut.finish());  // a character cut off at the end
        LibraryEventLineSplitter overlong;
        // One byte over the limit and no line end at all: the splitter has to throw while the line
        // is still growing, or an endless line could fill the memory.
        QVERIFY_THROWS_EXCEPTION(LibraryEventStreamError,
                                 overlong.feed(QByteArray(LibraryEventLineSplitter::kMaxLineBytes + 1, 'x')));
    }

    // ---- the reader over a socket ---------------------------------------------

    void readsARealStream() {
        FakeClock clock;
        LibraryEventsClientOptions options;
        options.wait = clock.wait();
        StreamingLibraryEventsClient client(options);
        // The client takes a function, not an address, and calls it for each attempt. That is how
        // a changed token or server reaches a reconnect.
        auto stream = client.events([this] { return eventsUrl(); });
        QSignalSpy received(stream.get(), &LibraryEventStream::eventReceived);
        // The pushes below go to open streams, so the test first waits until the reader is
        // connected.
        QTRY_COMPARE(_admin->openStreams(), 1);
        const RecordedRequest request = _server->lastRequest(QStringLiteral("/api/v1/library/events"));
        QCOMPARE(request.header("accept"), QByteArray("text/event-stream"));
        QCOMPARE(request.header("cache-control"), QByteArray("no-cache"));
        // The token travels in the address as access_token, so no Authorization header is
        // expected.
        QVERIFY(!request.hasHeader("Authorization"));

        // Lines split anywhere, CR endings, a comment between the fields.
        _admin->sendRaw("eve");
        _admin->sendRaw("nt: library.updated\r");
        // The leading LF completes the CR that ended the previous piece. The comment line then
        // ends with a bare CR, and the data line stays open until the next piece, so one stream
        // mixes both endings.
        _admin->sendRaw("\n: keep-alive\rdata: {\"reason\":");
        // The first CR ends the data line; the second ends an empty line, which closes the block
        // and releases the event.
        _admin->sendRaw("\"download\"}\r\r");
        QTRY_COMPARE(received.count(), 1);
        auto event = received.first().first().value<LibraryEvent>();
        QCOMPARE(event.name, QStringLiteral("library.updated"));
        QCOMPARE(event.data.value(QStringLiteral("reason")).toString(), QStringLiteral("download"));
        _admin->publish(QStringLiteral("book_progress_updated"), QJsonObject{{"book_id", "b1"}});
        QTRY_COMPARE(received.count(), 2);

        // A malformed byte ends the connection; the reader opens another
        // after 1 s (an event came just before) and nothing reaches the
        // listener.
        _admin->sendRaw("event: library.updated\ndata: \xFF\n\n");
        // The count includes the first connection, so 2 means exactly one reconnect.
        QTRY_COMPARE(_admin->eventConnections, 2);
        QCOMPARE(clock.waits, (QList<qint64>{1000}));
        QTRY_COMPARE(_admin->openStreams(), 1);
        QCOMPARE(received.count(), 2);

        // A block cut by a dropped connection is not delivered; a normal end
        // delivers the unfinished block.
        _admin->sendRaw("event: library.updated\n");
        // Gives the line time to reach the reader, so that the drop falls in the middle of a block
        // and not before it.
        QTest::qWait(50);
        _admin->endStreams(/*drop=*/true);
        QTRY_COMPARE(_admin->eventConnections, 3);
        QTRY_COMPARE(_admin->openStreams(), 1);
        QCOMPARE(received.count(), 2);
        // No event has arrived since the malformed byte, so the wait doubles from 1000 to 2000 ms
        // instead of starting over.
        QCOMPARE(clock.waits, (QList<qint64>{1000, 2000}));
        _admin->sendRaw("event: library.updated\n");
        QTest::qWait(50);
        _admin->endStreams();
        QTRY_COMPARE(received.count(), 3);
        QTRY_COMPARE(_admin->eventConnections, 4);
        // The unfinished block delivered by the normal end counts as an event, which puts the wait
        // back from the 4000 ms that would have been next to 1000.
        QCOMPARE(clock.waits, (QList<qint64>{1000, 2000, 1000}));

        // Releasing the stream closes the connection; no further attempt.
        const int connections = _admin->eventConnections;
        stream.reset();
        QTRY_COMPARE(_admin->openStreams(), 0);
        // With this clock a wait ends on the next turn of the event loop, so an attempt still
        // pending would show up well within 100 ms.
        QTest::qWait(100);
        QCOMPARE(_admin->eventConnections, connections);
    }

    void reconnectWaitsGrowAndReset() {
        // A refused answer is dropped quietly: no warning of the network stack.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Internal problem")));
        // 503 four times, then a stream with one event that then drops.
        int refusals = 4;
        _server->routeDeferred("GET", QStringLiteral("/api/v1/library/events"),
                               [&refusals, this](const RecordedRequest &, HttpResponder responder) {
                                   // Starting at 4, the test holds for requests one to four, which
                                   // get the 503. The fifth and all later ones get a stream.
                                   if (refusals-- > 0) {
                                       responder.reply(HttpResponse::error(503, QStringLiteral("busy")));
                                       return;
                                   }
                                   responder.beginStream();
                                   responder.writeChunk("event: library.updated\ndata: {}\n\n");
                                   // The pause lets the event reach the reader before the
                                   // connection breaks. With the server as context, the timer does
                                   // not fire once the server is gone.
                                   QTimer::singleShot(30, _server.get(), [responder]() mutable { responder.drop(); });
                               });
        FakeClock clock;
        LibraryEventsClientOptions options;
        options.wait = clock.wait();
        StreamingLibraryEventsClient client(options);
        auto stream = client.events([this] { return eventsUrl(); });
        QSignalSpy received(stream.get(), &LibraryEventStream::eventReceived);
        QTRY_COMPARE(received.count(), 1);
        // Attempts at 0, 1, 3, 7 and 15 s on the test's clock.
        QCOMPARE(clock.waits.mid(0, 4), (QList<qint64>{1000, 2000, 4000, 8000}));
        // The fifth wait follows the drop, some 30 ms after the event, so it may not have been
        // recorded yet when the event is seen.
        QTRY_VERIFY(clock.waits.size() >= 5);
        QCOMPARE(clock.waits.at(4), 1000);  // after an event: 1 s again
        // The server drops every stream it now opens, so this reader would go on reconnecting
        // during the second half. Releasing it leaves only the rejected client at work.
        stream.reset();

        // Without any event the waits stop growing at 30 s.
        _server->route("GET", QStringLiteral("/api/v1/library/events"), HttpResponse::error(401, QStringLiteral("no")));
        // A separate clock, so that waits of the first reader cannot mix into the list. No token
        // renewal is set in these options, so a 401 is waited out like the 503 above.
        FakeClock refused;
        options.wait = refused.wait();
        StreamingLibraryEventsClient rejecting(options);
        auto second = rejecting.events([this] { return eventsUrl(); });
        QTRY_VERIFY(refused.waits.size() >= 8);
        // Doubling 16000 would give 32000, which is cut to 30000 and stays there. Only the first
        // eight waits are compared, because the attempts go on while the test looks.
        QCOMPARE(refused.waits.mid(0, 8), (QList<qint64>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    }

    void everyAttemptTakesTheCurrentToken() {
        const QString base = _server->baseUrl().toString();
        MediaAccessToken::useSession(base, QStringLiteral("session-1"));
        MediaAccessToken::setMediaToken(QStringLiteral("media-old"));
        _admin->rejectedTokens = {QStringLiteral("media-old")};
        FakeClock clock;
        auto transport = std::make_shared<CountingTransport>();
        LibraryEventsClientOptions options;
        options.wait = clock.wait();
        options.transport = transport;
        StreamingLibraryEventsClient client(options);
        auto stream = client.events([base] { return buildLibraryEventsUri(base); });
        // At least two attempts have to fail with the old token before it is changed, so the later
        // success cannot come from a first attempt that was merely late.
        QTRY_VERIFY(transport->opened >= 2);
        QCOMPARE(QUrlQuery(transport->uris.first()).queryItemValue(QStringLiteral("access_token")), QStringLiteral("media-old"));
        QCOMPARE(_admin->openStreams(), 0);
        // Nothing tells the client about the change. It has to pick the new token up by asking for
        // the address again at its next attempt.
        MediaAccessToken::setMediaToken(QStringLiteral("media-new"));
        QTRY_COMPARE(_admin->openStreams(), 1);
        QCOMPARE(QUrlQuery(transport->uris.last()).queryItemValue(QStringLiteral("access_token")), QStringLiteral("media-new"));
        QCOMPARE(transport->uris.last().path(), QStringLiteral("/api/v1/library/events"));

        // A drop after events is noted in the log, the token left out.
        QSignalSpy received(stream.get(), &LibraryEventStream::eventReceived);
        _admin->publish(QStringLiteral("library.updated"), QJsonObject{});
        QTRY_COMPARE(received.count(), 1);
        const int opened = transport->opened;
        _admin->endStreams(/*drop=*/true);
        QTRY_VERIFY(transport->opened > opened);
        const QString log = DiagLog::exportText();
        QVERIFY(log.contains(QStringLiteral("library_events_disconnected")));
        QVERIFY(log.contains(QStringLiteral("/api/v1/library/events")));
        // The event address is expected in the log, and the token is part of the full address, so
        // this checks that only the query was left out.
        QVERIFY2(!log.contains(QStringLiteral("media-new")) && !log.contains(QStringLiteral("media-old")), qPrintable(log));
    }

    // A media token that ran out is renewed on the server's 401, once, and
    // the stream is asked for again at once with the new token; until an
    // event arrives, a further 401 waits as any failure does.
    void aRefusedMediaTokenIsRenewedOnceThenTheStreamReconnects() {
        const QString base = _server->baseUrl().toString();
        MediaAccessToken::useSession(base, QStringLiteral("session-1"));
        MediaAccessToken::setMediaToken(QStringLiteral("media-old"));
        // The stale token is refused from the start but is used only in the second half, where a
        // renewal brings a token that does not work either.
        _admin->rejectedTokens = {QStringLiteral("media-old"), QStringLiteral("media-stale")};
        FakeClock clock;
        auto transport = std::make_shared<CountingTransport>();
        LibraryEventsClientOptions options;
        options.wait = clock.wait();
        options.transport = transport;
        int renewals = 0;
        // Captured by reference below, so the test can change what the next renewal brings after
        // the client has been built.
        QString nextToken = QStringLiteral("media-new");
        options.renewMediaToken = [&renewals, &nextToken]() -> QCoro::Task<void> {
            ++renewals;
            MediaAccessToken::setMediaToken(nextToken);
            co_return;
        };
        StreamingLibraryEventsClient client(options);
        auto stream = client.events([base] { return buildLibraryEventsUri(base); });
        // Without waiting for the clock: the second attempt carries the new token.
        QTRY_COMPARE(_admin->openStreams(), 1);
        QCOMPARE(renewals, 1);
        // One attempt refused with the old token, one accepted with the new.
        QCOMPARE(transport->opened, 2);
        // The retry after a renewal goes out directly. An entry here would mean that it had been
        // treated as an ordinary failure.
        QVERIFY(clock.waits.isEmpty());
        QCOMPARE(QUrlQuery(transport->uris.last()).queryItemValue(QStringLiteral("access_token")), QStringLiteral("media-new"));

        // Events flow; the token is refused again later: renewed once more.
        QSignalSpy received(stream.get(), &LibraryEventStream::eventReceived);
        _admin->publish(QStringLiteral("library.updated"), QJsonObject{});
        QTRY_COMPARE(received.count(), 1);
        _admin->rejectedTokens.insert(QStringLiteral("media-new"));
        nextToken = QStringLiteral("media-stale");  // the renewal does not help this time
        // The drop leads to an ordinary wait and an attempt with media-new. That is refused and,
        // since an event arrived after the first renewal, renewed again, this time to media-stale,
        // which is refused too.
        _admin->endStreams(/*drop=*/true);
        QTRY_COMPARE(renewals, 2);
        // Refused with the renewed token too: the attempts go on with the
        // growing waits, and no further renewal is asked.
        const int opened = transport->opened;
        // Three more attempts without an event between them give the reader enough chances to ask
        // for a third renewal, which the next check rules out.
        QTRY_VERIFY(transport->opened >= opened + 3);
        QCOMPARE(renewals, 2);
        QVERIFY(clock.waits.size() >= 3);
    }

    void aQuietConnectionStaysOpen() {
        // The server may say nothing for a long time: the client keeps the
        // connection and an event sent after the silence arrives on it.
        FakeClock clock;
        LibraryEventsClientOptions options;
        options.wait = clock.wait();
        StreamingLibraryEventsClient client(options);
        auto stream = client.events([this] { return eventsUrl(); });
        QSignalSpy received(stream.get(), &LibraryEventStream::eventReceived);
        QTRY_COMPARE(_admin->openStreams(), 1);
        QTest::qWait(1500);
        QCOMPARE(_admin->eventConnections, 1);
        // The silence is real time, but a reconnect wait would end at once on this clock. An empty
        // list therefore shows that the reader never gave the connection up.
        QVERIFY(clock.waits.isEmpty());
        _admin->publish(QStringLiteral("library.updated"), QJsonObject{{"reason", "scan"}});
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(_admin->eventConnections, 1);
    }

    void anOversizedEventIsDropped() {
        // Data lines past the limit: the event goes, with a log line; the
        // next event of the stream is read as usual.
        LibraryEventParser parser;
        const QString half(LibraryEventParser::kMaxEventDataBytes / 2, QLatin1Char('x'));
        QVERIFY(!parser.feed(QStringLiteral("event: library.updated")));
        QVERIFY(!parser.feed(QStringLiteral("data: ") + half));
        // The two halves add up to the limit, and the line feed that joins them takes the data one
        // past it.
        QVERIFY(!parser.feed(QStringLiteral("data: ") + half));  // one line feed past the limit
        QVERIFY(!parser.feed(QStringLiteral("data: ") + half));
        // The blank line closes the oversized block without an event, although its name is a known
        // one. It also clears the parser for the next block.
        QVERIFY(!parser.feed(QString()));
        QVERIFY(DiagLog::exportText().contains(QStringLiteral("library_event_too_large")));
        parser.feed(QStringLiteral("event: library.updated"));
        parser.feed(QStringLiteral(R"(data: {"reason":"scan"})"));
        const std::optional<LibraryEvent> next = parser.feed(QString());
        QVERIFY(next);
        QCOMPARE(next->data.value(QStringLiteral("reason")).toString(), QStringLiteral("scan"));

        // Data of exactly the limit is still an event.
        LibraryEventParser exact;
        exact.feed(QStringLiteral("event: library.updated"));
        // The blank in "data: " belongs to the field, so exactly the limit is left as data. It is
        // all blanks, which are trimmed to empty data and still make an event.
        exact.feed(QStringLiteral("data: ") + QString(LibraryEventParser::kMaxEventDataBytes, QLatin1Char(' ')));
        QVERIFY(exact.feed(QString()));

        // Over a socket: many small lines of one event, then a good event.
        FakeClock clock;
        LibraryEventsClientOptions options;
        options.wait = clock.wait();
        StreamingLibraryEventsClient client(options);
        auto stream = client.events([this] { return eventsUrl(); });
        QSignalSpy received(stream.get(), &LibraryEventStream::eventReceived);
        QTRY_COMPARE(_admin->openStreams(), 1);
        QByteArray lines("event: library.updated\n");
        const QByteArray line = "data: " + QByteArray(1000, 'y') + "\n";
        // 1100 lines of 1000 characters are 1,100,000 bytes, plus 1099 line feeds once joined.
        // Each line alone is short, so it is the event's limit that is met and not the splitter's
        // limit for a line.
        for (int i = 0; i < 1100; ++i) lines += line;
        _admin->sendRaw(lines + "\n");
        _admin->publish(QStringLiteral("library.updated"), QJsonObject{{"reason", "after"}});
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().value<LibraryEvent>().data.value(QStringLiteral("reason")).toString(),
                 QStringLiteral("after"));
        // Dropping an event keeps the connection, unlike a line that is too long, which makes the
        // splitter throw.
        QCOMPARE(_admin->eventConnections, 1);
    }

    // ---- the providers -----------------------------------------------------------

    void noConnectionWithoutAServer() {
        // The preferences lie in a temporary folder and the secrets in memory, so no server
        // configured on the machine running the test can be found.
        _scope->container().overrideWithValue(preferenceStoreProvider,
                                              std::make_shared<PreferenceStore>(_dir.filePath(QStringLiteral("p.json"))));
        _scope->container().overrideWithValue<SecureStore>(secureStoreProvider, std::make_shared<MemorySecureStore>());
        auto transport = std::make_shared<CountingTransport>();
        LibraryEventsClientOptions options;
        options.transport = transport;
        auto client = std::make_shared<StreamingLibraryEventsClient>(options);
        _scope->container().overrideWithValue<LibraryEventsClient>(libraryEventsClientProvider, client);
        auto config = _scope->container().read(serverConfigControllerProvider);
        // Without waiting for the configuration to load, the absence of a connection would prove
        // nothing: the provider might simply not know yet.
        awaitTask(config->future());
        QSignalSpy built(&_scope->container(), &ProviderContainer::disposed);
        std::function<void(const std::shared_ptr<LibraryEventStream> &)> ignore = [](const auto &) {};
        // The listener does nothing with the value; holding the subscription is what keeps the
        // provider, and with it the stream, in use. Releasing it at the end closes the connection.
        auto subscription = _scope->container().listen(libraryEventsProvider, ignore, true);
        QTest::qWait(200);
        QCOMPARE(transport->opened, 0);

        // Once a server is configured the stream follows it.
        awaitTask(config->setServerAddressForSwitch(_server->baseUrl().toString(), QStringLiteral("srv")));
        QTRY_COMPARE(transport->opened, 1);
        QTRY_COMPARE(_admin->openStreams(), 1);
        subscription.reset();
        QTRY_COMPARE(_admin->openStreams(), 0);
    }

    void refreshIsDebounced_data() {
        // An invalid QVariant stands for an event without a reason key, which is different from an
        // empty reason.
        QTest::addColumn<QVariant>("lastReason");
        QTest::addColumn<bool>("tracksReloaded");
        // The reason is compared without its surrounding blanks and without regard to case, so
        // this counts as a download and leaves the track list alone.
        QTest::newRow("download") << QVariant(QStringLiteral(" DOWNLOAD ")) << false;
        QTest::newRow("no reason") << QVariant() << true;
        QTest::newRow("another reason") << QVariant(QStringLiteral("scan")) << true;
    }

    void refreshIsDebounced() {
        QFETCH(QVariant, lastReason);
        QFETCH(bool, tracksReloaded);
        ProviderContainer &container = _scope->container();
        HttpClientOptions httpOptions;
        httpOptions.baseUrl = _server->baseUrl().toString();
        container.overrideWithValue(httpClientProvider, std::make_shared<HttpClient>(httpOptions));
        // A bare stream with no client behind it: the test emits its signal by hand, so the timing
        // does not depend on a network.
        auto stream = std::make_shared<LibraryEventStream>();
        container.overrideWithValue(libraryEventsProvider, stream);
        container.overrideWithValue(libraryEventRefreshDelayProvider, std::make_shared<std::chrono::milliseconds>(200ms));
        std::function<void(const std::shared_ptr<PaginatedTracksController> &)> keep = [](const auto &) {};
        auto tracks = container.listen(paginatedTracksProvider, keep, true);
        // Taken after the first build, so that only a rebuild caused by the refresh raises the
        // count above it.
        const int tracksBuilt = container.buildCount(paginatedTracksProvider);
        std::function<void(const std::shared_ptr<LibraryRefresher> &)> ignore = [](const auto &) {};
        auto refresh = container.listen(libraryEventRefreshProvider, ignore, true);
        auto revision = container.read(collectionTracksRevisionProvider);

        QVariantMap last;
        if (lastReason.isValid()) last.insert(QStringLiteral("reason"), lastReason);
        QElapsedTimer sinceLast;
        // The events come at about 0, 80 and 160 ms, each within the 200 ms delay of the one
        // before. Every one restarts the delay, so the single refresh comes near 360 ms and not at
        // 200.
        for (int i = 0; i < 3; ++i) {
            emit stream->eventReceived(LibraryEvent{i == 2 ? QStringLiteral("library.updated") : QStringLiteral("library.updated"),
                                                    i == 2 ? last : QVariantMap{{QStringLiteral("reason"), QStringLiteral("download")}}});
            emit stream->eventReceived(LibraryEvent{QStringLiteral("book_progress_updated"), {}});
            // Restarted after each event, so what remains at the end is the time since the last
            // one.
            sinceLast.start();
            if (i < 2) QTest::qWait(80);
        }
        QTRY_COMPARE(revision->value(), 1);
        // A delay counted from the first event would end about 40 ms after the last one and fail
        // here. The 10 ms below the set 200 leave room for timer rounding.
        QVERIFY(sinceLast.elapsed() >= 190);
        QCOMPARE(container.buildCount(paginatedTracksProvider) > tracksBuilt, tracksReloaded);
        QTest::qWait(300);
        QCOMPARE(revision->value(), 1);  // one refresh per burst

        // Disposing the refresher drops a pending refresh.
        emit stream->eventReceived(LibraryEvent{QStringLiteral("library.updated"), {}});
        // Released right after the event, while the 200 ms are still running.
        refresh.reset();
        QTRY_VERIFY(!container.exists(libraryEventRefreshProvider));
        // Longer than the refresh delay, so a timer that outlived the refresher would have raised
        // the revision by now.
        QTest::qWait(350);
        QCOMPARE(revision->value(), 1);
    }

    void initialScanIsFollowed_data() {
        QTest::addColumn<int>("scanningAnswers");  // status answers that say scanning first
        QTest::addColumn<bool>("scannedAt");       // the last status has a scan time
        QTest::addColumn<bool>("fails");           // the status call after them fails
        QTest::newRow("scan then done") << 2 << true << false;
        QTest::newRow("idle, scanned before") << 0 << true << false;
        QTest::newRow("never scanned") << 1 << false << false;
        QTest::newRow("status fails") << 1 << true << true;
    }

    void initialScanIsFollowed() {
        QFETCH(int, scanningAnswers);
        QFETCH(bool, scannedAt);
        QFETCH(bool, fails);
        ProviderContainer &container = _scope->container();
        HttpClientOptions httpOptions;
        httpOptions.baseUrl = _server->baseUrl().toString();
        container.overrideWithValue(httpClientProvider, std::make_shared<HttpClient>(httpOptions));
        QList<qint64> asked;
        QElapsedTimer clock;
        clock.start();
        int answers = 0;
        _server->route("GET", QStringLiteral("/api/v1/library/status"), [&](const RecordedRequest &) {
            asked.append(clock.elapsed());
            // With 2 scanning answers, requests 0 and 1 say scanning and request 2 is the final
            // one, which reports the end or fails. With 0, the first answer is already final.
            const bool scanning = answers++ < scanningAnswers;
            if (!scanning && fails) return HttpResponse::error(500, QStringLiteral("down"));
            QJsonObject status{{"scanning", scanning}, {"track_count", 3}};
            if (!scanning && scannedAt) status.insert("last_scanned_at", "2026-01-02T03:04:05Z");
            return HttpResponse::json(status);
        });
        std::function<void(const std::shared_ptr<TracksAsyncValue<TrackList>> &)> keepTracks = [](const auto &) {};
        auto tracks = container.listen(tracksProvider, keepTracks, true);
        std::function<void(const std::shared_ptr<PaginatedTracksController> &)> keepPages = [](const auto &) {};
        auto pages = container.listen(paginatedTracksProvider, keepPages, true);
        // Both lists are listened to before the counts are taken, so their first builds are not
        // mistaken for reloads.
        const int tracksBuilt = container.buildCount(tracksProvider);
        const int pagesBuilt = container.buildCount(paginatedTracksProvider);

        std::function<void(const std::shared_ptr<LibraryRefresher> &)> ignore = [](const auto &) {};
        auto follow = container.listen(initialLibraryScanRefreshProvider, ignore, true);
        auto refresher = container.read(initialLibraryScanRefreshProvider);
        QTRY_VERIFY_WITH_TIMEOUT(refresher->status() != LibraryRefresher::Status::running, 10000);
        // The final answer is one request more than the scanning ones: "scan then done" makes 3,
        // "idle, scanned before" makes 1.
        QCOMPARE(asked.size(), scanningAnswers + 1);
        // One status read a second while the server scans.
        for (int i = 1; i < asked.size(); ++i) QVERIFY2(asked.at(i) - asked.at(i - 1) >= 950, qPrintable(QString::number(asked.at(i) - asked.at(i - 1))));
        QCOMPARE(refresher->status(), fails ? LibraryRefresher::Status::failed : LibraryRefresher::Status::done);
        // A scan time alone is enough, even if no scan was seen running: "idle, scanned before"
        // reloads as well. Without a scan time, or after a failure, both lists keep their build.
        const bool reloads = scannedAt && !fails;
        QCOMPARE(container.buildCount(tracksProvider) > tracksBuilt, reloads);
        QCOMPARE(container.buildCount(paginatedTracksProvider) > pagesBuilt, reloads);
        // No further polling once it has ended (a failure is not retried).
        QTest::qWait(1300);
        // The 1300 ms are longer than the one second between polls, so a follower still at work
        // would have asked at least once more.
        QCOMPARE(asked.size(), scanningAnswers + 1);
    }
};

MORAVINE_TEST_MAIN(LibraryEventsTest)
#include "tst_library_events.moc"
