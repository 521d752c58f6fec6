// The fnOS NAS sign-in over a WebSocket, against a fake NAS on 127.0.0.1
// that holds the RSA private key and decrypts what the client sends.

#include "core/config/fnos_relay_domains.h"
#include "l10n/app_localizations.h"
#include "core/crypto/crypto.h"
#include "core/diagnostics/diag_log.h"
#include "core/json/json_reader.h"
#include "core/network/fnos_auth_client.h"

#include "support/await_task.h"
#include "support/fake_fnos_nas.h"
#include "support/test_env.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeFnosNas;

// Drives FnosAuthClient through sign-ins against a local fake NAS and checks both what it sends
// and how it ends. Before each test, init sets the relay domains and starts a new fake. A test
// then changes the fake's replies, calls signIn and reads the handshakes and logins the fake
// recorded. failureOf turns a thrown exception into a value that can be compared. Several tests
// also wait for the fake's connection count to reach zero, because the closing can arrive after
// the call has returned. The last group checks host and address rules through static functions,
// without connecting.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// The order matters: a bare connect id is completed with the first domain, so "nas01" becomes
// "nas01.relay-one.test". The second domain is there to show that full hosts under it are left
// alone.
const QString kPrimary = QStringLiteral("relay-one.test");
const QString kSecondary = QStringLiteral("relay-two.test");

// The failure an operation ended with, as its exception type and message.
struct Failure {
    QString type;
    QString message;
    // Filled from FnosAuthException alone; the other types leave it empty, as does a refusal that
    // came without an errno.
    std::optional<int> errnoCode;
};

// Runs the operation and reports the first handler that matches. The order is essential:
// std::exception comes last, since placed earlier it would catch the types derived from it and
// report them as "other".
Failure failureOf(const std::function<void()> &run) {
    try {
        run();
    } catch (const FnosAuthException &e) {
        return {"FnosAuthException", e.message(), e.errnoCode()};
    } catch (const FnosSocketError &e) {
        return {"FnosSocketError", e.message(), std::nullopt};
    } catch (const FnosReplyEncodingError &e) {
        return {"FnosReplyEncodingError", QString::fromUtf8(e.what()), std::nullopt};
    } catch (const json::JsonParseError &e) {
        return {"JsonParseError", e.message, std::nullopt};
    } catch (const crypto::CryptoError &e) {
        return {"CryptoError", e.message(), std::nullopt};
    } catch (const std::exception &e) {
        return {"other", QString::fromUtf8(e.what()), std::nullopt};
    }
    // Nothing was thrown. Returning "none" makes a test that expects a failure stop at its type
    // comparison instead of passing unnoticed.
    return {"none", {}, std::nullopt};
}

// Builds the login text by hand because the test compares bytes, and QJsonObject would put the
// members in sorted order. Values are inserted as they are, so callers must pass them already
// escaped for JSON. An empty si leaves the whole member out rather than sending "si":"".
QByteArray expectedPayload(const QByteArray &user, const QByteArray &password, const QByteArray &si) {
    QByteArray text = "{\"req\":\"user.login\",\"reqid\":\"do_login\",\"user\":\"" + user + "\",\"password\":\"" +
                      password + "\",\"stay\":2,\"deviceName\":\"Moravine Player\",\"deviceType\":\"android\"";
    if (!si.isEmpty()) text += ",\"si\":\"" + si + "\"";
    return text + "}";
}

}  // namespace

class TestFnosAuthClient : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeFnosNas> _nas;

    // Runs one complete sign-in with a client of its own. The task is awaited before returning, so
    // the local client outlives it, and an exception from the sign-in reaches the caller, where
    // failureOf can catch it.
    FnosAuthResult signIn(const QString &user = "alice", const QString &password = "secret",
                          std::chrono::milliseconds timeout = std::chrono::seconds(12)) {
        FnosAuthClient client(FnosAuthClientOptions{timeout});
        return awaitTask(client.authenticate(_nas->host(), user, password));
    }

