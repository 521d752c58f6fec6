// The HTTP client itself, against the fake server on 127.0.0.1: reply
// decoding, the status rule, redirects, time limits and their failure kinds,
// cancelling, streamed downloads, multipart uploads, cookies, the interceptor
// chain and the shared connection pool of the retry client.

#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_transport.h"

#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <csignal>
#include <sys/resource.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using moravine::HttpClient;
using moravine::HttpClientOptions;
using moravine::HttpFailure;
using moravine::HttpFailureKind;
using moravine::HttpInterceptor;
using moravine::HttpMultipartField;
using moravine::HttpRequest;
using moravine::HttpResponseData;
using moravine::HttpResponseType;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponder;
using moravine::test::HttpResponse;
using moravine::test::RecordedRequest;
using namespace std::chrono_literals;

// Drives the real client over real sockets and compares what it returns or throws with what the
// servers recorded. Two fake servers run for the whole class, the second as a foreign origin, and
// init() clears their routes and request logs before each test and row. A typical test adds
// routes, sends through client(), which points at the first server, and awaits the reply or passes
// the call to expectFailure() to get the HttpFailure out of it. Conditions those servers do not
// stage come from the helpers below: a bare socket that stays silent, a body that trickles and a
// limit on file size.
Q_DECLARE_METATYPE(HttpFailureKind)

namespace {

// A loopback TCP port that never answers. With `fillBacklog` its accept
// queue is full, so a new connection hangs in the handshake (a connect
// time-out); otherwise connections are made but nothing is ever read or
// written (send and receive time-outs).
class SilentListener {
public:
    // The zeroed address asks for port 0, so the system picks a free one. getsockname() then
    // writes that port back into the same address, which the fillers below connect to and
    // baseUrl() reports.
    explicit SilentListener(bool fillBacklog) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(_fd, fillBacklog ? 0 : 16);
        socklen_t length = sizeof address;
        ::getsockname(_fd, reinterpret_cast<sockaddr *>(&address), &length);
        _port = ntohs(address.sin_port);
        if (fillBacklog) {
            // With a backlog of 0, Linux still completes one connection that nobody accepts. Three
            // attempts therefore are more than the queue takes, and the client that comes after
            // them gets no answer to its handshake.
            for (int i = 0; i < 3; ++i) {
                // Non-blocking, because a connect to the full queue would otherwise hold up this
                // constructor.
                const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
                _fillers.append(filler);
            }
            // Leaves the fillers time to occupy the queue before the client under test arrives.
            QTest::qWait(50);
        }
    }
    ~SilentListener() {
        for (int filler : _fillers) ::close(filler);
        ::close(_fd);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

private:
    int _fd = -1;
    quint16 _port = 0;
    // Stay open as long as the listener does, so that their connections keep the queue's places
    // taken.
    QList<int> _fillers;
};

// Answers with a body of `declared` bytes that comes one byte every
// `everyMs`, for as long as the client stays.
void trickle(FakeMoravineServer &server, const QString &path, qint64 declared, int everyMs) {
    server.routeDeferred("*", path, [declared, everyMs](const RecordedRequest &, HttpResponder responder) {
        // Announces the full length at once, so the client knows that bytes are still due and goes
        // on waiting for them.
        responder.beginSizedStream(declared, 200, "application/octet-stream");
        // Has no parent and deletes itself, either when the client has gone or when the last byte
        // is out. It outlives the request handler, which returns right after starting it.
        auto *timer = new QTimer;
        // The timer is also the context object, so the connection goes with it. The lambda counts
        // down its own copy of the length: for 12 bytes, twelve ticks send one each and the
        // thirteenth ends the stream.
        QObject::connect(timer, &QTimer::timeout, timer, [timer, responder, left = declared]() mutable {
            if (!responder.isConnected() || left == 0) {
                responder.endStream();
                // Deferred, because this code runs inside the timer's own signal.
                timer->deleteLater();
                return;
            }
            responder.writeChunk("x");
            --left;
        });
        timer->start(everyMs);
    });
}

// Writes fail past `bytes` for this process while it lives (a full disk,
// without filling one).
class FileSizeLimit {
public:
    // Crossing the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write returns an error instead, and that is what the client has to notice.
    explicit FileSizeLimit(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &_saved);
        rlimit limited = _saved;
        // Lowers the soft limit alone. The hard limit stays, so the destructor may raise the soft
        // one again without special rights.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The limit holds for all files this process writes, so an object of this class should live no
    // longer than the one call it is meant for.
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &_saved); }

private:
    rlimit _saved{};
};

