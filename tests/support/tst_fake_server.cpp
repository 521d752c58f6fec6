// The fake Moravine server that every other test talks to: routing, the
// request record, the kinds of replies, keep-alive, several instances, stop
// and restart, and the stand-alone executable.

#include "support/fake_moravine_server.h"
#include "support/fake_server_thread.h"
#include "support/test_env.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <optional>

using namespace moravine::test;

namespace {

// Thirty seconds, the upper limit for the waits that are given it: replies, raw sockets and the
// child process. A wait ends as soon as its condition holds, so the length costs time only when
// something hangs. Plain QTRY_ macros use Qt Test's own shorter default instead.
constexpr int kWaitMs = 30000;

// Starts a request and returns at once; nothing moves until the caller runs the event loop. The
// reply belongs to the access manager, so tests don't delete it and must not use it after the
// manager is gone. Redirects are left to the caller by default, so a 301 or 302 shows up as the
// status instead of being followed.
QNetworkReply *send(QNetworkAccessManager &nam, const QByteArray &verb, const QUrl &url,
                    const QByteArray &body = {}, const HttpHeaders &headers = {},
                    QNetworkRequest::RedirectPolicy redirects = QNetworkRequest::ManualRedirectPolicy) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, redirects);
    for (const auto &[name, value] : headers) request.setRawHeader(name, value);
    // Set after the caller's headers, so with a body the content type is JSON even if the caller
    // passed another one. An empty body counts as no body and gets no content type.
    if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return body.isEmpty() ? nam.sendCustomRequest(request, verb) : nam.sendCustomRequest(request, verb, body);
}

// Checks first because the reply may have finished while the event loop ran for something else, as
// with the second reply in twoInstancesAtOnce. A spy made after the signal would miss it and wait
// out the full limit. Answers false when the limit passes.
bool waitFinished(QNetworkReply *reply) {
    if (reply->isFinished()) return true;
    QSignalSpy spy(reply, &QNetworkReply::finished);
    return spy.wait(kWaitMs);
}

// Gives 0 when no status line arrived, because the attribute is then an invalid QVariant.
int statusOf(QNetworkReply *reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

// Comparing parsed objects makes key order and spacing irrelevant. Bytes that are not a JSON
// object give an empty object.
QJsonObject jsonOf(const QByteArray &bytes) { return QJsonDocument::fromJson(bytes).object(); }

// Sends a raw request over a plain socket and reads until the server closes
// (the event loop keeps running, so the in-process server can answer).
// Answers whether the server closed the connection.
bool rawExchange(quint16 port, const QByteArray &input, QByteArray *output) {
    QTcpSocket socket;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { *output += socket.readAll(); });
    // The whole input goes out in one write, so pipelined requests are sent without waiting for
    // the first answer.
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(input); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A fresh socket is already unconnected, so connectToHost must come before this wait or it
    // would end at once. A refused connection ends in the same state and therefore also counts as
    // closed, with empty output. If the wait runs out the result is false and the output holds
    // whatever had arrived.
    const bool closed =
        QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, kWaitMs);
    *output += socket.readAll();
    return closed;
}

}  // namespace

