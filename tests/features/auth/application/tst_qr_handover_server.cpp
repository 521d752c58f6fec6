// The hand-over callback server over real TCP on 127.0.0.1: every row of its
// answer table with the CORS headers, the size limit, that answers reveal no
// internal error text, one hand-over at a time, that it listens on the one
// address it is given, and that hostile clients cannot hold it: slow and idle
// connections are closed, open connections are capped, an oversized body is
// not drained, and an accepted hand-over survives the server being stopped.

#include "core/crypto/crypto.h"
#include "features/auth/application/qr_handover_server.h"
#include "features/auth/domain/qr_confirm_code.h"
#include "features/auth/domain/qr_session_envelope.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace moravine;

namespace {

// Both the offer in openOffer() and the request in body() use this id and challenge, so an
// unchanged body() matches an open offer and each failing row has to break something on purpose.
const QString kId = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
const QString kChallenge = QStringLiteral("q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJA=");

// The key pair is the same on each call. envelope() encrypts to its public half and openOffer()
// hands over the whole pair; a freshly generated pair here would leave the two sides with keys
// that do not fit.
crypto::X25519KeyPair offerKeys() { return crypto::X25519KeyPair::fromPrivateKey(QByteArray(32, '\x11')); }

// The sender's key pair is new on each call, so two envelopes of the same session need not be
// equal. Tests compare the decrypted token and username, not the envelope text.
QString envelope() {
    QrSessionData data;
    data.serverBaseUrl = QStringLiteral("http://192.168.1.5:8080");
    data.token = QStringLiteral("secret-token");
    data.username = QStringLiteral("alice");
    return encryptQrSessionEnvelope(crypto::X25519KeyPair::generate(), crypto::toBase64(offerKeys().publicKey()), data);
}

// Changes go in first and removals last, so a key named in both ends up absent. An empty value and
// an absent key are thus two separate cases, and the table uses both.
QByteArray body(QJsonObject changes = {}, const QStringList &removed = {}) {
    QJsonObject o{{"id", kId}, {"challenge", kChallenge}, {"confirm_code", confirmCodeForChallenge(kChallenge)},
                  {"encrypted", envelope()}};
    for (auto it = changes.begin(); it != changes.end(); ++it) o.insert(it.key(), it.value());
    for (const QString &key : removed) o.remove(key);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The result is still base64 around valid JSON with a tag of the same length, so decoding succeeds
// and only the check of the tag can reject it.
QString tamperedEnvelope() {
    QJsonObject outer = QJsonDocument::fromJson(crypto::fromBase64(envelope())).object();
    QByteArray tag = crypto::fromBase64(outer.value("mac").toString());
    // XOR with a non-zero mask changes the byte whatever it was. Writing a fixed value could by
    // chance equal the old one and leave the tag intact.
    tag[3] = char(tag[3] ^ 0x40);
    outer.insert("mac", crypto::toBase64(tag));
    return crypto::toBase64(QJsonDocument(outer).toJson(QJsonDocument::Compact));
}

// The default value stands for "no HTTP answer": status 0 and not complete.
// listensOnlyOnItsAddress relies on that to recognise a connection that was not served.
struct Reply {
    int status = 0;
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
    bool complete = false;
};

}  // namespace

// Server and test clients share one thread and its event loop, so a test has to wait with qWait,
// qWaitFor or the QTRY macros for the server to make progress; a blocking loop would stall both
// sides.
class QrHandoverServerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QrHandoverServer> _server;

    // The default argument is evaluated at each call, so the two minutes count from the moment the
    // offer is opened, not from the start of the test run.
    void openOffer(std::optional<qint64> expiresAt = QDateTime::currentMSecsSinceEpoch() + 120'000) {
        _server->setOffer({kId, kChallenge, offerKeys(), expiresAt});
    }

    // The announced length is independent of what is really sent, which lets tests promise a body
    // they never deliver. With nullopt both content headers are left out.
    static QByteArray head(const QByteArray &method, const QByteArray &path, std::optional<qint64> contentLength) {
        QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (contentLength)
            request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(*contentLength) + "\r\n";
        return request + "\r\n";
    }