private slots:
    // Its messages are checked in the Chinese catalogue.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    void init() {
        // Runs before each test and each data row. The domains must be in place before a host is
        // resolved, and a new fake starts with no recorded logins, so counts such as loginCount()
        // belong to one row.
        setFnosRelayDomains({kPrimary, kSecondary});
        _nas = std::make_unique<FakeFnosNas>();
        QVERIFY(_nas->listen());
    }

    void cleanup() {
        // The fake goes first, then the domains are put back, so neither carries over into the
        // next row. Resetting is harmless when a test has already emptied the pointer.
        _nas.reset();
        resetFnosRelayDomains();
    }

    // ---- a successful sign-in ------------------------------------------------

    void sendsTheExactEncryptedPayload_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("si");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("with si") << "alice" << "secret" << "si-value-1"
                                 << expectedPayload("alice", "secret", "si-value-1");
        QTest::newRow("empty si") << "alice" << "secret" << ""
                                  << expectedPayload("alice", "secret", "");
        // The user's quotes become \" and the password's single backslash is doubled. The slash
        // stays unescaped, the umlauts stay as UTF-8 and the trailing space is kept, so the
        // password is not trimmed.
        QTest::newRow("characters that need escaping")
            << "bob \"the\" admin" << QString::fromUtf8("pä ss\\/wörd ") << "x"
            << expectedPayload("bob \\\"the\\\" admin", "pä ss\\\\/wörd ", "x");
    }

    void sendsTheExactEncryptedPayload() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, si);
        QFETCH(QByteArray, payload);
        _nas->si = si;
        // This reply has no longToken, so the test can also check that the result leaves it empty
        // instead of holding an empty string.
        _nas->onLogin = [](const QJsonObject &) {
            return QJsonObject{{"reqid", "do_login"}, {"data", QJsonObject{{"token", "tok-9"}}}};
        };
        const FnosAuthResult result = signIn(user, password);
        QCOMPARE(result.token, QStringLiteral("tok-9"));
        QCOMPARE(result.longToken, std::nullopt);

        QCOMPARE(_nas->loginCount(), 1);
        const FakeFnosNas::Login login = _nas->logins().first();
        // An error noted by the fake while decrypting is compared before the payload, so a broken
        // envelope is reported as such and not as a text difference.
        QCOMPARE(login.error, QString());
        QCOMPARE(login.payloadText, payload);
        // The pattern fixes the member order and allows no spaces between members, which comparing
        // parsed JSON would not notice. Being static, it is built once for the rows.
        static const QRegularExpression envelopeShape(
            QStringLiteral("^\\{\"req\":\"encrypted\",\"iv\":\"[A-Za-z0-9+/=]+\",\"rsa\":\"[A-Za-z0-9+/=]+\","
                           "\"aes\":\"[A-Za-z0-9+/=]+\"\\}$"));
        QVERIFY2(envelopeShape.match(QString::fromUtf8(login.envelopeText)).hasMatch(), login.envelopeText.constData());
        // The sizes follow from the ciphers: an AES block is 16 bytes, and RSA output is as long
        // as the key, 2048 / 8 = 256 bytes.
        QCOMPARE(crypto::fromBase64(login.envelope.value("iv").toString()).size(), 16);
        QCOMPARE(crypto::fromBase64(login.envelope.value("rsa").toString()).size(), 256);  // 2048-bit key
        QVERIFY(_nas->otherMessages().isEmpty());
    }

    void connectsWithRelayCookieAndOriginAndClosesAfterwards() {
        const FnosAuthResult result = signIn();
        QCOMPARE(result.token, QStringLiteral("tok-1"));
        QCOMPARE(result.longToken, std::optional<QString>("long-1"));
        QCOMPARE(_nas->handshakes().size(), 1);
        const FakeFnosNas::Handshake handshake = _nas->handshakes().first();
        QCOMPARE(handshake.path, QStringLiteral("/websocket"));
        QCOMPARE(handshake.query, QStringLiteral("type=main"));
        QCOMPARE(handshake.cookie, QByteArray("mode=relay"));
        // The origin says https although the connection to this loopback host is plain ws; the two
        // are derived separately.
        QCOMPARE(handshake.origin, ("https://" + _nas->host()).toUtf8());
        // The fake learns of the closing through the event loop, so the count is polled rather
        // than read once.
        QTRY_COMPARE(_nas->openConnections(), 0);
    }

    // Signs in twice with the same credentials and compares the envelopes. Equal iv or rsa values
    // would mean that key material was reused between attempts.
    void everyAttemptHasFreshKeys() {
        signIn();
        signIn();
        QCOMPARE(_nas->loginCount(), 2);
        const auto first = _nas->logins().at(0).envelope;
        const auto second = _nas->logins().at(1).envelope;
        QVERIFY(first.value("iv") != second.value("iv"));
        QVERIFY(first.value("rsa") != second.value("rsa"));
        QCOMPARE(_nas->handshakes().size(), 2);
    }

    void acceptsTokenForms_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("longToken");  // empty: none
        QTest::newRow("token at top level") << QJsonObject{{"reqid", "do_login"}, {"token", "top"}} << "top" << "";
        // A token decides the outcome here: "result": "fail" alone does not turn the reply into a
        // refusal.
        QTest::newRow("result says fail") << QJsonObject{{"reqid", "do_login"}, {"result", "fail"},
                                                         {"data", QJsonObject{{"token", "d"}}}}
                                          << "d" << "";
        // The two values are looked up separately: the token comes from the top level because data
        // has none, while longToken still comes from data.
        QTest::newRow("data without token")
            << QJsonObject{{"reqid", "do_login"}, {"token", "T"}, {"data", QJsonObject{{"longToken", "L"}}}} << "T"
            << "L";
        // An errno of 0 with a token is a success, so the mere presence of the member must not
        // count as a refusal.
        QTest::newRow("other errno with token")
            << QJsonObject{{"reqid", "do_login"}, {"errno", 0}, {"data", QJsonObject{{"token", "z"}}}} << "z" << "";
    }

    void acceptsTokenForms() {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, token);
        QFETCH(QString, longToken);
        // The reply is captured by value because the fake keeps this handler until cleanup, after
        // the test's local variables are gone.
        _nas->onLogin = [reply](const QJsonObject &) { return reply; };
        const FnosAuthResult result = signIn();
        QCOMPARE(result.token, token);
        // An absent long token and an empty one look the same after value_or, which fits the
        // table's use of an empty string for none.
        QCOMPARE(result.longToken.value_or(QString()), longToken);
    }

    // ---- refusals ------------------------------------------------------------

    void mapsRefusals_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("message");
        // A std::optional<int> column depends on the metatype declared at the top. The value must
        // be able to be empty, since some refusals carry no errno.
        QTest::addColumn<std::optional<int>>("errnoCode");
        const auto withErrno = [](int code) {
            return QJsonObject{{"reqid", "do_login"}, {"result", "fail"}, {"errno", code}};
        };
        // This errno outweighs the token, unlike errno 0 in the accepted forms. Looking for a
        // token first would let a wrong password through.
        QTest::newRow("wrong password even with a token")
            << QJsonObject{{"reqid", "do_login"}, {"errno", 131072}, {"data", QJsonObject{{"token", "t"}}}}
            << QString::fromUtf8("fnOS: 用户名或密码错误") << std::optional<int>(131072);
        QTest::newRow("unknown user") << withErrno(131073) << QString::fromUtf8("fnOS: 用户名不存在")
                                      << std::optional<int>(131073);
        QTest::newRow("banned address") << withErrno(131089)
                                        << QString::fromUtf8("fnOS: 当前IP已被临时封禁，请稍后再试")
                                        << std::optional<int>(131089);
        QTest::newRow("two-factor errno") << withErrno(135168)
                                          << QString::fromUtf8("fnOS: 账号开启了二次验证(2FA)，暂不支持无感登录")
                                          << std::optional<int>(135168);
        // The flag leads to the same message as errno 135168 but leaves the code empty, and it
        // takes precedence over the server's own errmsg.
        QTest::newRow("two-factor flag") << QJsonObject{{"reqid", "do_login"}, {"isBindTwofaSecret", true},
                                                        {"errmsg", "2fa"}}
                                         << QString::fromUtf8("fnOS: 账号开启了二次验证(2FA)，暂不支持无感登录")
                                         << std::optional<int>();
        QTest::newRow("encryption refused") << withErrno(8192)
                                            << QString::fromUtf8("fnOS: 协议加密验证失败 (errno: 8192)")
                                            << std::optional<int>(8192);
        // This row and the next two fix the order errmsg, msg, message. Server text is used as it
        // stands: errno 5 is kept in the exception but not added to the message.
        QTest::newRow("errmsg before msg") << QJsonObject{{"reqid", "do_login"}, {"errno", 5}, {"errmsg", "first"},
                                                          {"msg", "second"}}
                                           << "first" << std::optional<int>(5);
        QTest::newRow("msg") << QJsonObject{{"reqid", "do_login"}, {"msg", "second"}, {"message", "third"}}
                             << "second" << std::optional<int>();
        QTest::newRow("message") << QJsonObject{{"reqid", "do_login"}, {"message", "third"}} << "third"
                                 << std::optional<int>();
        // An empty token counts as no token. With no errno and no server text either, the general
        // message remains.
        QTest::newRow("nothing") << QJsonObject{{"reqid", "do_login"}, {"data", QJsonObject{{"token", ""}}}}
                                 << QString::fromUtf8("fnOS 认证失败，请检查账号密码") << std::optional<int>();
        // An errno without wording of its own, and without server text, is shown as a number so
        // that the user can report it.
        QTest::newRow("other errno") << withErrno(42) << QString::fromUtf8("fnOS 认证失败 (errno: 42)")
                                     << std::optional<int>(42);
    }

    void mapsRefusals() {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, message);
        QFETCH(std::optional<int>, errnoCode);
        _nas->onLogin = [reply](const QJsonObject &) { return reply; };
        // The log is shared between rows. Its length before the attempt marks where the new
        // entries begin, which relies on the log growing at its end.
        const QString logBefore = DiagLog::exportText();
        const Failure failure = failureOf([&] { signIn("alice", "pw-never-logged"); });
        QCOMPARE(failure.type, QStringLiteral("FnosAuthException"));
        QCOMPARE(failure.message, message);
        QCOMPARE(failure.errnoCode, errnoCode);

        const QString log = DiagLog::exportText().mid(logBefore.size());
        const qsizetype rejected = log.indexOf("action=fnos_auth_rejected");
        const qsizetype failed = log.indexOf("action=fnos_auth_failed");
        QVERIFY(rejected >= 0);
        // The rejection has to be logged before the general failure entry, so the log reads from
        // cause to outcome.
        QVERIFY(failed > rejected);
        QVERIFY(!log.contains("pw-never-logged"));
        QTRY_COMPARE(_nas->openConnections(), 0);
    }

    void exceptionTextForm() {
        // The text form names the code even when there is none, printing "null" in place of the
        // number.
        QCOMPARE(FnosAuthException("m", 131072).toString(), QStringLiteral("FnosAuthException: m (errno: 131072)"));
        QCOMPARE(FnosAuthException("m").toString(), QStringLiteral("FnosAuthException: m (errno: null)"));
    }

    // ---- protocol failures ---------------------------------------------------

    void failsOnBrokenKeyReplies_data() {
        QTest::addColumn<int>("keyReply");
        QTest::addColumn<QString>("publicKey");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("message");  // empty: not compared
        QTest::newRow("empty key") << int(FakeFnosNas::KeyReply::emptyKey) << "" << "FnosAuthException"
                                   << "无法从 fnOS 获取 RSA 公钥。";
        QTest::newRow("socket closed") << int(FakeFnosNas::KeyReply::close) << "" << "FnosAuthException"
                                       << "fnOS WebSocket 意外关闭。";
        // Parse, encoding and key errors reach the caller under their own types instead of being
        // wrapped in FnosAuthException. Their wording is not compared, so the message stays empty.
        QTest::newRow("not json") << int(FakeFnosNas::KeyReply::notJson) << "" << "JsonParseError" << "";
        QTest::newRow("binary not utf-8") << int(FakeFnosNas::KeyReply::badUtf8) << "" << "FnosReplyEncodingError"
                                          << "";
        // The PEM markers are present but the text between them is not a key, so the failure comes
        // when the key is loaded, after the reply itself was read.
        QTest::newRow("key that does not parse")
            << int(FakeFnosNas::KeyReply::publicKey)
            << "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n" << "CryptoError" << "";
    }

    void failsOnBrokenKeyReplies() {
        QFETCH(int, keyReply);
        QFETCH(QString, publicKey);
        QFETCH(QString, type);
        QFETCH(QString, message);
        _nas->keyReply = FakeFnosNas::KeyReply(keyReply);
        _nas->publicKeyOverride = publicKey;
        const QString logBefore = DiagLog::exportText();
        const Failure failure = failureOf([&] { signIn(); });
        QCOMPARE(failure.type, type);
        if (!message.isEmpty()) QCOMPARE(failure.message, message);
        // None of these replies gives a usable key, so the client must stop before it sends a
        // login.
        QCOMPARE(_nas->loginCount(), 0);
        QVERIFY(DiagLog::exportText().mid(logBefore.size()).contains("action=fnos_auth_failed"));
        QTRY_COMPARE(_nas->openConnections(), 0);
    }

    void silentNasTimesOutAndTheSocketIsClosed() {
        _nas->keyReply = FakeFnosNas::KeyReply::silence;
        // The short limit keeps the test quick. The single handshake checked below shows that the
        // time ran out while waiting for the key, not while connecting.
        const Failure failure = failureOf([&] { signIn("alice", "secret", std::chrono::milliseconds(300)); });
        QCOMPARE(failure.type, QStringLiteral("FnosAuthException"));
        QCOMPARE(failure.message, QStringLiteral("fnOS 认证超时。"));
        QCOMPARE(_nas->handshakes().size(), 1);
        QTRY_COMPARE(_nas->openConnections(), 0);
    }

    void lateKeyReplyAfterTheLimitChangesNothing() {
        // The reply is due at about 600 ms but the client gives up at 200 ms. The further wait of
        // 700 ms ends near 900 ms, well after the reply could have arrived, and no login may have
        // been sent by then.
        _nas->keyReplyDelayMs = 600;
        const Failure failure = failureOf([&] { signIn("alice", "secret", std::chrono::milliseconds(200)); });
        QCOMPARE(failure.message, QStringLiteral("fnOS 认证超时。"));
        QTest::qWait(700);
        QCOMPARE(_nas->loginCount(), 0);
    }

    void stalledHandshakeIsCutShortByTheLimit() {
        // Accepts TCP connections and never answers the WebSocket upgrade.
        QTcpServer silent;
        // No port is given, so the system picks a free one, which is read back with serverPort().
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // The sockets remain children of the server, so the list does not own them. They are kept
        // to observe later how the client leaves.
        QList<QTcpSocket *> accepted;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = silent.nextPendingConnection()) accepted.append(socket);
        });
        FnosAuthClient client(FnosAuthClientOptions{std::chrono::milliseconds(300)});
        const Failure failure = failureOf([&] {
            // The outer wait of 5 s is far longer than the client's 300 ms, so it is the client's
            // own limit that should end the call.
            awaitTask(client.authenticate("127.0.0.1:" + QString::number(silent.serverPort()), "alice", "secret"),
                      std::chrono::seconds(5));
        });
        QCOMPARE(failure.message, QStringLiteral("fnOS 认证超时。"));
        QCOMPARE(accepted.size(), 1);
        // Giving up must also drop the TCP connection. A client that merely reported the time-out
        // would leave this socket connected.
        QTRY_COMPARE(accepted.first()->state(), QAbstractSocket::UnconnectedState);
    }

    void refusedConnectionReachesTheCaller() {
        // The host is read first because _nas is null after the reset. The port was in use a
        // moment ago, so connecting to it should be refused.
        const QString host = _nas->host();
        _nas.reset();  // nothing listens on that port any more
        FnosAuthClient client;
        const Failure failure = failureOf([&] { awaitTask(client.authenticate(host, "alice", "secret")); });
        // A failed connection keeps its socket error type, which lets callers tell an unreachable
        // NAS from refused credentials.
        QCOMPARE(failure.type, QStringLiteral("FnosSocketError"));
        QVERIFY(!failure.message.isEmpty());
        _nas = std::make_unique<FakeFnosNas>();
    }

    // ---- where to connect ----------------------------------------------------

    void resolvesHosts_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("host");
        // With a scheme the port is dropped, since it belongs to the web address that was entered;
        // the next row shows that a bare host keeps its port.
        QTest::newRow("url drops the port") << "http://192.168.1.10:5666" << "192.168.1.10";
        QTest::newRow("no scheme keeps the port") << "192.168.1.10:5666" << "192.168.1.10:5666";
        // The spaces are trimmed, and a name with neither dot nor port is taken as a connect id
        // and completed with the first relay domain.
        QTest::newRow("connect id") << " nas01 " << "nas01.relay-one.test";
        QTest::newRow("second domain host") << "nas01.relay-two.test" << "nas01.relay-two.test";
        QTest::newRow("second domain url") << "https://nas01.relay-two.test/app/moravine" << "nas01.relay-two.test";
        QTest::newRow("first domain url") << "https://nas01.relay-one.test" << "nas01.relay-one.test";
        QTest::newRow("name with path") << "nas.local/app" << "nas.local";
        // The brackets of the URL form are removed here; webSocketUrl and originFor add them again
        // for a bare IPv6 address.
        QTest::newRow("ipv6 url") << "http://[::1]:5666" << "::1";
    }

    void resolvesHosts() {
        QFETCH(QString, input);
        QFETCH(QString, host);
        QCOMPARE(FnosAuthClient::resolveHost(input), host);
    }

    void choosesPlainWebSocketsOnlyForThisMachine_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("origin");
        QTest::newRow("127.0.0.1 with port") << "127.0.0.1:5666" << "ws://127.0.0.1:5666/websocket?type=main"
                                             << "https://127.0.0.1:5666";
        QTest::newRow("localhost") << "localhost" << "ws://localhost/websocket?type=main" << "https://localhost";
        // The socket address is put in lower case, but the origin keeps the host as typed. The
        // comparison for this machine therefore has to ignore case.
        QTest::newRow("localhost capitals") << "LOCALHOST:8" << "ws://localhost:8/websocket?type=main"
                                            << "https://LOCALHOST:8";
        // A bare IPv6 address needs brackets, or its colons would be read as the start of a port.
        // The next row already has them and must not get a second pair.
        QTest::newRow("ipv6 loopback") << "::1" << "ws://[::1]/websocket?type=main" << "https://[::1]";
        QTest::newRow("ipv6 loopback with port") << "[::1]:5666" << "ws://[::1]:5666/websocket?type=main"
                                                 << "https://[::1]:5666";
        QTest::newRow("name starting with 127.0.0.1") << "127.0.0.1.nip.io"
                                                      << "wss://127.0.0.1.nip.io/websocket?type=main"
                                                      << "https://127.0.0.1.nip.io";
        QTest::newRow("name starting with localhost") << "localhost.example.com:443"
                                                      << "wss://localhost.example.com:443/websocket?type=main"
                                                      << "https://localhost.example.com:443";
        QTest::newRow("localhostx") << "localhostx" << "wss://localhostx/websocket?type=main" << "https://localhostx";
        // This address is in the loopback range too, yet it gets wss: the rule is an exact match
        // with a few names, not a range check.
        QTest::newRow("other loopback address") << "127.0.0.10" << "wss://127.0.0.10/websocket?type=main"
                                                << "https://127.0.0.10";
        QTest::newRow("lan address") << "192.168.1.10" << "wss://192.168.1.10/websocket?type=main"
                                     << "https://192.168.1.10";
        QTest::newRow("relay host") << "nas01.relay-one.test" << "wss://nas01.relay-one.test/websocket?type=main"
                                    << "https://nas01.relay-one.test";
        // The brackets depend on the address form and the scheme on the host being this machine,
        // so a public IPv6 address gets both brackets and wss.
        QTest::newRow("public ipv6") << "2001:db8::1" << "wss://[2001:db8::1]/websocket?type=main"
                                     << "https://[2001:db8::1]";
    }

    void choosesPlainWebSocketsOnlyForThisMachine() {
        QFETCH(QString, host);
        QFETCH(QString, url);
        QFETCH(QString, origin);
        QCOMPARE(FnosAuthClient::webSocketUrl(host).toString(), url);
        QCOMPARE(FnosAuthClient::originFor(host), origin);
    }
};

MORAVINE_TEST_CORE_MAIN(TestFnosAuthClient)
#include "tst_fnos_auth_client.moc"
