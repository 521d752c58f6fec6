// The HTTP client's file downloads with a caller that looks at the reply
// before writing (onAccepted) and at each written piece (onChunk), against
// the fake server on 127.0.0.1 and real files; and a target without a file,
// whose pieces only go to its onChunk, also when its reply is read on the
// transport's own thread (the call's rules and errors the same).

#include "core/network/http_client.h"
#include "core/network/http_transport.h"
#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/raw_http_responder.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace moravine;
using namespace moravine::test;

namespace {

QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

class TestHttpDownloadHooks : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMoravineServer> _server;
    std::unique_ptr<QTemporaryDir> _dir;
    const QByteArray _body = QByteArray(100000, 'b');

    HttpRequest request(const QString &path, qint64 startOffset) {
        HttpRequest http = HttpRequest::get(_server->url(QStringLiteral("/file")).toString());
        http.downloadTo(path, /*append=*/true);
        http.download->startOffset = startOffset;
        return http;
    }

private slots:
    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _server->route("GET", QStringLiteral("/file"), HttpResponse::bytes(_body, "application/octet-stream")
                                                          .withHeader("X-Version", "7"));
        _dir = std::make_unique<QTemporaryDir>();
    }

    void refusedReplyLeavesTheFileAsItWas() {
        const QString path = _dir->filePath(QStringLiteral("f.part"));
        writeFile(path, "kept");
        HttpRequest http = request(path, 4);
        int seenStatus = 0;
        QByteArray seenVersion;
        http.download->onAccepted = [&](int status, const moravine::HttpHeaders &headers) -> std::optional<qint64> {
            seenStatus = status;
            seenVersion = headers.value("x-version");
            return std::nullopt;
        };
        HttpClient client;
        try {
            awaitTask(client.send(std::move(http)));
            QFAIL("refused reply passed");
        } catch (const HttpFailure &failure) {
            QCOMPARE(failure.kind(), HttpFailureKind::cancel);
        }
        QCOMPARE(seenStatus, 200);
        QCOMPARE(seenVersion, QByteArray("7"));
        QCOMPARE(readFile(path), QByteArray("kept"));
    }

    void acceptedOffsetDecidesWhereWritingStarts_data() {
        QTest::addColumn<qint64>("offset");
        QTest::newRow("keep what is there") << qint64(4);
        QTest::newRow("start over") << qint64(0);
    }
    void acceptedOffsetDecidesWhereWritingStarts() {
        QFETCH(qint64, offset);
        const QString path = _dir->filePath(QStringLiteral("f.part"));
        writeFile(path, "kept");
        HttpRequest http = request(path, 4);
        http.download->onAccepted = [offset](int, const moravine::HttpHeaders &) -> std::optional<qint64> { return offset; };
        QByteArray seen;
        http.download->onChunk = [&](const QByteArray &chunk) { seen += chunk; };
        HttpClient client;
        awaitTask(client.send(std::move(http)));
        QCOMPARE(seen, _body);
        QCOMPARE(readFile(path), (offset ? QByteArray("kept") : QByteArray()) + _body);
    }

    // Without a path the accepted body goes to onChunk piece by piece as it
    // arrives and is neither kept nor written anywhere; the call keeps the
    // limits of a body held in memory. Read on the transport's own thread,
    // the pieces are handed over there, the same ones.
    // A target that takes the bytes where they lie gets the one buffer the
    // body arrives in, with more of it at each call, and no piece.
    void aTargetWithoutAFileHandsOverThePieces_data() {
        QTest::addColumn<bool>("ownThread");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("on the caller's thread") << false << false;
        QTest::newRow("on the transport's own thread") << true << false;
        QTest::newRow("on the transport's own thread, in place") << true << true;
    }

    void aTargetWithoutAFileHandsOverThePieces() {
        QFETCH(bool, ownThread);
        QFETCH(bool, inPlace);
        QByteArray large;
        for (int i = 0; large.size() < 3 * 1024 * 1024; ++i) large += QByteArray::number(i) + ',';
        _server->route("GET", QStringLiteral("/large"), HttpResponse::bytes(large, "application/json"));
        HttpRequest http = HttpRequest::get(_server->url(QStringLiteral("/large")).toString());
        http.download = HttpDownloadTarget{};
        http.download->readOnOwnThread = ownThread;
        int accepted = 0;
        QByteArray received;
        int pieces = 0;
        std::atomic<int> elsewhere = 0;
        http.download->onAccepted = [&](int status, const moravine::HttpHeaders &headers) -> std::optional<qint64> {
            ++accepted;
            if (status != 200 || headers.value("content-type") != "application/json") return std::nullopt;
            return 0;
        };
        http.download->onChunk = [&](const QByteArray &piece) {
            received += piece;
            ++pieces;
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++elsewhere;
        };
        int arrivals = 0;
        bool oneBuffer = true, growing = true;
        QSharedPointer<char> buffer;
        if (inPlace)
            http.download->onArrivedInPlace = [&](const QSharedPointer<char> &whole, qint64 arrived) {
                if (buffer && buffer != whole) oneBuffer = false;
                buffer = whole;
                if (arrived <= received.size()) growing = false;
                else received.append(whole.data() + received.size(), arrived - received.size());
                ++arrivals;
                if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++elsewhere;
            };
        HttpClient client;
        const HttpResponseData response = awaitTask(client.send(http));
        QCOMPARE(response.statusCode, 200);
        QVERIFY(response.body.isEmpty());
        QCOMPARE(accepted, 1);
        QCOMPARE(received.size(), large.size());
        QVERIFY(received == large);
        if (inPlace) {
            QCOMPARE(pieces, 0);
            QVERIFY(arrivals >= 1);
            QVERIFY(oneBuffer);
            QVERIFY(growing);
            // The buffer is the caller's to keep: the body still lies in it.
            QVERIFY(QByteArrayView(buffer.data(), large.size()) == large);
            QCOMPARE(elsewhere.load(), arrivals);
        } else {
            QVERIFY(pieces > 1);
            QCOMPARE(elsewhere.load(), ownThread ? pieces : 0);
        }
        QVERIFY(QDir(_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

        // Past the client's limit on a reply's size, the call fails as for
        // a body kept in memory.
        HttpClientOptions small;
        small.maxResponseBytes = 1024 * 1024;
        HttpClient limited(small);
        received.clear();
        try {
            awaitTask(limited.send(http));
            QFAIL("a reply past the limit passed");
        } catch (const HttpFailure &failure) {
            QVERIFY(failure.isReplyTooLarge());
        }
        QVERIFY(received.size() <= small.maxResponseBytes);

        // A refused status keeps its body for the message and hands nothing over.
        _server->route("GET", QStringLiteral("/large"), HttpResponse::json(QJsonObject{{"error", "busy"}}, 503));
        received.clear();
        accepted = 0;
        try {
            awaitTask(client.send(http));
            QFAIL("a refused reply passed");
        } catch (const HttpFailure &failure) {
            QVERIFY(failure.response());
            QCOMPARE(failure.response()->statusCode, 503);
            QVERIFY(failure.response()->body.contains("busy"));
        }
        QCOMPARE(accepted, 0);
        QVERIFY(received.isEmpty());
    }

    // A reply read on the transport's own thread fails as one read on the
    // caller's: cut off, refused, silent past the time limit, the client
    // closed while it runs; and a 401 that an interceptor answers by asking
    // again with a new token (as the token refresh does) hands over the
    // second reply's pieces whole.
    // The same for a target that takes the bytes where they lie.
    void aReplyReadOnItsOwnThreadFailsAsAnyOther_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("inPlace");
        for (const bool inPlace : {false, true}) {
            const char *how = inPlace ? ", in place" : "";
            QTest::addRow("cut off%s", how) << "cut" << int(HttpFailureKind::connectionError) << inPlace;
            QTest::addRow("refused%s", how) << "503" << int(HttpFailureKind::badResponse) << inPlace;
            QTest::addRow("silent%s", how) << "silent" << int(HttpFailureKind::receiveTimeout) << inPlace;
            QTest::addRow("client closed%s", how) << "close" << int(HttpFailureKind::cancel) << inPlace;
            QTest::addRow("token refreshed%s", how) << "401" << -1 << inPlace;
        }
    }

    void aReplyReadOnItsOwnThreadFailsAsAnyOther() {
        QFETCH(QString, fault);
        QFETCH(int, kind);
        QFETCH(bool, inPlace);
        const QByteArray body = QByteArray(600 * 1024, 'x');
        RawHttpResponder raw;
        QVERIFY(raw.listen());
        raw.setHandler([&](const RawHttpRequest &request) {
            if (fault == QLatin1String("cut"))
                return RawHttpResponder::answer(200, body.left(200 * 1024),
                                                {{"Content-Type", "application/json"},
                                                 {"Content-Length", QByteArray::number(body.size())}},
                                                false);
            if (fault == QLatin1String("503"))
                return RawHttpResponder::answer(503, R"({"error":"busy"})", {{"Content-Type", "application/json"}});
            if (fault == QLatin1String("401") && request.header("Authorization") != "Bearer new")
                return RawHttpResponder::answer(401, R"({"error":"expired"})", {{"Content-Type", "application/json"}});
            return RawHttpResponder::answer(200, body, {{"Content-Type", "application/json"}});
        });
        _server->route("GET", QStringLiteral("/silent"), HttpResponse::bytes(body, "application/json").withDelay(3000));
        const bool silent = fault == QLatin1String("silent") || fault == QLatin1String("close");
        HttpRequest http = HttpRequest::get(silent ? _server->url(QStringLiteral("/silent")).toString()
                                                   : raw.baseUrl() + QStringLiteral("/list"));
        http.options.headers.set("Authorization", "Bearer old");
        http.download = HttpDownloadTarget{};
        http.download->readOnOwnThread = true;
        std::atomic<int> accepted = 0;
        QByteArray received;
        http.download->onAccepted = [&](int, const moravine::HttpHeaders &) -> std::optional<qint64> {
            ++accepted;
            received.clear();  // a new attempt starts over
            return 0;
        };
        int chunks = 0;
        http.download->onChunk = [&](const QByteArray &piece) {
            received += piece;
            ++chunks;
        };
        if (inPlace)
            http.download->onArrivedInPlace = [&](const QSharedPointer<char> &whole, qint64 arrived) {
                received = QByteArray(whole.data(), arrived);
            };

        HttpClientOptions options;
        options.receiveTimeout = std::chrono::milliseconds(300);
        auto client = std::make_shared<HttpClient>(options);
        // On a 401: the same request again with a new token, as the token
        // refresh answers it.
        struct Refresh : HttpInterceptor {
            std::shared_ptr<HttpClient> retry;
            QCoro::Task<std::optional<HttpResponseData>> onError(HttpRequest request, HttpFailure failure) override {
                if (!failure.response() || failure.response()->statusCode != 401) co_return std::nullopt;
                request.options.headers.set("Authorization", "Bearer new");
                auto again = retry->send(std::move(request));
                co_return co_await std::move(again);
            }
        };
        auto refresh = std::make_shared<Refresh>();
        refresh->retry = client->retryClient();
        client->addInterceptor(refresh);
        if (fault == QLatin1String("close")) QTimer::singleShot(100, [client] { client->close(); });

        if (kind < 0) {
            const HttpResponseData response = awaitTask(client->send(http));
            QCOMPARE(response.statusCode, 200);
            QCOMPARE(accepted.load(), 1);
            QVERIFY(received == body);
            QCOMPARE(chunks == 0, inPlace);
            QCOMPARE(raw.requests.size(), 2);
            return;
        }
        try {
            awaitTask(client->send(http));
            QFAIL("a failed reply passed");
        } catch (const HttpFailure &failure) {
            QCOMPARE(int(failure.kind()), kind);
            if (fault == QLatin1String("503")) {
                QVERIFY(failure.response());
                QCOMPARE(failure.response()->statusCode, 503);
                QVERIFY(failure.response()->body.contains("busy"));
                QCOMPARE(accepted.load(), 0);
            }
        }
        // Nothing of it is still running on the reading thread.
        QCOMPARE(client->transport()->openRequestCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestHttpDownloadHooks)
#include "tst_http_download_hooks.moc"