    // One request on its own connection; the answer once the server closed it.
    Reply send(const QByteArray &method, const QByteArray &path, const QByteArray &payload,
               const QHostAddress &to = QHostAddress::LocalHost) {
        // isNull() is not isEmpty(): a default QByteArray() sends no Content-Length at all, while
        // an empty but non-null payload would announce a length of 0.
        const QByteArray request =
            head(method, path, payload.isNull() ? std::nullopt : std::optional<qint64>(payload.size())) + payload;
        return sendRaw(request, to);
    }

    // Waits until the connection has ended, since the server closes it after its answer. A refused
    // connection ends it too, with nothing received, and a 10 second timeout gives the same
    // default Reply with status 0.
    Reply sendRaw(const QByteArray &request, const QHostAddress &to = QHostAddress::LocalHost) {
        QTcpSocket socket;
        socket.connectToHost(to, _server->port());
        QByteArray received;
        connect(&socket, &QTcpSocket::connected, &socket, [&] { socket.write(request); });
        connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
        if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 10000)) return {};
        // Picks up bytes still buffered when the connection ended, so that the tail of an answer
        // is not lost.
        received += socket.readAll();
        return parse(received);
    }

    static Reply parse(const QByteArray &received) {
        Reply reply;
        const qsizetype split = received.indexOf("\r\n\r\n");
        if (split < 0) return reply;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes from the header values below.
        const QList<QByteArray> lines = received.left(split).split('\n');
        // "HTTP/1.1 409 Conflict" splits at the spaces and gives 409. value() returns an empty
        // item when the index is out of range, so a malformed status line becomes 0 instead of a
        // crash.
        reply.status = lines.value(0).split(' ').value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            reply.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        reply.body = received.mid(split + 4);
        // Detects a truncated answer. Without a Content-Length header the expected size reads as
        // 0, so only an empty body then counts as complete.
        reply.complete = reply.body.size() == reply.headers.value("content-length").toInt();
        return reply;
    }