QByteArray readFile(const QString &path) {
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one when contents are
    // compared.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    // A failed check returns from this helper alone: the test is marked as failed but carries on
    // with its next line.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// Takes the task over and waits for it. Other exceptions than HttpFailure pass through, and a call
// that succeeds ends in the exception below, so a test cannot go on without a failure to look at.
HttpFailure expectFailure(QCoro::Task<HttpResponseData> call) {
    try {
        awaitTask(std::move(call));
    } catch (const HttpFailure &failure) {
        return failure;
    }
    throw std::runtime_error("the call did not fail");
}

// Records what it sees and can answer or replace failures.
class RecordingInterceptor : public HttpInterceptor {
public:
    explicit RecordingInterceptor(QByteArray name) : name(std::move(name)) {}

    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override {
        log->append(name + ":request");
        // Adds its name behind those already in the header, so the request that reaches the server
        // shows the order of the chain: "first" becomes "first,second".
        const QByteArray order = request.options.headers.value("X-Order");
        request.options.headers.set("X-Order", order.isEmpty() ? name : order + "," + name);
        co_return request;
    }
    QCoro::Task<HttpResponseData> onResponse(HttpRequest, HttpResponseData response) override {
        log->append(name + ":response:" + QByteArray::number(response.statusCode));
        co_return response;
    }
    // Has three outcomes: a reply settles the call, an exception takes the failure's place, and an
    // empty optional hands the failure on to the next interceptor. If both members are set,
    // resolveWith wins over rethrow.
    QCoro::Task<std::optional<HttpResponseData>> onError(HttpRequest, HttpFailure failure) override {
        log->append(name + ":error:" + moravine::httpFailureKindName(failure.kind()).toUtf8());
        if (resolveWith) {
            std::optional<HttpResponseData> copy = resolveWith;  // co_return moves from members
            co_return copy;
        }
        if (rethrow) throw std::runtime_error("replaced by " + name.toStdString());
        co_return std::nullopt;
    }

    QByteArray name;
    // Shared, so that a test can point two interceptors at one list and read their calls in a
    // single sequence.
    std::shared_ptr<QByteArrayList> log = std::make_shared<QByteArrayList>();
    std::optional<HttpResponseData> resolveWith;
    bool rethrow = false;
};

}  // namespace

class HttpClientTest : public QObject {
    Q_OBJECT

private:
    FakeMoravineServer server;
    FakeMoravineServer other;  // a second origin

    // Overwrites the base URL in the options, so a test that needs another host builds its
    // HttpClient itself. Many tests send on the returned temporary; it lives until the end of the
    // full expression and thus until the awaited call is over.
    HttpClient client(HttpClientOptions options = {}) {
        options.baseUrl = server.baseUrl().toString();
        return HttpClient(options);
    }

private slots:
    void initTestCase() {
        // Both servers listen once and keep their ports for all tests.
        QVERIFY(server.listen());
        QVERIFY(other.listen());
    }
    void init() {
        server.resetRoutes();
        // Tests count requests, some of them expecting zero, so those of an earlier test or row
        // must not remain.
        server.clearRequests();
        other.resetRoutes();
        other.clearRequests();
    }

    // ---- replies --------------------------------------------------------------

    void decodesJsonRepliesAndKeepsOtherBodiesRaw_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        // The enum travels as an int because a column's type has to be known to Qt's meta-type
        // system, which this file arranges for HttpFailureKind alone.
        QTest::addColumn<int>("responseType");
        QTest::addColumn<QJsonValue>("json");