// Each test builds its own server and client, so no routes or records carry over between tests or
// data rows. Except for the threaded server and the executable, the server lives on the test's own
// thread: every wait for an answer has to run the event loop, and a blocking wait would stop the
// server too. Slots ending in _data supply the rows for the slot of the same name.
class FakeServerTest : public QObject {
    Q_OBJECT
private slots:
    // The rows depend on the routes registered in routesMatchByMethodAndPattern. The "route" value
    // in the expected body names the handler that has to answer, so a wrong match fails even when
    // the status is 200.
    void routesMatchByMethodAndPattern_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("param") << QByteArray("GET") << "/api/v1/tracks/42" << 200
                               << QByteArray(R"({"route":"track","id":"42"})");
        // Parameters reach the handler percent-decoded: "a%20b" in the path becomes "a b".
        QTest::newRow("encoded param") << QByteArray("GET") << "/api/v1/tracks/a%20b" << 200
                                       << QByteArray(R"({"route":"track","id":"a b"})");
        QTest::newRow("longer pattern") << QByteArray("GET") << "/api/v1/tracks/42/lyrics" << 200
                                        << QByteArray(R"({"route":"lyrics","id":"42"})");
        // "/api/v1/tracks/:id" is registered before "/api/v1/tracks/latest" and both match, so the
        // earlier one answers with id "latest". Registration order decides, not how specific the
        // pattern is.
        QTest::newRow("first match wins") << QByteArray("GET") << "/api/v1/tracks/latest" << 200
                                          << QByteArray(R"({"route":"track","id":"latest"})");
        QTest::newRow("trailing star") << QByteArray("GET") << "/files/a/b/c.mp3" << 200
                                       << QByteArray(R"({"route":"files","rest":"a/b/c.mp3"})");
        QTest::newRow("trailing star, nothing after") << QByteArray("GET") << "/files" << 200
                                                      << QByteArray(R"({"route":"files","rest":""})");
        QTest::newRow("method chooses route") << QByteArray("POST") << "/api/v1/tracks/7" << 200
                                              << QByteArray(R"({"route":"post-track","id":"7"})");
        // Registering the same method and pattern again replaces the first handler. This differs
        // from "first match wins", where two different patterns match one path.
        QTest::newRow("later registration replaces") << QByteArray("GET") << "/api/v1/replaced" << 200
                                                     << QByteArray(R"({"route":"second"})");
        QTest::newRow("any method") << QByteArray("DELETE") << "/any" << 200 << QByteArray(R"({"route":"any"})");
        // The test registers no "/healthz" route; the server answers this one by itself.
        QTest::newRow("health check") << QByteArray("GET") << "/healthz" << 200 << QByteArray(R"({"status":"ok"})");
        QTest::newRow("unknown path") << QByteArray("GET") << "/nope" << 404
                                      << QByteArray(R"({"error":"not_found","message":"No route for GET /nope"})");
        // The pattern matches, but it is registered only for GET and POST, so PUT gets the same
        // 404 as an unknown path, not a 405.
        QTest::newRow("other method") << QByteArray("PUT") << "/api/v1/tracks/1" << 404
                                      << QByteArray(R"({"error":"not_found","message":"No route for PUT /api/v1/tracks/1"})");
        // ":id" does not match an empty segment, so the path with nothing after the last slash
        // finds no route.
        QTest::newRow("param needs a segment") << QByteArray("GET") << "/api/v1/tracks/" << 404
                                               << QByteArray(R"({"error":"not_found","message":"No route for GET /api/v1/tracks/"})");
        // The star works on whole segments: "/filesystem" starts with the text "/files" but is not
        // below it.
        QTest::newRow("no prefix match") << QByteArray("GET") << "/filesystem" << 404
                                         << QByteArray(R"({"error":"not_found","message":"No route for GET /filesystem"})");
    }

    void routesMatchByMethodAndPattern() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);

        FakeMoravineServer server;
        QVERIFY2(server.listen(), qPrintable(server.errorString()));
        // Builds a handler that reports its own name and the parameters the pattern captured. The
        // name is captured by value because the handler outlives this call. Parameters are added
        // only when present, so a route without any answers with just "route".
        const auto named = [](const QString &name) {
            return [name](const RecordedRequest &r) {
                QJsonObject o{{QStringLiteral("route"), name}};
                if (r.params.contains(QStringLiteral("id"))) o.insert(QStringLiteral("id"), r.param(QStringLiteral("id")));
                if (r.params.contains(QStringLiteral("*"))) o.insert(QStringLiteral("rest"), r.param(QStringLiteral("*")));
                return HttpResponse::json(o);
            };
        };
        // The order of these registrations is part of the test: moving "latest" above ":id" would
        // change which handler the "first match wins" row reaches.
        server.route("GET", QStringLiteral("/api/v1/tracks/:id"), named(QStringLiteral("track")));
        server.route("GET", QStringLiteral("/api/v1/tracks/latest"), named(QStringLiteral("latest")));
        server.route("GET", QStringLiteral("/api/v1/tracks/:id/lyrics"), named(QStringLiteral("lyrics")));
        server.route("POST", QStringLiteral("/api/v1/tracks/:id"), named(QStringLiteral("post-track")));
        server.route("GET", QStringLiteral("/files/*"), named(QStringLiteral("files")));
        server.route("GET", QStringLiteral("/api/v1/replaced"), named(QStringLiteral("first")));
        server.route("GET", QStringLiteral("/api/v1/replaced"), named(QStringLiteral("second")));
        server.route("*", QStringLiteral("/any"), named(QStringLiteral("any")));

        QNetworkAccessManager nam;
        QNetworkReply *reply = send(nam, method, server.url(path));
        QVERIFY(waitFinished(reply));
        QCOMPARE(statusOf(reply), status);
        // Holds for the 404 rows as well, since the server's own error replies are JSON too.
        QCOMPARE(reply->rawHeader("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(jsonOf(reply->readAll()), jsonOf(body));
        // Requests that matched no route are counted as well, so this is 1 in every row.
        QCOMPARE(server.requestCount(), 1);
    }

    // A registered "/healthz" takes precedence over the built-in answer. resetRoutes() removes
    // what the test registered and brings the built-in one back, without a new listen().
    void healthCheckCanBeOverriddenAndReset() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        server.route("GET", QStringLiteral("/healthz"),
                     HttpResponse::json(QJsonObject{{QStringLiteral("status"), QStringLiteral("maintenance")}}, 404));
        QNetworkAccessManager nam;
        QNetworkReply *reply = send(nam, "GET", server.url(QStringLiteral("/healthz")));
        QVERIFY(waitFinished(reply));
        QCOMPARE(statusOf(reply), 404);
        QCOMPARE(jsonOf(reply->readAll()).value(QStringLiteral("status")).toString(), QStringLiteral("maintenance"));

        // An ordinary route beside the health check, to show that the reset removes it too: the
        // last request gets 404 instead of 204.
        server.route("GET", QStringLiteral("/extra"), HttpResponse::empty(204));
        server.resetRoutes();
        reply = send(nam, "GET", server.url(QStringLiteral("/healthz")));
        QVERIFY(waitFinished(reply));
        QCOMPARE(statusOf(reply), 200);
        QCOMPARE(jsonOf(reply->readAll()).value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
        reply = send(nam, "GET", server.url(QStringLiteral("/extra")));
        QVERIFY(waitFinished(reply));
        QCOMPARE(statusOf(reply), 404);
    }

    void recordsEveryRequest() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        server.route("POST", QStringLiteral("/api/v1/items/:id"), HttpResponse::empty(204));
        // Must exist before the first request is sent, because a spy counts only signals emitted
        // after it was made.
        QSignalSpy received(&server, &FakeMoravineServer::requestReceived);

        QNetworkAccessManager nam;
        const QByteArray body = R"({"name":"Ünïcode","n":3})";
        // The query has to be split before it is decoded. "%26" is an ampersand inside the value
        // of q; decoding first would cut "a b&c" in two. The repeated tag checks that both values
        // are kept, in order.
        QNetworkReply *reply = send(nam, "POST", server.url(QStringLiteral("/api/v1/items/9?q=a%20b%26c&tag=x&tag=y")),
                                    body, {{"Authorization", "Bearer secret"}, {"X-Custom", "one"}});
        QVERIFY(waitFinished(reply));
        QCOMPARE(statusOf(reply), 204);
        reply = send(nam, "GET", server.url(QStringLiteral("/unknown")));
        QVERIFY(waitFinished(reply));
        QCOMPARE(statusOf(reply), 404);

        QCOMPARE(server.requestCount(), 2);
        QCOMPARE(received.count(), 2);
        // Looked up by path alone: the query string is not part of the recorded path. The later
        // request to "/unknown" doesn't get in the way, because the path selects the entry.
        const RecordedRequest r = server.lastRequest(QStringLiteral("/api/v1/items/9"));
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QStringLiteral("/api/v1/items/9"));
        QCOMPARE(r.param(QStringLiteral("id")), QStringLiteral("9"));
        QCOMPARE(r.queryValue(QStringLiteral("q")), QStringLiteral("a b&c"));
        QCOMPARE(r.query.allQueryItemValues(QStringLiteral("tag")), QStringList({QStringLiteral("x"), QStringLiteral("y")}));
        // Header names are matched without regard to case: sent as "Authorization" and "X-Custom",
        // asked for in lower and upper case.
        QCOMPARE(r.header("authorization"), QByteArray("Bearer secret"));
        QCOMPARE(r.header("X-CUSTOM"), QByteArray("one"));
        QVERIFY(r.hasHeader("content-length"));
        QVERIFY(!r.hasHeader("X-Missing"));
        // A missing header reads as empty, so only hasHeader() can tell it from one sent with an
        // empty value.
        QCOMPARE(r.header("X-Missing"), QByteArray());
        QCOMPARE(r.body, body);
        QCOMPARE(r.jsonObject().value(QStringLiteral("name")).toString(), QStringLiteral("Ünïcode"));
        // The signal carries the full record, so a listener need not ask the server for it.
        QCOMPARE(received.first().first().value<RecordedRequest>().path, r.path);

        // The request that got 404 is in the record too. It came as a GET, so filtering the same
        // path by POST finds nothing.
        QCOMPARE(server.requestsTo(QStringLiteral("/unknown")).size(), 1);
        QCOMPARE(server.requestsTo("POST", QStringLiteral("/unknown")).size(), 0);
        QCOMPARE(server.requestCount(QStringLiteral("/api/v1/items/9")), 1);
        QCOMPARE(server.lastRequest().path, QStringLiteral("/unknown"));
        server.clearRequests();
        QCOMPARE(server.requestCount(), 0);
        // With an empty record lastRequest() returns an empty request, recognisable by its empty
        // method.
        QVERIFY(server.lastRequest().method.isEmpty());
    }

    // The resource is the ten bytes "0123456789", at positions 0 to 9, and both ends of a range
    // are inclusive. An empty range in a row means that no Range header is sent, and an empty
    // contentRange that none is expected back.
    void rangeRequests_data() {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentRange");

        QTest::newRow("no range") << QByteArray() << 200 << QByteArray("0123456789") << QByteArray();
        QTest::newRow("first bytes") << QByteArray("bytes=0-3") << 206 << QByteArray("0123") << QByteArray("bytes 0-3/10");
        // With no end given the range runs to the last byte: 4 to 9, six bytes.
        QTest::newRow("open end") << QByteArray("bytes=4-") << 206 << QByteArray("456789") << QByteArray("bytes 4-9/10");
        // A suffix counts from the end: the last 3 of 10 bytes start at 10 - 3 = 7.
        QTest::newRow("suffix") << QByteArray("bytes=-3") << 206 << QByteArray("789") << QByteArray("bytes 7-9/10");
        // An end beyond the resource is cut to the last position, so 100 becomes 9 and two bytes
        // remain.
        QTest::newRow("end past size") << QByteArray("bytes=8-100") << 206 << QByteArray("89") << QByteArray("bytes 8-9/10");
        // The last position is 9, so a start of 10 selects nothing. The 416 reply reports only the
        // size, with a star in place of the range.
        QTest::newRow("start past size") << QByteArray("bytes=10-") << 416 << QByteArray() << QByteArray("bytes */10");
        QTest::newRow("empty suffix") << QByteArray("bytes=-0") << 416 << QByteArray() << QByteArray("bytes */10");
        // This row and the next two hold ranges the server ignores instead of rejecting: another
        // unit, several ranges at once, and an end before the start. Each gets the whole resource
        // with 200.
        QTest::newRow("other unit") << QByteArray("items=0-3") << 200 << QByteArray("0123456789") << QByteArray();
        QTest::newRow("several ranges") << QByteArray("bytes=0-1,4-5") << 200 << QByteArray("0123456789") << QByteArray();
        QTest::newRow("reversed") << QByteArray("bytes=5-2") << 200 << QByteArray("0123456789") << QByteArray();
    }

    void rangeRequests() {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentRange);

        FakeMoravineServer server;
        QVERIFY(server.listen());
        server.route("GET", QStringLiteral("/stream/:id"), HttpResponse::ranged("0123456789", "audio/mpeg"));
        QNetworkAccessManager nam;
        HttpHeaders headers;
        if (!range.isEmpty()) headers.emplaceBack("Range", range);
        QNetworkReply *reply = send(nam, "GET", server.url(QStringLiteral("/stream/1")), {}, headers);
        QVERIFY(waitFinished(reply));
        QCOMPARE(statusOf(reply), status);
        QCOMPARE(reply->readAll(), body);
        // rawHeader() gives an empty array for a missing header, which is what the 200 rows
        // expect.
        QCOMPARE(reply->rawHeader("Content-Range"), contentRange);
        QCOMPARE(reply->rawHeader("Accept-Ranges"), QByteArray("bytes"));
        // A 416 reply carries none of the resource's bytes, so its content type is not compared.
        if (status != 416) QCOMPARE(reply->rawHeader("Content-Type"), QByteArray("audio/mpeg"));
    }

    void repliesCarryCustomHeaders() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        // withHeader() replaces the content type that text() set, but keeps both Set-Cookie
        // values, so the two calls with the same name give two cookies.
        server.route("GET", QStringLiteral("/h"),
                     HttpResponse::text(QStringLiteral("hi"))
                         .withHeader("X-Trace", "abc")
                         .withHeader("Content-Type", "text/x-custom")
                         .withHeader("Set-Cookie", "a=1")
                         .withHeader("Set-Cookie", "b=2"));
        QNetworkAccessManager nam;
        QNetworkReply *reply = send(nam, "GET", server.url(QStringLiteral("/h")));
        QVERIFY(waitFinished(reply));
        QCOMPARE(reply->readAll(), QByteArray("hi"));
        QCOMPARE(reply->rawHeader("X-Trace"), QByteArray("abc"));
        QCOMPARE(reply->rawHeader("Content-Type"), QByteArray("text/x-custom"));
        const auto cookies = reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
        QCOMPARE(cookies.size(), 2);
    }

    void delayedReplyLeavesServerResponsive() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        server.route("GET", QStringLiteral("/slow"), HttpResponse::text(QStringLiteral("late")).withDelay(1500));
        QNetworkAccessManager nam;
        QNetworkReply *slow = send(nam, "GET", server.url(QStringLiteral("/slow")));
        // Makes sure the slow request has reached the server, so its delay is already running when
        // the fast one is sent.
        QTRY_COMPARE(server.requestCount(QStringLiteral("/slow")), 1);
        QNetworkReply *fast = send(nam, "GET", server.url(QStringLiteral("/healthz")));
        QVERIFY(waitFinished(fast));
        QCOMPARE(statusOf(fast), 200);
        // The fast reply has to come back within the 1500 ms delay. A server that slept through
        // the delay would have finished the slow reply first.
        QVERIFY(!slow->isFinished());
        QVERIFY(waitFinished(slow));
        QCOMPARE(slow->error(), QNetworkReply::NoError);
        QCOMPARE(slow->readAll(), QByteArray("late"));
    }

    void droppedConnectionIsAnError_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("at once") << QStringLiteral("now");
        QTest::newRow("after a delay") << QStringLiteral("delay");
        QTest::newRow("by a deferred responder") << QStringLiteral("deferred");
    }

    void droppedConnectionIsAnError() {
        QFETCH(QString, how);
        FakeMoravineServer server;
        QVERIFY(server.listen());
        if (how == QLatin1String("now"))
            server.route("GET", QStringLiteral("/x"), HttpResponse::drop());
        else if (how == QLatin1String("delay"))
            server.route("GET", QStringLiteral("/x"), HttpResponse::drop().withDelay(50));
        else
            server.routeDeferred("GET", QStringLiteral("/x"), [](const RecordedRequest &, HttpResponder r) {
                // The timer holds a copy of the responder, which keeps the request open after the
                // handler has returned. Without a surviving copy the server would answer 500, as
                // in abandonedDeferredRequestAnswers500. The lambda is mutable so that drop() can
                // be called on the captured copy.
                QTimer::singleShot(50, [r]() mutable { r.drop(); });
            });
        QNetworkAccessManager nam;
        QNetworkReply *reply = send(nam, "GET", server.url(QStringLiteral("/x")));
        QVERIFY(waitFinished(reply));
        QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
        // The connection ended before any status line, so there is no status at all, not an error
        // status.
        QVERIFY(!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
        // A client may send a GET again when the connection closes without an answer, so the count
        // is checked only from below.
        QVERIFY(server.requestCount(QStringLiteral("/x")) >= 1);
    }

    void deferredReplyHoldsRequestOpen() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        std::optional<HttpResponder> held;
        // Copying the responder out of the handler is what holds the request: the handler's own
        // copy goes away on return, and the request stays open as long as another one exists.
        server.routeDeferred("POST", QStringLiteral("/hold"),
                             [&held](const RecordedRequest &, HttpResponder responder) { held = responder; });
        QNetworkAccessManager nam;
        QNetworkReply *reply = send(nam, "POST", server.url(QStringLiteral("/hold")), "{}");
        // The handler runs only once the event loop has delivered the request; reading held before
        // that would read an empty optional.
        QTRY_VERIFY(held.has_value());
        QVERIFY(held->isConnected());
        QVERIFY(!held->hasAnswered());

        // The server keeps serving while the request is held.
        QNetworkReply *other = send(nam, "GET", server.url(QStringLiteral("/healthz")));
        QVERIFY(waitFinished(other));
        QCOMPARE(statusOf(other), 200);
        QVERIFY(!reply->isFinished());

        held->reply(HttpResponse::json(QJsonObject{{QStringLiteral("done"), true}}, 201));
        // True as soon as reply() returns, before the client has received anything.
        QVERIFY(held->hasAnswered());
        QVERIFY(waitFinished(reply));
        QCOMPARE(statusOf(reply), 201);
        QCOMPARE(jsonOf(reply->readAll()).value(QStringLiteral("done")).toBool(), true);
        // Once answered, the responder no longer counts as connected. This is about the request,
        // not the socket: keepAliveReusesOneConnection shows that the connection survives a
        // deferred answer.
        QVERIFY(!held->isConnected());
        held->reply(HttpResponse::empty(500));  // a second answer is ignored
    }

    void abandonedDeferredRequestAnswers500() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        // The only responder is destroyed when the handler returns. The server then answers by
        // itself with 500 and "no_reply", so a forgotten request fails at once instead of leaving
        // the client to time out.
        server.routeDeferred("GET", QStringLiteral("/forgotten"), [](const RecordedRequest &, HttpResponder) {});
        QNetworkAccessManager nam;
        QNetworkReply *reply = send(nam, "GET", server.url(QStringLiteral("/forgotten")));
        QVERIFY(waitFinished(reply));
        QCOMPARE(statusOf(reply), 500);
        QCOMPARE(jsonOf(reply->readAll()).value(QStringLiteral("error")).toString(), QStringLiteral("no_reply"));
    }

    void streamedReplyArrivesPieceByPiece() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        std::optional<HttpResponder> held;
        server.routeDeferred("GET", QStringLiteral("/events"), [&held](const RecordedRequest &, HttpResponder r) {
            // Status and headers are fixed here, before any chunk is written; the chunks that
            // follow carry only body bytes.
            r.beginStream(200, "text/event-stream", {{"Cache-Control", "no-cache"}});
            held = r;
        });
        QNetworkAccessManager nam;
        QNetworkReply *reply = send(nam, "GET", server.url(QStringLiteral("/events")));
        QByteArray received;
        connect(reply, &QIODevice::readyRead, this, [&] { received += reply->readAll(); });
        QTRY_VERIFY(held.has_value());
        held->writeChunk("data: one\n\n");
        // Waiting for the first piece before writing the second is what proves the streaming. If
        // both were written together, they could arrive as one and a server that buffers to the
        // end would pass as well.
        QTRY_COMPARE(received, QByteArray("data: one\n\n"));
        QCOMPARE(statusOf(reply), 200);
        QCOMPARE(reply->rawHeader("Content-Type"), QByteArray("text/event-stream"));
        QCOMPARE(reply->rawHeader("Cache-Control"), QByteArray("no-cache"));
        QVERIFY(!reply->isFinished());
        held->writeChunk("data: two\n\n");
        held->endStream();
        QVERIFY(waitFinished(reply));
        // Picks up any bytes that the readyRead handler has not yet taken; after that the total
        // must be exactly the two pieces.
        received += reply->readAll();
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(received, QByteArray("data: one\n\ndata: two\n\n"));

        // The connection is still good for the next request.
        QNetworkReply *next = send(nam, "GET", server.url(QStringLiteral("/healthz")));
        QVERIFY(waitFinished(next));
        QCOMPARE(statusOf(next), 200);
        // Still the first connection: endStream() marks the end of the body without closing the
        // socket, so the client could use it again.
        QCOMPARE(server.connectionCount(), 1);
    }

    // Sends one request after another, because a client with several requests open at once would
    // open more connections. The paths go through the kinds of reply: built-in, delayed, partial,
    // deferred, 404 and empty. Each must end cleanly enough for the next request to use the same
    // connection, and the second "/healthz" checks this after the empty 204.
    void keepAliveReusesOneConnection() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        server.route("GET", QStringLiteral("/slow"), HttpResponse::text(QStringLiteral("s")).withDelay(20));
        server.route("GET", QStringLiteral("/file"), HttpResponse::ranged("abcdef", "application/octet-stream"));
        server.routeDeferred("GET", QStringLiteral("/later"), [](const RecordedRequest &, HttpResponder r) {
            QTimer::singleShot(20, [r]() mutable { r.reply(HttpResponse::text(QStringLiteral("l"))); });
        });
        server.route("GET", QStringLiteral("/empty"), HttpResponse::empty(204));
        QNetworkAccessManager nam;
        const QStringList paths{QStringLiteral("/healthz"), QStringLiteral("/slow"), QStringLiteral("/file"),
                                QStringLiteral("/later"),   QStringLiteral("/nope"), QStringLiteral("/empty"),
                                QStringLiteral("/healthz")};
        for (const QString &path : paths) {
            QNetworkReply *reply = send(nam, "GET", server.url(path), {}, path == QLatin1String("/file") ? HttpHeaders{{"Range", "bytes=1-2"}} : HttpHeaders{});
            QVERIFY(waitFinished(reply));
            // Qt reports a 404 as a network error, so that status is let through. Any other error
            // fails and names the path.
            QVERIFY2(reply->error() == QNetworkReply::NoError || statusOf(reply) == 404, qPrintable(path));
        }
        QCOMPARE(server.connectionCount(), 1);
        // Connection numbers start at 1, and each record keeps the number of the connection it
        // came in on.
        for (const RecordedRequest &r : server.requests()) QCOMPARE(r.connectionId, 1);

        // "Connection: close" ends the connection after the answer.
        QNetworkReply *closing = send(nam, "GET", server.url(QStringLiteral("/healthz")), {}, {{"Connection", "close"}});
        QVERIFY(waitFinished(closing));
        QCOMPARE(closing->rawHeader("Connection").toLower(), QByteArray("close"));
        QNetworkReply *after = send(nam, "GET", server.url(QStringLiteral("/healthz")));
        QVERIFY(waitFinished(after));
        QCOMPARE(statusOf(after), 200);
        // connectionCount() counts connections accepted so far, not those open now: the first one
        // is closed by this point and is still included.
        QCOMPARE(server.connectionCount(), 2);
        QCOMPARE(server.lastRequest().connectionId, 2);
    }

    // These inputs are written by hand because QNetworkAccessManager would not send them in this
    // form. Each row must lead the server to close the connection, since rawExchange() reads until
    // then; a request that keeps the connection alive would wait out the full limit.
    void rawRequests_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArrayList>("expected");  // pieces of the output, in order

        // The chunks hold 4 and 5 bytes, "Wiki" and "pedia", so the echo is 9 bytes long. The
        // ";ext=1" after the size is skipped and the zero chunk ends the body, with the next
        // request directly behind it. That request asks for the close, so both answers must be out
        // before the connection ends.
        QTest::newRow("pipelined, chunked body, answered in order")
            << QByteArray("POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "4\r\nWiki\r\n5;ext=1\r\npedia\r\n0\r\n\r\n"
                          "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            << QByteArrayList{"HTTP/1.1 200 OK\r\n", "Content-Length: 9\r\n\r\nWikipedia",
                              "HTTP/1.1 200 OK\r\n", "Connection: close\r\n", R"({"status":"ok"})"};
        QTest::newRow("content-length body")
            << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello")
            << QByteArrayList{"HTTP/1.1 200 OK\r\n", "\r\n\r\nhello"};
        // HTTP/1.0 has no keep-alive by default, so the server closes although the request has no
        // Connection header. The status line still says HTTP/1.1.
        QTest::newRow("HTTP/1.0 closes after the answer")
            << QByteArray("GET /healthz HTTP/1.0\r\n\r\n")
            << QByteArrayList{"HTTP/1.1 200 OK\r\n", "Connection: close\r\n", R"({"status":"ok"})"};
        // "/echo" is registered for any method, so HEAD reaches it. The reply still states a
        // length, here 0 because the request had no body to echo.
        QTest::newRow("HEAD gets no body")
            << QByteArray("HEAD /echo HTTP/1.1\r\nConnection: close\r\n\r\n")
            << QByteArrayList{"HTTP/1.1 200 OK\r\n", "Content-Length: 0\r\n"};
        QTest::newRow("malformed request line") << QByteArray("NONSENSE\r\n\r\n")
                                                << QByteArrayList{"HTTP/1.1 400 Bad Request\r\n", "Connection: close\r\n"};
        // Chunk sizes are hexadecimal, so "zz" cannot be read. The server gives up with 400 and
        // closes instead of looking for the next chunk.
        QTest::newRow("malformed chunk size")
            << QByteArray("POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n")
            << QByteArrayList{"HTTP/1.1 400 Bad Request\r\n"};
        // Only the headers are sent, so the refusal has to come from the declared length; a server
        // that waited for the body would never answer. The reason phrase is left out of the
        // expected text.
        QTest::newRow("body too large") << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n")
                                        << QByteArrayList{"HTTP/1.1 413 "};
    }

    void rawRequests() {
        QFETCH(QByteArray, input);
        QFETCH(QByteArrayList, expected);
        FakeMoravineServer server;
        QVERIFY(server.listen());
        server.route("*", QStringLiteral("/echo"), [](const RecordedRequest &r) {
            // Only POST is delayed. In the pipelined row the health check behind it would be ready
            // 30 ms earlier, so the order of the answers shows that the server holds it back.
            return HttpResponse::bytes(r.body, "text/plain").withDelay(r.method == "POST" ? 30 : 0);
        });
        QByteArray output;
        QVERIFY2(rawExchange(server.port(), input, &output), "the server kept the connection open");
        // The search moves past each piece it finds, so the pieces must appear in order and
        // without overlap. Two expected status lines therefore need two separate replies. Text
        // between the pieces is not compared.
        qsizetype from = 0;
        for (const QByteArray &piece : expected) {
            const qsizetype at = output.indexOf(piece, from);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing %1 in:\n%2")
                                              .arg(QString::fromUtf8(piece), QString::fromUtf8(output))));
            from = at + piece.size();
        }
        // Tied to the row by its name: if the row is renamed, this check no longer runs. Output
        // ending in the blank line means that nothing follows the headers.
        if (QByteArray(QTest::currentDataTag()) == "HEAD gets no body") QVERIFY(output.endsWith("\r\n\r\n"));
    }

    void twoInstancesAtOnce() {
        FakeMoravineServer lan;
        FakeMoravineServer pub;
        QVERIFY(lan.listen());
        QVERIFY(pub.listen());
        QVERIFY(lan.port() != pub.port());
        lan.route("GET", QStringLiteral("/who"), HttpResponse::text(QStringLiteral("lan")));
        pub.route("GET", QStringLiteral("/who"), HttpResponse::text(QStringLiteral("public")));

        QNetworkAccessManager nam;
        // Both requests are started before either is waited for, so the two servers are at work at
        // the same time. Routes and records stay apart: each answers with its own text and counts
        // one request.
        QNetworkReply *a = send(nam, "GET", lan.url(QStringLiteral("/who")));
        QNetworkReply *b = send(nam, "GET", pub.url(QStringLiteral("/who")));
        QVERIFY(waitFinished(a));
        QVERIFY(waitFinished(b));
        QCOMPARE(a->readAll(), QByteArray("lan"));
        QCOMPARE(b->readAll(), QByteArray("public"));
        QCOMPARE(lan.requestCount(), 1);
        QCOMPARE(pub.requestCount(), 1);
    }

    // A server on a thread of its own answers while this thread only waits
    // on its event loop, its routes run on its thread, and its record is
    // read (and changed) through call(); it ends with its thread.
    void serverOnItsOwnThread() {
        const QThread *mainThread = QThread::currentThread();
        // Atomic because the route handler writes it on the server's thread while the test reads
        // it on its own.
        std::atomic<bool> routeOnMainThread{false};
        // Held by pointer so that the test can end the server halfway through with reset(). The
        // function passed in receives the server and registers its routes.
        auto server = std::make_unique<FakeServerThread>([&routeOnMainThread, mainThread](FakeMoravineServer &s) {
            s.route("GET", QStringLiteral("/who"), [&routeOnMainThread, mainThread](const RecordedRequest &) {
                if (QThread::currentThread() == mainThread) routeOnMainThread = true;
                return HttpResponse::text(QStringLiteral("threaded"));
            });
        });
        QVERIFY(server->isListening());
        QCOMPARE(server->url(QStringLiteral("/who?x=1")).path(), QStringLiteral("/who"));

        QNetworkAccessManager nam;
        QNetworkReply *reply = send(nam, "GET", server->url(QStringLiteral("/who?x=1")));
        QVERIFY(waitFinished(reply));
        QCOMPARE(reply->readAll(), QByteArray("threaded"));
        QVERIFY(!routeOnMainThread);
        // call() runs the function with the server and hands its result back, so the test never
        // touches the record directly from its own thread.
        QCOMPARE(server->call([](FakeMoravineServer &s) { return s.requestCount(); }), 1);
        QCOMPARE(server->call([](FakeMoravineServer &s) { return s.lastRequest().queryValue(QStringLiteral("x")); }),
                 QStringLiteral("1"));
        server->call([](FakeMoravineServer &s) { s.clearRequests(); });
        QCOMPARE(server->call([](FakeMoravineServer &s) { return s.requestCount(); }), 0);

        // A held request when the server goes: the client sees the connection end.
        server->call([](FakeMoravineServer &s) {
            // The handler stays in the server after this function returns, so it shares ownership
            // of the list instead of referring to a local. Keeping the responders there also
            // prevents the automatic 500 reply.
            auto held = std::make_shared<QList<HttpResponder>>();
            s.routeDeferred("GET", QStringLiteral("/hold"),
                            [held](const RecordedRequest &, HttpResponder responder) { held->append(responder); });
        });
        QNetworkReply *held = send(nam, "GET", server->url(QStringLiteral("/hold")));
        // The server must have the request before it is destroyed, or the test would only check a
        // failed connection. The record was cleared above, so the count to wait for is 1.
        QTRY_COMPARE_WITH_TIMEOUT(server->call([](FakeMoravineServer &s) { return s.requestCount(); }), 1, kWaitMs);
        server.reset();
        QVERIFY(waitFinished(held));
        // Only that the request failed is checked; how the end of the connection is reported is
        // left open.
        QVERIFY(held->error() != QNetworkReply::NoError);
    }

    void stopRefusesAndRestartServesOnSamePort() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        const quint16 port = server.port();
        QCOMPARE(server.baseUrl(), QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        QNetworkAccessManager nam;
        QNetworkReply *reply = send(nam, "GET", server.url(QStringLiteral("/healthz")));
        QVERIFY(waitFinished(reply));
        QCOMPARE(statusOf(reply), 200);

        server.stop();
        QVERIFY(!server.isListening());
        reply = send(nam, "GET", server.url(QStringLiteral("/healthz")));
        QVERIFY(waitFinished(reply));
        // stop() has to end the kept-alive connection from the first request as well as the
        // listening; otherwise the client could have sent this request over it.
        QCOMPARE(reply->error(), QNetworkReply::ConnectionRefusedError);

        QVERIFY2(server.restart(), qPrintable(server.errorString()));
        QCOMPARE(server.port(), port);
        reply = send(nam, "GET", server.url(QStringLiteral("/healthz")));
        QVERIFY(waitFinished(reply));
        QCOMPARE(statusOf(reply), 200);
        // The record survives stop() and restart(): one request before and one after. The refused
        // one never reached the server and is not counted.
        QCOMPARE(server.requestCount(), 2);
    }

    void stopEndsHeldRequests() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        std::optional<HttpResponder> held;
        server.routeDeferred("GET", QStringLiteral("/hold"), [&held](const RecordedRequest &, HttpResponder r) { held = r; });
        QNetworkAccessManager nam;
        QNetworkReply *reply = send(nam, "GET", server.url(QStringLiteral("/hold")));
        QTRY_VERIFY(held.has_value());
        // The handler's responder is still held, so nothing has been answered when the server
        // stops. The client gets an error right away instead of waiting for a reply that cannot
        // come.
        server.stop();
        QVERIFY(waitFinished(reply));
        QVERIFY(reply->error() != QNetworkReply::NoError);
        QVERIFY(!held->isConnected());
        held->reply(HttpResponse::empty(200));  // nobody to answer: ignored
    }

    void redirectIsNotFollowedWhenClientSaysSo_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("301") << 301;
        QTest::newRow("302") << 302;
    }

    void redirectIsNotFollowedWhenClientSaysSo() {
        QFETCH(int, status);
        FakeMoravineServer server;
        QVERIFY(server.listen());
        // Built after listen(), because the address contains the port the server got.
        const QUrl target = server.url(QStringLiteral("/login"));
        server.route("GET", QStringLiteral("/healthz"), HttpResponse::redirect(target.toString(), status));
        server.route("GET", QStringLiteral("/login"), HttpResponse::text(QStringLiteral("sign in")));
        QNetworkAccessManager nam;
        QNetworkReply *reply = send(nam, "GET", server.url(QStringLiteral("/healthz")));
        QVERIFY(waitFinished(reply));
        QCOMPARE(statusOf(reply), status);
        // The Location header must carry the target unchanged, as a full address rather than only
        // a path.
        QCOMPARE(reply->rawHeader("Location"), target.toEncoded());
        // The status alone could hide a client that also fetched the target; a count of zero at
        // "/login" rules that out.
        QCOMPARE(server.requestCount(QStringLiteral("/login")), 0);

        // The same reply is a real redirect for a client that follows.
        reply = send(nam, "GET", server.url(QStringLiteral("/healthz")), {}, {},
                     QNetworkRequest::NoLessSafeRedirectPolicy);
        QVERIFY(waitFinished(reply));
        // This policy follows redirects that do not go from HTTPS to HTTP. Both addresses here are
        // plain HTTP, so the client ends at "/login", which is then counted once.
        QCOMPARE(reply->readAll(), QByteArray("sign in"));
        QCOMPARE(server.requestCount(QStringLiteral("/login")), 1);
    }

    // The two "any" addresses would make the server reachable from other machines, so listen() has
    // to refuse them just like a foreign host.
    void listensOnLoopbackOnly_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1") << true;
        QTest::newRow("any IPv4") << QStringLiteral("0.0.0.0") << false;
        QTest::newRow("any IPv6") << QStringLiteral("::") << false;
        QTest::newRow("other host") << QStringLiteral("192.0.2.1") << false;
    }

    void listensOnLoopbackOnly() {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        FakeMoravineServer server;
        // One flag covers all three checks: an allowed address gives a listening server and no
        // error text, a refused one gives no listening and a message that says why.
        QCOMPARE(server.listen(QHostAddress(address)), allowed);
        QCOMPARE(server.isListening(), allowed);
        QCOMPARE(server.errorString().isEmpty(), allowed);
    }

    void standaloneExecutableServesHealthCheck() {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/moravine-fake-server");
        QVERIFY2(QFile::exists(program), "build the moravine-fake-server target first");

        // A port that was free a moment ago.
        QTcpServer probe;
        // With no port given the system picks a free one. The probe must be closed before the
        // program starts, because the program has to bind that same port.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();

        QProcess process;
        process.start(program, {QStringLiteral("--port"), QString::number(port)});
        QVERIFY(process.waitForStarted(kWaitMs));
        // Also ends when the process exits, so a program that fails at startup is noticed at once
        // instead of after the full limit.
        QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine() || process.state() != QProcess::Running, kWaitMs);
        // The first line of standard output is the program's base address, without a trailing
        // slash; the path is appended to it below. Trimming removes the line end.
        const QUrl base(QString::fromUtf8(process.readLine()).trimmed());
        QCOMPARE(base, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));

        QNetworkAccessManager nam;
        QNetworkReply *reply = send(nam, "GET", QUrl(base.toString() + QStringLiteral("/healthz")));
        QVERIFY(waitFinished(reply));
        QCOMPARE(statusOf(reply), 200);
        QCOMPARE(jsonOf(reply->readAll()).value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
        process.terminate();
        // A blocking wait is fine here because the server runs in another process and needs no
        // event loop of ours. It also ensures the process is gone before its QProcess object is
        // destroyed.
        QVERIFY(process.waitForFinished(kWaitMs));
    }

    void standaloneExecutableRefusesOtherHosts() {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/moravine-fake-server");
        QVERIFY2(QFile::exists(program), "build the moravine-fake-server target first");
        QProcess process;
        process.start(program, {QStringLiteral("--host"), QStringLiteral("0.0.0.0")});
        QVERIFY(process.waitForFinished(kWaitMs));
        // Tells a deliberate refusal from a crash, which would also end the process without
        // serving.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY(process.exitCode() != 0);
        // The normal start prints its address on standard output, so a refused start must leave it
        // empty. The reason goes to standard error.
        QVERIFY(process.readAllStandardOutput().isEmpty());
        QVERIFY(process.readAllStandardError().contains("loopback"));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included after it in
// this same file; without that the class's meta-object code would be missing when linking.
MORAVINE_TEST_CORE_MAIN(FakeServerTest)
#include "tst_fake_server.moc"