private slots:
    // Runs before each test and each table row, so no offer or running hand-over leaks from one
    // row to the next. Port 0 lets the system pick a free port, which is why clients ask
    // _server->port().
    void init() {
        _server = std::make_unique<QrHandoverServer>();
        _server->listen(QHostAddress::LocalHost, 0);
        QVERIFY(_server->isListening());
    }
    void cleanup() { _server.reset(); }

    // Qt Test calls this before init(), so rows can't touch _server; they name the offer state as
    // text and answerTable() sets it up.
    void answerTable_data() {
        QTest::addColumn<QString>("offer");  // "none", "open", "expired"
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");

        QTest::newRow("options anywhere") << "none" << QByteArray("OPTIONS") << QByteArray("/anything") << QByteArray()
                                          << 200 << QByteArray();
        QTest::newRow("get") << "open" << QByteArray("GET") << QByteArray("/authorize") << QByteArray() << 404
                             << QByteArray("{\"error\":\"not_found\"}");
        // The path has to match exactly, yet the "hand-over" row below shows that a query string
        // does not count as part of it.
        QTest::newRow("trailing slash") << "open" << QByteArray("POST") << QByteArray("/authorize/") << body() << 404
                                        << QByteArray("{\"error\":\"not_found\"}");
        // This row and the next send a fully valid body, so only the state of the offer can cause
        // the refusal: none gives 409, an expired one 410.
        QTest::newRow("no offer") << "none" << QByteArray("POST") << QByteArray("/authorize") << body() << 409
                                  << QByteArray("{\"error\":\"session_not_ready\"}");
        QTest::newRow("expired") << "expired" << QByteArray("POST") << QByteArray("/authorize") << body() << 410
                                 << QByteArray("{\"error\":\"expired\"}");
        QTest::newRow("not json") << "open" << QByteArray("POST") << QByteArray("/authorize") << QByteArray("id=1") << 400
                                  << QByteArray("{\"error\":\"decrypt_failed\",\"detail\":\"invalid_json\"}");
        // Valid JSON that is not an object gets a different error from text that is not JSON at
        // all.
        QTest::newRow("json array") << "open" << QByteArray("POST") << QByteArray("/authorize") << QByteArray("[1]")
                                    << 400 << QByteArray("{\"error\":\"invalid_payload\"}");
        // Both fields are wrong but the answer names only the id, which pins the order of the
        // checks: id before challenge.
        QTest::newRow("other id, wrong challenge")
            << "open" << QByteArray("POST") << QByteArray("/authorize")
            << body({{"id", "other"}, {"challenge", "x"}}) << 409
            << QByteArray("{\"error\":\"authorization_mismatch\",\"field\":\"id\"}");
        QTest::newRow("wrong challenge") << "open" << QByteArray("POST") << QByteArray("/authorize")
                                         << body({{"challenge", "x"}}) << 409
                                         << QByteArray("{\"error\":\"challenge_mismatch\",\"field\":\"challenge\"}");
        // An empty string is answered like an absent field, not as a wrong code.
        QTest::newRow("empty code") << "open" << QByteArray("POST") << QByteArray("/authorize")
                                    << body({{"confirm_code", ""}}) << 400
                                    << QByteArray("{\"error\":\"missing_field\",\"field\":\"confirm_code\"}");
        QTest::newRow("no envelope") << "open" << QByteArray("POST") << QByteArray("/authorize")
                                     << body({}, {"encrypted"}) << 400
                                     << QByteArray("{\"error\":\"missing_field\",\"field\":\"encrypted\"}");
        // Works only as long as neither code derived from kChallenge is 100000. Check this again
        // when changing the challenge.
        QTest::newRow("wrong code") << "open" << QByteArray("POST") << QByteArray("/authorize")
                                    << body({{"confirm_code", "100000"}}) << 400
                                    << QByteArray("{\"error\":\"confirm_code_mismatch\",\"field\":\"confirm_code\"}");
        QTest::newRow("tag does not match") << "open" << QByteArray("POST") << QByteArray("/authorize")
                                            << body({{"encrypted", tamperedEnvelope()}}) << 400
                                            << QByteArray("{\"error\":\"decrypt_failed\",\"detail\":\"decrypt_failed\"}");
        // An envelope that can't be decoded is reported with another detail than one whose tag
        // fails in the row above.
        QTest::newRow("envelope not base64") << "open" << QByteArray("POST") << QByteArray("/authorize")
                                             << body({{"encrypted", "%%%"}}) << 400
                                             << QByteArray("{\"error\":\"decrypt_failed\",\"detail\":\"invalid_payload\"}");
        QTest::newRow("hand-over") << "open" << QByteArray("POST") << QByteArray("/authorize?from=phone") << body()
                                   << 200 << QByteArray("{\"ok\":true}");
        // The same challenge yields a second accepted code, so the server has to take either one.
        QTest::newRow("photo code") << "open" << QByteArray("POST") << QByteArray("/authorize")
                                    << body({{"confirm_code", confirmCodeForPhotoChallenge(kChallenge)}}) << 200
                                    << QByteArray("{\"ok\":true}");
        // One byte over the limit is the smallest size that must be refused. Blanks are not valid
        // JSON, so getting 413 and not 400 shows that the size is checked before parsing.
        QTest::newRow("over 64 KiB") << "open" << QByteArray("POST") << QByteArray("/authorize")
                                     << QByteArray(QrHandoverServer::kMaxBodyBytes + 1, ' ') << 413
                                     << QByteArray("{\"error\":\"payload_too_large\"}");
    }
    void answerTable() {
        QFETCH(QString, offer);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, payload);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        if (offer == QLatin1String("open")) openOffer();
        // One millisecond in the past is already expired by the time the request arrives.
        if (offer == QLatin1String("expired")) openOffer(QDateTime::currentMSecsSinceEpoch() - 1);
        // The spy must exist before the request, because the signal can already fire while send()
        // runs the event loop.
        QSignalSpy received(_server.get(), &QrHandoverServer::handoverReceived);

        const Reply reply = send(method, path, payload);
        QCOMPARE(reply.status, status);
        QVERIFY(reply.complete);
        QCOMPARE(reply.body, answer);
        QCOMPARE(reply.headers.value("access-control-allow-origin"), QByteArray("*"));
        QCOMPARE(reply.headers.value("access-control-allow-methods"), QByteArray("POST, OPTIONS"));
        QCOMPARE(reply.headers.value("access-control-allow-headers"), QByteArray("*"));
        // value() gives an empty array for an absent header, so for the OPTIONS row this asserts
        // that no content type is sent with the empty body.
        QCOMPARE(reply.headers.value("content-type"),
                 answer.isEmpty() ? QByteArray() : QByteArray("application/json; charset=utf-8"));
        // Only the hand-over passes a session on, after its answer went out.
        if (status == 200 && method == "POST") {
            QTRY_COMPARE(received.size(), 1);
            const QVariantMap session = received.at(0).at(0).toMap();
            QCOMPARE(session.value("token").toString(), QStringLiteral("secret-token"));
            QCOMPARE(session.value("username").toString(), QStringLiteral("alice"));
            // An accepted hand-over uses up the offer.
            QVERIFY(!_server->hasOffer());
        } else {
            // Gives a late signal time to arrive; checking for zero straight away could pass too
            // early.
            QTest::qWait(20);
            QCOMPARE(received.size(), 0);
        }
    }

    void answersCarryNoSecretsOrInternalTexts() {
        openOffer();
        // The altered tag takes the request past the field checks and into decryption, where an
        // internal error text would arise.
        const Reply reply = send("POST", "/authorize", body({{"encrypted", tamperedEnvelope()}}));
        QCOMPARE(reply.status, 400);
        // Neither the cryptography's own words nor anything of the offer.
        QVERIFY(!reply.body.contains("authentication"));
        QVERIFY(!reply.body.contains(kChallenge.toUtf8()));
        QVERIFY(!reply.body.contains(crypto::toBase64(offerKeys().privateKey()).toUtf8()));
    }

    void oneHandOverAtATime() {
        openOffer();
        QSignalSpy received(_server.get(), &QrHandoverServer::handoverReceived);
        // Built once so that the very same bytes are sent each time; another body() call would
        // encrypt anew.
        const QByteArray valid = body();
        QCOMPARE(send("POST", "/authorize", valid).status, 200);
        QTRY_COMPARE(received.size(), 1);
        QVERIFY(_server->handoverInProgress());

        // While that session is being restored, even the same valid request
        // (and a fresh offer) is turned away.
        openOffer();
        const Reply second = send("POST", "/authorize", valid);
        QCOMPARE(second.status, 409);
        // The status alone would not do, since a request without an offer is also answered with
        // 409. The text tells the two apart.
        QCOMPARE(second.body, QByteArray("{\"error\":\"handover_in_progress\"}"));
        QTest::qWait(20);
        QCOMPARE(received.size(), 1);

        // Both calls are needed: the first ends the running hand-over, the second drops the offer
        // opened in the meantime. The answer then changes from handover_in_progress to
        // session_not_ready.
        _server->finishHandover();
        _server->clearOffer();
        QCOMPARE(send("POST", "/authorize", valid).body, QByteArray("{\"error\":\"session_not_ready\"}"));
    }

    void listensOnlyOnItsAddress() {
        QCOMPARE(_server->address(), QHostAddress(QHostAddress::LocalHost));
        openOffer();
        // Another loopback address of this machine is not served.
        const Reply elsewhere = send("OPTIONS", "/authorize", QByteArray(), QHostAddress(QStringLiteral("127.0.0.2")));
        QCOMPARE(elsewhere.status, 0);
        // The counter-check: the same request succeeds on the right address, so the silence above
        // was not a dead server. OPTIONS is answered whatever the state of the offer.
        QCOMPARE(send("OPTIONS", "/authorize", QByteArray()).status, 200);
    }

    void stopDropsTheOfferAndTheServer() {
        openOffer();
        // Read before stop(), as the port is needed to try connecting once the listener is gone.
        const quint16 port = _server->port();
        _server->stop();
        QVERIFY(!_server->isListening());
        QVERIFY(!_server->hasOffer());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!socket.waitForConnected(2000));
    }

    // ---- hostile clients ----

    // A client that sends a byte now and then, or nothing at all, is closed.
    void slowAndSilentClientsAreClosed_data() {
        QTest::addColumn<bool>("trickle");
        QTest::newRow("a byte every 100 ms") << true;
        QTest::newRow("silent") << false;
    }
    void slowAndSilentClientsAreClosed() {
        QFETCH(bool, trickle);
        // The two limits catch different clients. Bytes 100 ms apart stay within the 400 ms idle
        // limit, so the trickling client has to be ended by the 1200 ms deadline; the silent one
        // runs into the idle limit first.
        _server->setLimits({.idleTimeout = std::chrono::milliseconds(400), .requestDeadline = std::chrono::milliseconds(1200)});
        openOffer();
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, _server->port());
        QVERIFY(client.waitForConnected(10000));
        // At one byte per 100 ms this head of 98 bytes takes nearly 10 seconds, far beyond the
        // deadline, so the request is never completed in time.
        const QByteArray request = head("POST", "/authorize", 100);
        qsizetype sent = 0;
        QTimer drip;
        QObject::connect(&drip, &QTimer::timeout, &client, [&] {
            if (sent < request.size()) client.write(request.mid(sent++, 1));
        });
        if (trickle) drip.start(100);
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QAbstractSocket::UnconnectedState, 20000);
        // Six bytes take about 600 ms, longer than the idle limit. A server that ignored the
        // traffic and closed at 400 ms would have seen only about four and would fail here.
        if (trickle) QVERIFY2(sent > 5, "the client was closed before it could trickle");
        QCOMPARE(_server->openConnectionCount(), 0);
    }

    // Many idle connections cannot hold the server: it keeps a bounded
    // number open, and a real hand-over still gets through.
    void idleConnectionsAreCappedAndAHandOverStillGetsThrough() {
        constexpr int cap = 8;
        constexpr int idleClients = 40;
        // Both timeouts are two minutes, well past the 30 second wait below, so a connection
        // closed in this test was closed because of the cap.
        _server->setLimits({.idleTimeout = std::chrono::milliseconds(120'000),
                            .requestDeadline = std::chrono::milliseconds(120'000),
                            .maxConnections = cap});
        openOffer();
        // Owns the client sockets for the whole test; destroying one would close its connection
        // and free a place on the server.
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        int closed = 0;
        for (int i = 0; i < idleClients; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            QObject::connect(socket.get(), &QTcpSocket::stateChanged, this, [&closed](QAbstractSocket::SocketState state) {
                if (state == QAbstractSocket::UnconnectedState) ++closed;
            });
            socket->connectToHost(QHostAddress::LocalHost, _server->port());
            idle.push_back(std::move(socket));
        }
        // The server closes all but the newest `cap`, and never holds more.
        QTRY_COMPARE_WITH_TIMEOUT(closed, idleClients - cap, 30000);
        QVERIFY(_server->openConnectionCount() <= cap);

        QSignalSpy received(_server.get(), &QrHandoverServer::handoverReceived);
        // The server is already full of idle connections, so this one is served only if an older
        // one makes room for it.
        const Reply reply = send("POST", "/authorize", body());
        QCOMPARE(reply.status, 200);
        QTRY_COMPARE(received.size(), 1);
        QVERIFY(_server->openConnectionCount() <= cap);
    }

    // 413 closes the connection at once instead of reading the announced
    // body to its end.
    void oversizedBodyIsAnsweredAndClosedWithoutDraining() {
        openOffer();
        QTcpSocket client;
        QByteArray received;
        connect(&client, &QTcpSocket::readyRead, &client, [&] { received += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, _server->port());
        QVERIFY(client.waitForConnected(10000));
        // 10 MB announced, 1 KiB sent, and the client then waits.
        client.write(head("POST", "/authorize", 10'000'000) + QByteArray(1024, ' '));
        // The client never closes by itself and sends no more, so reaching this state within 10
        // seconds means the server decided from the announced length alone.
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QAbstractSocket::UnconnectedState, 10000);
        received += client.readAll();
        const Reply reply = parse(received);
        QCOMPARE(reply.status, 413);
        QCOMPARE(reply.body, QByteArray("{\"error\":\"payload_too_large\"}"));
        QCOMPARE(_server->openConnectionCount(), 0);
    }

    // Closing the dialog right after the 200 was written (before it even
    // left) neither drops the session nor the answer.
    void acceptedHandOverSurvivesAStopRightAfterTheAnswer() {
        openOffer();
        QSignalSpy received(_server.get(), &QrHandoverServer::handoverReceived);
        const QByteArray payload = body();
        QTcpSocket client;
        QByteArray answer;
        connect(&client, &QTcpSocket::readyRead, &client, [&] { answer += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, _server->port());
        QVERIFY(client.waitForConnected(10000));
        // Only the head goes out at first. The server then has an open connection waiting for its
        // body, which gives the test time to hook into that socket before an answer is possible.
        client.write(head("POST", "/authorize", payload.size()));
        QTRY_COMPARE(_server->openConnectionCount(), 1);
        // The server's side of the connection: stop the server as soon as it
        // has answered the body (this slot runs right after its own). The
        // head may still be arriving here, so a read that leaves the
        // connection open (no answer yet) is not the moment.
        auto *tcpServer = _server->findChild<QTcpServer *>();
        QVERIFY(tcpServer);
        // QTcpServer makes the sockets it accepts its children, which is how the test reaches the
        // server's end. There must be exactly one, or the hook could land on the wrong connection.
        const QList<QTcpSocket *> sockets = tcpServer->findChildren<QTcpSocket *>();
        QCOMPARE(sockets.size(), 1);
        QrHandoverServer *server = _server.get();
        QTcpSocket *serverSide = sockets.first();
        // Slots run in the order they were connected, and the server connected its own when it
        // accepted the socket. Once that slot has answered and begun to close, the state is no
        // longer ConnectedState, even if bytes are still waiting to be sent.
        connect(serverSide, &QTcpSocket::readyRead, server, [server, serverSide] {
            if (serverSide->state() != QAbstractSocket::ConnectedState) server->stop();
        });
        // Sent only now that the hook is in place, so the answer can't be given before the test is
        // watching.
        client.write(payload);

        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toMap().value("token").toString(), QStringLiteral("secret-token"));
        QTRY_VERIFY_WITH_TIMEOUT(client.state() == QAbstractSocket::UnconnectedState, 10000);
        answer += client.readAll();
        QCOMPARE(parse(answer).status, 200);
        // Proves that the hook really stopped the server; without this check the test would also
        // pass if stop() had never been called.
        QVERIFY(!_server->isListening());
    }

    void portInUseIsReported() {
        QrHandoverServer second;
        try {
            second.listen(QHostAddress::LocalHost, _server->port());
            // Reached only if listen() returns without throwing, since a failure to bind is
            // reported as an exception and not as a return value.
            QFAIL("a port in use was bound twice");
        } catch (const QrHandoverServerError &error) {
            // The message has to name the port, so that the user can tell which one is taken.
            QVERIFY2(error.message().contains(QString::number(_server->port())), qPrintable(error.message()));
        }
        QVERIFY(!second.isListening());
    }
};

MORAVINE_TEST_CORE_MAIN(QrHandoverServerTest)
#include "tst_qr_handover_server.moc"