        // Stands for "not decoded", which is different from a decoded JSON null.
        const QJsonValue undefined(QJsonValue::Undefined);
        QTest::newRow("json map") << QByteArray("application/json; charset=utf-8") << QByteArray(R"({"a":1})")
                                  << int(HttpResponseType::json) << QJsonValue(QJsonObject{{"a", 1}});
        QTest::newRow("json list") << QByteArray("application/json") << QByteArray("[1,2]")
                                   << int(HttpResponseType::json) << QJsonValue(QJsonArray{1, 2});
        // A bare string at the top level is decoded as well, not just objects and lists.
        QTest::newRow("json text") << QByteArray("application/json") << QByteArray(R"("invalid token")")
                                   << int(HttpResponseType::json) << QJsonValue(QStringLiteral("invalid token"));
        QTest::newRow("problem+json") << QByteArray("application/problem+json") << QByteArray(R"({"b":true})")
                                      << int(HttpResponseType::json) << QJsonValue(QJsonObject{{"b", true}});
        // The content type decides: this body would parse, but as text/plain it stays raw.
        QTest::newRow("plain text") << QByteArray("text/plain") << QByteArray(R"({"a":1})")
                                    << int(HttpResponseType::json) << undefined;
        // A body that does not parse is no failure of the call. The reply arrives with its raw
        // bytes and an undefined json.
        QTest::newRow("broken json") << QByteArray("application/json") << QByteArray("{\"a\":")
                                     << int(HttpResponseType::json) << undefined;
        QTest::newRow("raw bytes asked") << QByteArray("application/json") << QByteArray(R"({"a":1})")
                                         << int(HttpResponseType::bytes) << undefined;
    }
    void decodesJsonRepliesAndKeepsOtherBodiesRaw() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, responseType);
        QFETCH(QJsonValue, json);
        server.route("GET", "/api/v1/thing", HttpResponse::bytes(body, contentType));

        const HttpResponseData reply = awaitTask(client().send(
            HttpRequest::get("/api/v1/thing").withResponseType(HttpResponseType(responseType))));
        QCOMPARE(reply.statusCode, 200);
        // The raw bytes are kept even when the body was also decoded.
        QCOMPARE(reply.body, body);
        QCOMPARE(reply.json, json);
    }

    void sendsQueryBodyAndHeadersAsGiven() {
        server.route("POST", "/api/v1/echo", HttpResponse::json(QJsonObject{{"ok", true}}));
        // The query value holds characters with a meaning of their own in a query string:
        // unescaped, "&" would end the value and "+" could be read as a space. The server must get
        // back "c++ & more" unchanged.
        const HttpResponseData reply = awaitTask(client().send(
            HttpRequest::post("/api/v1/echo", {{"q", "c++ & more"}, {"page", "2"}})
                .withJson(QJsonObject{{"name", "x"}})
                .withHeader("X-Trace", "t1")));
        QCOMPARE(reply.json.toObject().value("ok").toBool(), true);
        const RecordedRequest seen = server.lastRequest("/api/v1/echo");
        QCOMPARE(seen.queryValue("q"), QStringLiteral("c++ & more"));
        QCOMPARE(seen.queryValue("page"), QStringLiteral("2"));
        QCOMPARE(seen.jsonObject().value("name").toString(), QStringLiteral("x"));
        // The test did not set this header; it comes with withJson().
        QCOMPARE(seen.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(seen.header("X-Trace"), QByteArray("t1"));
    }

    void absolutePathKeepsItsOwnHost() {
        other.route("GET", "/elsewhere", HttpResponse::text("there"));
        // The request's path is a complete URL of the second server, so the client's base URL must
        // not be put in front of it. The count of 0 on the first server confirms that.
        const HttpResponseData reply =
            awaitTask(client().send(HttpRequest::get(other.url("/elsewhere").toString())));
        QCOMPARE(reply.body, QByteArray("there"));
        QCOMPARE(other.requestCount("/elsewhere"), 1);
        QCOMPARE(server.requestCount(), 0);
    }

    void requestWithoutUsableHostFailsWithoutSending_data() {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<HttpFailureKind>("kind");
        QTest::newRow("no base URL") << QString() << HttpFailureKind::unknown;
        // The .invalid ending is reserved and never names a real host, so it can stand for a
        // server that is not set up. It fails like an unreachable host, while an empty base URL
        // counts as unknown.
        QTest::newRow("reserved invalid domain") << QStringLiteral("http://unconfigured.moravine.invalid")
                                                 << HttpFailureKind::connectionError;
    }
    void requestWithoutUsableHostFailsWithoutSending() {
        QFETCH(QString, baseUrl);
        QFETCH(HttpFailureKind, kind);
        HttpClient bare(HttpClientOptions{.baseUrl = baseUrl});
        const HttpFailure failure = expectFailure(bare.send(HttpRequest::get("/api/v1/x")));
        QCOMPARE(failure.kind(), kind);
        QVERIFY(!failure.response());
    }

    // ---- status rule ------------------------------------------------------------

    void statusRuleDecidesWhatFails_data() {
        QTest::addColumn<int>("status");
        // Whether the request brings its own rule, which accepts statuses below 500, in place of
        // the client's default.
        QTest::addColumn<bool>("below500Rule");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("200 default") << 200 << false << true;
        QTest::newRow("204 default") << 204 << false << true;
        // Qt names these statuses as errors of its own; each still is a response.
        for (int status : {400, 403, 404, 405, 407, 409, 410, 418, 422, 429, 500, 501, 502, 504})
            QTest::addRow("%d default", status) << status << false << false;
        QTest::newRow("401 default") << 401 << false << false;
        QTest::newRow("503 default") << 503 << false << false;
        QTest::newRow("404 below-500 rule") << 404 << true << true;
        // The rule is strict about its bound: 404 < 500 passes, 503 does not.
        QTest::newRow("503 below-500 rule") << 503 << true << false;
    }
    void statusRuleDecidesWhatFails() {
        QFETCH(int, status);
        QFETCH(bool, below500Rule);
        QFETCH(bool, accepted);
        server.route("GET", "/api/v1/s", HttpResponse::error(status, QStringLiteral("m%1").arg(status)));
        HttpRequest request = HttpRequest::get("/api/v1/s");
        // The request's rule takes the place of the default and is not added to it, or 404 would
        // still fail.
        if (below500Rule) request.withStatusRule([](int s) { return s < 500; });

        if (accepted) {
            QCOMPARE(awaitTask(client().send(request)).statusCode, status);
            return;
        }
        const HttpFailure failure = expectFailure(client().send(request));
        QCOMPARE(failure.kind(), HttpFailureKind::badResponse);
        QVERIFY(failure.response());
        QCOMPARE(failure.response()->statusCode, status);
        // The body of a refused reply is decoded too, so callers can read the server's message
        // from the failure.
        QCOMPARE(failure.response()->json.toObject().value("message").toString(), QStringLiteral("m%1").arg(status));
        QCOMPARE(failure.requestOptions().path, QStringLiteral("/api/v1/s"));
    }

    // ---- redirects ----------------------------------------------------------------

    void redirectsAreNotFollowedWhenTheRequestSaysSo() {
        server.route("GET", "/healthz", HttpResponse::redirect(server.url("/login").toString(), 302));
        server.route("GET", "/login", HttpResponse::text("sign in"));
        // Two settings work together: without redirects the 302 itself becomes the reply, and the
        // request's own rule lets it pass. Under the default rule a 302 fails, as the POST test
        // below shows.
        const HttpResponseData reply = awaitTask(client().send(
            HttpRequest::get("/healthz").withRedirects(false).withStatusRule([](int s) { return s < 500; })));
        QCOMPARE(reply.statusCode, 302);
        QCOMPARE(reply.headers.value("Location"), server.url("/login").toEncoded());
        QCOMPARE(server.requestCount("/login"), 0);
    }

    void redirectsKeepCredentialsOnlyWithinTheirOrigin_data() {
        QTest::addColumn<bool>("crossOrigin");
        QTest::newRow("same origin") << false;
        QTest::newRow("other origin") << true;
    }
    void redirectsKeepCredentialsOnlyWithinTheirOrigin() {
        QFETCH(bool, crossOrigin);
        FakeMoravineServer &target = crossOrigin ? other : server;
        target.route("GET", "/target", HttpResponse::text("arrived"));
        server.route("GET", "/moved", HttpResponse::redirect(target.url("/target").toString(), 302));

        // Six headers that can carry credentials, one of them in lower case, and X-Trace, which
        // carries none.
        const HttpResponseData reply = awaitTask(client().send(HttpRequest::get("/moved")
                                                                   .withHeader("Authorization", "Bearer secret")
                                                                   .withHeader("Cookie", "mode=relay")
                                                                   .withHeader("X-Fnos-Token", "fnos")
                                                                   .withHeader("x-bridge-token", "bridge")
                                                                   .withHeader("Proxy-Authorization", "Basic eA==")
                                                                   .withHeader("X-Api-Key", "key")
                                                                   .withHeader("X-Trace", "kept")));
        QCOMPARE(reply.body, QByteArray("arrived"));
        const RecordedRequest seen = target.lastRequest("/target");
        QCOMPARE(seen.hasHeader("Authorization"), !crossOrigin);
        QCOMPARE(seen.hasHeader("Cookie"), !crossOrigin);
        QCOMPARE(seen.hasHeader("X-Fnos-Token"), !crossOrigin);
        QCOMPARE(seen.hasHeader("x-bridge-token"), !crossOrigin);
        QCOMPARE(seen.hasHeader("Proxy-Authorization"), !crossOrigin);
        QCOMPARE(seen.hasHeader("X-Api-Key"), !crossOrigin);
        // Arrives in both rows, so crossing to another origin drops chosen headers and not all of
        // them.
        QCOMPARE(seen.header("X-Trace"), QByteArray("kept"));
    }

    void postIsNeverRedirected() {
        server.route("POST", "/api/v1/form", HttpResponse::redirect(server.url("/done").toString(), 302));
        const HttpFailure failure = expectFailure(client().send(HttpRequest::post("/api/v1/form").withJson(QJsonObject{})));
        // The 302 is handed to the default status rule, which turns it into a failure that still
        // carries the response.
        QCOMPARE(failure.kind(), HttpFailureKind::badResponse);
        QCOMPARE(failure.response()->statusCode, 302);
        QCOMPARE(server.requestCount("/done"), 0);
    }

    // ---- time limits and transport failures -------------------------------------------

    void transportFailuresMapToKinds_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<HttpFailureKind>("kind");
        QTest::newRow("refused") << "refused" << HttpFailureKind::connectionError;
        QTest::newRow("dropped") << "dropped" << HttpFailureKind::connectionError;
        QTest::newRow("handshake never completes") << "connect" << HttpFailureKind::connectionTimeout;
        QTest::newRow("no answer") << "silent" << HttpFailureKind::receiveTimeout;
        QTest::newRow("answer too late") << "late" << HttpFailureKind::receiveTimeout;
        QTest::newRow("body stalls") << "stall" << HttpFailureKind::receiveTimeout;
        QTest::newRow("upload stalls") << "upload" << HttpFailureKind::sendTimeout;
    }
    void transportFailuresMapToKinds() {
        QFETCH(QString, scenario);
        QFETCH(HttpFailureKind, kind);

        // All three limits are equally short, so the kind of failure tells which phase of the
        // request ran out of time and not which limit was the smallest.
        HttpClientOptions options;
        options.connectTimeout = 300ms;
        options.receiveTimeout = 300ms;
        options.sendTimeout = 300ms;
        std::optional<SilentListener> silent;
        FakeMoravineServer stopped;
        QString base = server.baseUrl().toString();
        HttpRequest request = HttpRequest::get("/api/v1/x");
        // Holds a copy of the responder past the end of its handler, so that the stalled reply
        // stays open and the client meets silence and not a closed connection.
        std::optional<HttpResponder> held;

        if (scenario == "refused") {
            QVERIFY(stopped.listen());
            base = stopped.baseUrl().toString();
            // The port was in use a moment ago and now has no listener, so the connection attempt
            // is refused.
            stopped.stop();
        } else if (scenario == "dropped") {
            server.route("GET", "/api/v1/x", HttpResponse::drop());
        } else if (scenario == "connect") {
            // A full queue: the handshake itself never completes.
            silent.emplace(true);
            base = silent->baseUrl();
        } else if (scenario == "silent") {
            // The system completes the handshake although nobody accepts, so the client is
            // connected and can send, but no reply ever comes.
            silent.emplace(false);
            base = silent->baseUrl();
        } else if (scenario == "late") {
            // Ten times the receive limit of 300 ms.
            server.route("GET", "/api/v1/x", HttpResponse::text("late").withDelay(3000));
        } else if (scenario == "stall") {
            server.routeDeferred("GET", "/api/v1/x", [&held](const RecordedRequest &, HttpResponder responder) {
                responder.beginStream(200, "application/octet-stream");
                responder.writeChunk("first piece");
                held = responder;  // and nothing more
            });
        } else if (scenario == "upload") {
            silent.emplace(false);
            base = silent->baseUrl();
            // 64 MiB is far more than the socket buffers take, and nobody reads at the other end,
            // so the upload stops halfway and the send limit applies.
            request = HttpRequest::post("/api/v1/upload").withBody(QByteArray(64 * 1024 * 1024, 'x'), "application/octet-stream");
        }
        options.baseUrl = base;
        HttpClient subject(options);
        const HttpFailure failure = expectFailure(subject.send(request));
        QCOMPARE(failure.kind(), kind);
        // Holds for the stalled body too, although its status 200 had already arrived: a reply
        // that was cut short is not passed on.
        QVERIFY(!failure.response());
    }

    void perRequestLimitsOverrideTheClients() {
        // 600 ms lies between the client's limit of 200 ms and the request's 5000 ms, so the first
        // call fails and the second succeeds on the same route.
        server.route("GET", "/api/v1/slow", HttpResponse::text("done").withDelay(600));
        HttpClientOptions options;
        options.receiveTimeout = 200ms;
        HttpClient subject = client(options);
        QCOMPARE(expectFailure(subject.send(HttpRequest::get("/api/v1/slow"))).kind(),
                 HttpFailureKind::receiveTimeout);
        // The empty first argument leaves that limit as the client has it; the second one replaces
        // the receive limit for this request alone.
        const HttpResponseData reply =
            awaitTask(subject.send(HttpRequest::get("/api/v1/slow").withTimeouts(std::nullopt, 5000ms)));
        QCOMPARE(reply.body, QByteArray("done"));
    }

    void deadlineEndsAReplyThatKeepsTrickling_data() {
        QTest::addColumn<bool>("perRequest");
        QTest::newRow("client's deadline") << false;
        QTest::newRow("request's deadline") << true;
    }
    void deadlineEndsAReplyThatKeepsTrickling() {
        QFETCH(bool, perRequest);
        // One byte every 100 ms never leaves the line silent for the
        // receive limit, but the whole reply would take 100 s.
        trickle(server, "/api/v1/tracks", 1000, 100);
        HttpClientOptions options;
        options.receiveTimeout = 5000ms;
        // In the second row the client brings no 800 ms of its own, so the limit named in the
        // message can only come from the request.
        options.deadline = perRequest ? 0ms : 800ms;
        HttpRequest request = HttpRequest::get("/api/v1/tracks");
        if (perRequest) request.withDeadline(800ms);

        const HttpFailure failure = expectFailure(client(options).send(request));
        QCOMPARE(failure.kind(), HttpFailureKind::receiveTimeout);
        // The kind is the same as for a silent line, so the text has to show that the deadline
        // struck and not the receive limit of 5000 ms.
        QVERIFY2(failure.error().contains("No complete reply within 800 ms"), qPrintable(failure.error()));
        QCOMPARE(moravine::ApiError::fromHttpException(failure).message(), moravine::ApiError::networkRequestTimedOut);
    }

    void deadlineCoversRedirectsAndSparesDownloads() {
        // A chain of slow hops: each answers within the receive limit, all of
        // them together not within the deadline.
        server.route("GET", "/hop/:n", [](const RecordedRequest &request) {
            const int n = request.param("n").toInt();
            return HttpResponse::redirect(QStringLiteral("/hop/%1").arg(n + 1)).withDelay(n < 4 ? 300 : 0);
        });
        HttpClientOptions options;
        options.receiveTimeout = 5000ms;
        options.deadline = 700ms;
        options.baseUrl = server.baseUrl().toString();
        HttpClient subject(options);
        // The deadline strikes while a hop is awaited, or, on a loaded
        // machine, while the next hop connects.
        const HttpFailure chain = expectFailure(subject.send(HttpRequest::get("/hop/0")));
        QVERIFY2(chain.kind() == HttpFailureKind::receiveTimeout || chain.kind() == HttpFailureKind::connectionTimeout,
                 qPrintable(httpFailureKindName(chain.kind())));
        QVERIFY2(chain.error().contains("No complete reply within 700 ms"), qPrintable(chain.error()));

        // A download streams a file of any length: the client's deadline
        // does not apply to it.
        trickle(server, "/api/v1/tracks/1/stream", 12, 100);
        QTemporaryDir dir;
        const QString path = dir.filePath("slow.part");
        awaitTask(subject.send(HttpRequest::get("/api/v1/tracks/1/stream").downloadTo(path)));
        QCOMPARE(readFile(path), QByteArray(12, 'x'));
    }

    // ---- reply size ---------------------------------------------------------------------

    void replyBodyOverTheLimitFails_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<qint64>("limit");
        // Fails on the announced length: the server sends a few bytes and then nothing, so
        // counting what arrives would not reach the limit.
        QTest::newRow("announces 10000000000 bytes") << "announced" << qint64(64) * 1024 * 1024;
        // No length is announced here, so the bytes have to be counted as they come. Six chunks of
        // 16384 make 98304; the seventh brings 114688 and crosses the limit of 100000.
        QTest::newRow("chunks without end") << "chunked" << qint64(100000);
        QTest::newRow("error body too") << "error" << qint64(1000);
    }
    void replyBodyOverTheLimitFails() {
        QFETCH(QString, scenario);
        QFETCH(qint64, limit);
        // Keeps the announced reply open, so that the failure cannot stem from a closed
        // connection.
        std::optional<HttpResponder> held;
        if (scenario == "announced") {
            server.routeDeferred("GET", "/api/v1/tracks", [&held](const RecordedRequest &, HttpResponder responder) {
                responder.beginSizedStream(10000000000LL);
                responder.writeChunk("[{\"id\": \"1\"}");
                held = responder;
            });
        } else if (scenario == "chunked") {
            server.routeDeferred("GET", "/api/v1/tracks", [](const RecordedRequest &, HttpResponder responder) {
                responder.beginStream(200, "application/json");
                auto *timer = new QTimer;
                QObject::connect(timer, &QTimer::timeout, timer, [timer, responder]() mutable {
                    // The server would go on without end; the timer stops when the client, having
                    // given up, closes the connection.
                    if (!responder.isConnected()) {
                        timer->deleteLater();
                        return;
                    }
                    responder.writeChunk(QByteArray(16 * 1024, ' '));
                });
                timer->start(5);
            });
        } else {
            // 5000 bytes against a limit of 1000, with status 500: the size is reported and not
            // the status.
            server.route("GET", "/api/v1/tracks", HttpResponse::bytes(QByteArray(5000, 'e'), "text/plain", 500));
        }
        HttpClientOptions options;
        options.maxResponseBytes = limit;
        const HttpFailure failure = expectFailure(client(options).send(HttpRequest::get("/api/v1/tracks")));
        // A reply that is too large shares its kind with a refused status. This flag and the
        // absent response tell the two apart.
        QVERIFY(failure.isReplyTooLarge());
        QCOMPARE(failure.kind(), HttpFailureKind::badResponse);
        QVERIFY(!failure.response());
        QVERIFY2(failure.error().contains(QString::number(limit)), qPrintable(failure.error()));
        const moravine::ApiError error = moravine::ApiError::fromHttpException(failure);
        QCOMPARE(error.message(), moravine::ApiError::serverReplyTooLarge);
        // No status is passed on, even in the row where the server did send one.
        QCOMPARE(error.statusCode(), std::nullopt);
    }

    void replyBodiesUpToTheLimitAndDownloadsPass() {
        server.route("GET", "/api/v1/exact", HttpResponse::bytes(QByteArray(1000, 'a'), "text/plain"));
        server.route("GET", "/api/v1/tracks/2/stream", HttpResponse::ranged(QByteArray(200000, 'b'), "audio/flac"));
        HttpClientOptions options;
        // The limit is inclusive: 1000 bytes pass. The download through the same client brings 200
        // times as much and passes too, since its bytes go to a file and not into memory.
        options.maxResponseBytes = 1000;
        HttpClient subject = client(options);
        QCOMPARE(awaitTask(subject.send(HttpRequest::get("/api/v1/exact"))).body.size(), 1000);
        QTemporaryDir dir;
        const QString path = dir.filePath("track.flac");
        awaitTask(subject.send(HttpRequest::get("/api/v1/tracks/2/stream").downloadTo(path)));
        QCOMPARE(readFile(path).size(), 200000);
    }

    // ---- cancelling ---------------------------------------------------------------------

    void cancelEndsTheCallWithCancel() {
        server.route("GET", "/api/v1/slow", HttpResponse::text("late").withDelay(5000));
        auto token = std::make_shared<moravine::HttpCancelToken>();
        HttpClient subject = client();
        // The request is on its way before the timer below is set. The cancel then comes while the
        // server still holds back its reply.
        auto call = subject.send(HttpRequest::get("/api/v1/slow").withCancelToken(token));
        QTimer::singleShot(100, [token] { token->cancel(); });
        QCOMPARE(expectFailure(std::move(call)).kind(), HttpFailureKind::cancel);

        // Already cancelled: nothing is sent.
        server.clearRequests();
        QCOMPARE(expectFailure(subject.send(HttpRequest::get("/api/v1/slow").withCancelToken(token))).kind(),
                 HttpFailureKind::cancel);
        QCOMPARE(server.requestCount(), 0);
    }

    void closeAbortsOpenCallsAndRefusesNewOnes() {
        server.route("GET", "/api/v1/slow", HttpResponse::text("late").withDelay(5000));
        HttpClient subject = client();
        // Taken before the close, to show that closing the client also shuts down a retry client
        // that already exists.
        auto retry = subject.retryClient();
        auto call = subject.send(HttpRequest::get("/api/v1/slow"));
        QTimer::singleShot(100, [&subject] { subject.close(); });
        QCOMPARE(expectFailure(std::move(call)).kind(), HttpFailureKind::cancel);
        // The call comes after the close and must fail at once, not after the 5 s the route would
        // take.
        QCOMPARE(expectFailure(retry->send(HttpRequest::get("/api/v1/slow"))).kind(), HttpFailureKind::cancel);
    }

    // ---- downloads and uploads -----------------------------------------------------------

    void downloadStreamsToFileWithProgress() {
        QByteArray content;
        // A running alphabet and not one repeated letter, so that misplaced pieces show. Offset
        // 100000 falls on 'e' (100000 % 26 = 4), so a resume that wrongly began at the start would
        // put an 'a' there.
        for (int i = 0; i < 200000; ++i) content += char('a' + i % 26);
        server.route("GET", "/api/v1/tracks/7/stream", HttpResponse::ranged(content, "audio/flac"));
        QTemporaryDir dir;
        // The folder "sub" does not exist yet; the download has to create it.
        const QString path = dir.filePath("sub/track.part");

        QList<std::pair<qint64, qint64>> progress;
        const HttpResponseData reply = awaitTask(client().send(
            HttpRequest::get("/api/v1/tracks/7/stream").downloadTo(path).withProgress([&](qint64 done, qint64 total) {
                progress.append({done, total});
            })));
        QCOMPARE(reply.statusCode, 200);
        // The bytes went to the file, so the reply carries none.
        QVERIFY(reply.body.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
        file.close();
        QVERIFY(!progress.isEmpty());
        // The last report has done equal to total, 200000 each, which a progress bar needs in
        // order to end full.
        QCOMPARE(progress.last(), std::make_pair(qint64(content.size()), qint64(content.size())));

        // Resume: keep the first half, ask for the rest.
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Cuts the finished file to its first 100000 bytes, as if the download had been
        // interrupted there.
        QVERIFY(file.resize(100000));
        file.close();
        // Two settings have to agree: the Range header starts at byte 100000, the present size of
        // the file, and the second argument of downloadTo() appends. With another offset the file
        // would get a gap or a repeat.
        awaitTask(client().send(HttpRequest::get("/api/v1/tracks/7/stream")
                                    .withHeader("Range", "bytes=100000-")
                                    .downloadTo(path, true)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }

    void failedDownloadLeavesTheFileAsItWas_data() {
        QTest::addColumn<bool>("append");
        QTest::addColumn<QString>("scenario");
        // Two modes by two failures give four rows.
        for (const bool append : {true, false}) {
            const char *mode = append ? "append" : "replace";
            QTest::addRow("%s, 404", mode) << append << "404";
            QTest::addRow("%s, dropped halfway", mode) << append << "dropped";
        }
    }
    void failedDownloadLeavesTheFileAsItWas() {
        QFETCH(bool, append);
        QFETCH(QString, scenario);
        if (scenario == "404") {
            server.route("GET", "/api/v1/tracks/8/stream", HttpResponse::error(404, "gone"));
        } else {
            server.routeDeferred("GET", "/api/v1/tracks/8/stream", [](const RecordedRequest &, HttpResponder responder) {
                // Promises 100000 bytes, delivers 30000 and drops the connection 100 ms later,
                // which leaves the piece time to reach the client.
                responder.beginSizedStream(100000, 200, "audio/flac");
                responder.writeChunk(QByteArray(30000, 'n'));
                QTimer::singleShot(100, [responder]() mutable { responder.drop(); });
            });
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("track.part");
        writeFile(path, "kept part");

        const HttpFailure failure =
            expectFailure(client().send(HttpRequest::get("/api/v1/tracks/8/stream").downloadTo(path, append)));
        if (scenario == "404") {
            QCOMPARE(failure.response()->statusCode, 404);
            // The error's body goes into the response although the request asked for a file;
            // written to the file, it would spoil the part kept there.
            QCOMPARE(failure.response()->json.toObject().value("message").toString(), QStringLiteral("gone"));
        }
        // An appended download keeps what arrived (the next attempt resumes
        // from it); a replacing one leaves the old file whole.
        const QByteArray expected = append && scenario == "dropped" ? QByteArray("kept part") + QByteArray(30000, 'n')
                                                                     : QByteArray("kept part");
        QCOMPARE(readFile(path), expected);
        // A replacing download must not leave a helper file of its own behind either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"track.part"});
    }

    void fullDiskOnTheLastWriteFailsTheDownload_data() {
        QTest::addColumn<bool>("append");
        QTest::newRow("append") << true;
        QTest::newRow("replace") << false;
    }
    void fullDiskOnTheLastWriteFailsTheDownload() {
        QFETCH(bool, append);
        // Small enough to sit in the file's write buffer until the close:
        // the disk fills on the final flush, not on any write before it.
        const QByteArray content(8000, 'd');
        server.route("GET", "/api/v1/tracks/9/stream", HttpResponse::bytes(content, "audio/flac"));
        QTemporaryDir dir;
        const QString path = dir.filePath("track.part");
        writeFile(path, "old");

        HttpClient subject = client();
        // Declared outside the block, so that the failure can be examined after the size limit has
        // been lifted.
        std::optional<HttpFailure> failure;
        {
            // 8000 bytes meet a limit of 4096, so the flush cannot complete. The block ends right
            // after the call, because the limit would also hit other files written by this
            // process.
            const FileSizeLimit full(4096);
            failure = expectFailure(subject.send(HttpRequest::get("/api/v1/tracks/9/stream").downloadTo(path, append)));
        }
        QCOMPARE(failure->kind(), HttpFailureKind::unknown);
        // The message names the file, so a full disk is not mistaken for a network fault.
        QVERIFY2(failure->error().startsWith("Cannot write " + path), qPrintable(failure->error()));
        // Checked for replacing only: an appended file may have taken some of the bytes before the
        // limit.
        if (!append) QCOMPARE(readFile(path), QByteArray("old"));

        // With room again the same download succeeds.
        awaitTask(subject.send(HttpRequest::get("/api/v1/tracks/9/stream").downloadTo(path)));
        // The same client is used again, so the failed write has not left it in a state that harms
        // the next call.
        QCOMPARE(readFile(path), content);
    }

    void multipartUploadSendsFieldsAndFiles() {
        server.route("POST", "/api/v1/upload", HttpResponse::json(QJsonObject{{"ok", true}}));
        QTemporaryDir dir;
        const QString path = dir.filePath("song.flac");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(50000, 'F'));
        file.close();

        qint64 lastSent = 0;
        awaitTask(client().send(
            HttpRequest::post("/api/v1/upload")
                .withMultipart({HttpMultipartField::text("folder", QStringLiteral("Music/新")),
                                HttpMultipartField::file("file", path, QStringLiteral("song.flac"), "audio/flac")})
                .withProgress({}, [&lastSent](qint64 sent, qint64) { lastSent = sent; })));
        const RecordedRequest seen = server.lastRequest("/api/v1/upload");
        QVERIFY(seen.header("Content-Type").startsWith("multipart/form-data; boundary="));
        // The blank line comes right after the disposition, so a text field has no content type of
        // its own, and its value travels as UTF-8.
        QVERIFY(seen.body.contains("Content-Disposition: form-data; name=\"folder\"\r\n\r\nMusic/" +
                                   QStringLiteral("新").toUtf8()));
        QVERIFY(seen.body.contains("name=\"file\"; filename=\"song.flac\""));
        QVERIFY(seen.body.contains("Content-Type: audio/flac\r\n\r\n" + QByteArray(50000, 'F')));
        // Progress counts the whole body with its boundaries and part headers, so it ends above
        // the 50000 bytes of the file itself.
        QCOMPARE(lastSent, seen.body.size());
    }

    void multipartFromMissingFileFailsWithoutSending() {
        const HttpFailure failure = expectFailure(client().send(HttpRequest::post("/api/v1/upload").withMultipart(
            {HttpMultipartField::file("file", QStringLiteral("/nonexistent/x.flac"), QStringLiteral("x.flac"))})));
        // The file turns out to be unreadable before anything is sent, so the failure is not a
        // network kind and the server sees no request.
        QCOMPARE(failure.kind(), HttpFailureKind::unknown);
        QCOMPARE(server.requestCount(), 0);
    }

    // ---- cookies --------------------------------------------------------------------------

    void cookiesAreNeitherStoredNorSent() {
        server.route("GET", "/api/v1/a", HttpResponse::text("a").withHeader("Set-Cookie", "sid=1; Path=/"));
        server.route("GET", "/api/v1/b", HttpResponse::text("b"));
        // One client for all the calls: a cookie kept from the first reply would show up in the
        // second request.
        HttpClient subject = client();
        awaitTask(subject.send(HttpRequest::get("/api/v1/a")));
        awaitTask(subject.send(HttpRequest::get("/api/v1/b")));
        QVERIFY(!server.lastRequest("/api/v1/b").hasHeader("Cookie"));
        // A cookie that the caller sets as a header still goes out unchanged.
        awaitTask(subject.send(HttpRequest::get("/api/v1/b").withHeader("Cookie", "mode=relay")));
        QCOMPARE(server.lastRequest("/api/v1/b").header("Cookie"), QByteArray("mode=relay"));
    }

    // ---- interceptors and the retry client ----------------------------------------------

    void interceptorsRunInOrder() {
        server.route("GET", "/api/v1/ok", HttpResponse::text("ok"));
        HttpClient subject = client();
        auto first = std::make_shared<RecordingInterceptor>("first");
        auto second = std::make_shared<RecordingInterceptor>("second");
        // Both write to one list, which makes their relative order visible.
        second->log = first->log;
        subject.addInterceptor(first);
        subject.addInterceptor(second);
        awaitTask(subject.send(HttpRequest::get("/api/v1/ok")));
        QCOMPARE(server.lastRequest("/api/v1/ok").header("X-Order"), QByteArray("first,second"));
        // Responses pass the chain in the order the interceptors were added, like requests, and
        // not in reverse.
        QCOMPARE(*first->log, (QByteArrayList{"first:request", "second:request", "first:response:200",
                                              "second:response:200"}));
    }

    void errorInterceptorsResolvePassOrReplace_data() {
        QTest::addColumn<QString>("firstDoes");
        // The calls expected after the two request entries. When the first interceptor resolves or
        // replaces the failure, the second one is not asked.
        QTest::addColumn<QByteArrayList>("log");
        QTest::newRow("pass") << "pass"
                              << QByteArrayList{"first:error:badResponse", "second:error:badResponse"};
        QTest::newRow("resolve") << "resolve" << QByteArrayList{"first:error:badResponse"};
        QTest::newRow("replace") << "replace" << QByteArrayList{"first:error:badResponse"};
    }
    void errorInterceptorsResolvePassOrReplace() {
        QFETCH(QString, firstDoes);
        QFETCH(QByteArrayList, log);
        server.route("GET", "/api/v1/fail", HttpResponse::error(500, "boom"));
        HttpClient subject = client();
        auto first = std::make_shared<RecordingInterceptor>("first");
        auto second = std::make_shared<RecordingInterceptor>("second");
        second->log = first->log;
        if (firstDoes == "resolve") {
            HttpResponseData replacement;
            // A status this server does not send, so the result can only be the replacement.
            replacement.statusCode = 299;
            first->resolveWith = replacement;
        }
        first->rethrow = firstDoes == "replace";
        subject.addInterceptor(first);
        subject.addInterceptor(second);

        if (firstDoes == "pass") {
            QCOMPARE(expectFailure(subject.send(HttpRequest::get("/api/v1/fail"))).response()->statusCode, 500);
        } else if (firstDoes == "resolve") {
            QCOMPARE(awaitTask(subject.send(HttpRequest::get("/api/v1/fail"))).statusCode, 299);
        } else {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, awaitTask(subject.send(HttpRequest::get("/api/v1/fail"))));
        }
        const QByteArrayList requestLines{"first:request", "second:request"};
        // In the "resolve" row this also shows that a reply made by onError() does not run through
        // onResponse(): no response entry follows.
        QCOMPARE(*first->log, requestLines + log);
    }

    void retryClientSharesTheConnectionPoolWithoutInterceptors() {
        server.route("GET", "/api/v1/ok", HttpResponse::text("ok"));
        HttpClient subject = client();
        auto recorder = std::make_shared<RecordingInterceptor>("shared");
        subject.addInterceptor(recorder);
        awaitTask(subject.send(HttpRequest::get("/api/v1/ok")));
        auto retry = subject.retryClient();
        awaitTask(retry->send(HttpRequest::get("/api/v1/ok")));

        const QList<RecordedRequest> seen = server.requestsTo("/api/v1/ok");
        QCOMPARE(seen.size(), 2);
        // The same connection id means that the second client reused the open connection and did
        // not start a new one.
        QCOMPARE(seen[1].connectionId, seen[0].connectionId);
        QVERIFY(!seen[1].hasHeader("X-Order"));
        // Request and response of the first call; the retry client's call added nothing.
        QCOMPARE(recorder->log->size(), 2);
        QCOMPARE(retry->options().connectTimeout, subject.options().connectTimeout);
        // The two clients hold the same transport object, which is why the pool is common to both.
        QCOMPARE(retry->transport(), subject.transport());
    }
};

MORAVINE_TEST_CORE_MAIN(HttpClientTest)
#include "tst_http_client.moc"
