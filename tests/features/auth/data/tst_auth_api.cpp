// The sign-in API against the fake server: the requests each call sends
// (paths, bodies, headers, the skip_authentication marker), the lenient
// reading of every reply form, and the conversion and logging of failures.

#include "l10n/app_localizations.h"
#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "features/auth/data/auth_api.h"
#include "support/await_task.h"
#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace moravine;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;
using moravine::test::RecordedRequest;

namespace {

// Remembers the options of every request the client sends.
class RecordingInterceptor : public HttpInterceptor {
public:
    // One entry per request, in sending order. The tests read last(), which needs at least one
    // entry, so look at it only after a call has sent something.
    QList<HttpRequestOptions> sent;
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override {
        sent << request.options;
        co_return request;
    }
};

// Wraps the text in an array before parsing, because a JSON document is classically an object or
// array and a bare scalar may be refused. "3" becomes "[3]" and element 0 is the number 3. Text
// that doesn't parse gives an empty array, and at(0) then returns an undefined value.
QJsonValue parseJson(const QString &text) {
    return QJsonDocument::fromJson(QStringLiteral("[%1]").arg(text).toUtf8()).array().at(0);
}

// Runs the task to its end and returns the text of the ApiError it throws. The result of a
// successful task is dropped and a marker text returned, so a missing failure shows up as a
// readable mismatch. Exceptions of other types pass through to the caller.
template <typename T>
QString apiErrorOf(QCoro::Task<T> task) {
    try {
        test::awaitTask(std::move(task));
    } catch (const ApiError &error) {
        return error.toString();
    }
    return QStringLiteral("<no error>");
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. The server lives for the whole run, while client, recorder and API are
// rebuilt by init() before every row.
class AuthApiTest : public QObject {
    Q_OBJECT

    FakeMoravineServer _server;
    std::shared_ptr<RecordingInterceptor> _recorder;
    std::shared_ptr<HttpAuthApi> _api;
    QString _reply;  // what the reply routes answer, as JSON text
    int _status = 200;

    // The handler captures this and reads _reply and _status when a request arrives, not when the
    // route is added. A test may therefore set them before or after this call, as long as it does
    // so before the request. The content type stays JSON even if the text isn't.
    void answerWith(const QByteArray &method, const QString &path) {
        _server.route(method, path, [this](const RecordedRequest &) {
            return HttpResponse::bytes(_reply.toUtf8(), "application/json", _status);
        });
    }

private slots:
    // Runs once, before the first init(), which takes its base URL from the listening server.
    void initTestCase() {
        // The refusals are checked in the Chinese catalogue.
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        QVERIFY(_server.listen());
    }

    // Runs before every test and every data row, so routes, recorded requests, reply and status
    // never carry over from one row to the next. Whatever DiagLog has gathered is not reset here.
    void init() {
        _server.resetRoutes();
        _server.clearRequests();
        _reply.clear();
        _status = 200;
        HttpClientOptions options;
        options.baseUrl = _server.baseUrl().toString();
        auto client = std::make_shared<HttpClient>(options);
        _recorder = std::make_shared<RecordingInterceptor>();
        // The recorder is shared between this fixture and the client, so the tests can inspect
        // options that never show up in the HTTP request the server sees.
        client->addInterceptor(_recorder);
        _api = std::make_shared<HttpAuthApi>(client);
    }

    // ---- status ----

    void statusReplies_data() {
        // Rows write JSON with single quotes to avoid escaping. The test turns every single quote
        // into a double one, so a row's text can't contain an apostrophe.
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("expected");  // "initialized/authenticated/username" or the error
        QTest::newRow("configured") << "{'configured': true}" << "1/0/-";
        // A null flag counts as absent and the next spelling is tried. is_initialized is false,
        // which is a valid answer and not an error, hence 0.
        QTest::newRow("null falls through") << "{'initialized': null, 'is_initialized': false}" << "0/0/-";
        QTest::newRow("setup complete") << "{'setup_complete': true, 'is_authenticated': true, 'user': {'username': 'Ann'}}"
                                        << "1/1/Ann";
        // Only the initialized flag is strict. A non-boolean authenticated reads as false, and the
        // user name keeps its spaces here, whereas the login reply has them trimmed.
        QTest::newRow("authenticated not bool") << "{'initialized': true, 'authenticated': 'yes', 'username': ' b '}"
                                                << "1/0/ b ";
        QTest::newRow("flag not bool") << "{'initialized': 'yes'}" << "服务器返回了无效的初始化状态";
        QTest::newRow("flag missing") << "{'authenticated': true}" << "服务器返回了无效的初始化状态";
        QTest::newRow("not a map") << "[true]" << "服务器返回了无效的初始化状态";
    }
    void statusReplies() {
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        _reply = QString(reply).replace(QLatin1Char('\''), QLatin1Char('"'));
        answerWith("GET", QStringLiteral("/api/v1/auth/setup"));
        QString outcome;
        // Success and failure both end up in one string, so a single comparison covers either kind
        // of row.
        try {
            const AuthStatus status = test::awaitTask(_api->fetchStatus());
            outcome = QStringLiteral("%1/%2/%3")
                          .arg(int(status.initialized))
                          .arg(int(status.authenticated))
                          .arg(status.username.value_or(QStringLiteral("-")));
        } catch (const ApiError &error) {
            outcome = error.toString();
        }
        QCOMPARE(outcome, expected);
        // Holds for the error rows too, since the request has gone out before its reply is judged.
        QVERIFY(_recorder->sent.last().marked(RequestMarker::skipAuthentication));
    }

    // ---- sign-in ----

    void loginReplies_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("expected");  // "token/username/identity id" or the error
        // The token is trimmed. With no user name in the reply, the name typed at login is used,
        // and without a user id there is no identity, shown as "-".
        QTest::newRow("session map") << "{'session': {'token': ' abc '}}" << "abc/typed/-";
        QTest::newRow("access token") << "{'access_token': 'x', 'username': '  '}" << "x/typed/-";
        QTest::newRow("null token falls through") << "{'token': null, 'session_token': 's'}" << "s/typed/-";
        QTest::newRow("numeric token") << "{'access_token': 5}" << "服务器未返回登录令牌";
        // A blank token ends the search, unlike a null one: the usable 't' inside session is not
        // picked up and the login fails.
        QTest::newRow("blank token") << "{'token': '  ', 'session': {'token': 't'}}" << "服务器未返回登录令牌";
        QTest::newRow("user identity") << "{'token': 't', 'user': {'id': '7', 'username': 'Ann'}}" << "t/Ann/7";
        // A numeric id is not converted to text. The login still succeeds with the name from the
        // reply, only without an identity.
        QTest::newRow("numeric id") << "{'token': 't', 'user': {'id': 7, 'username': 'Ann'}}" << "t/Ann/-";
        QTest::newRow("top-level identity") << "{'token': 't', 'user_id': '9', 'username': ' Bo '}" << "t/Bo/9";
        QTest::newRow("not a map") << "'token'" << "服务器返回了无效的登录会话";
    }
    void loginReplies() {
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        _reply = QString(reply).replace(QLatin1Char('\''), QLatin1Char('"'));
        answerWith("POST", QStringLiteral("/api/v1/auth/login"));
        QString outcome;
        try {
            // The spaces around the password are deliberate: the body check below expects them to
            // arrive untrimmed. "typed" differs from every name in the rows, so the fallback can
            // be told apart.
            const AuthResult result = test::awaitTask(_api->login(QStringLiteral("typed"), QStringLiteral(" pw ")));
            outcome = QStringLiteral("%1/%2/%3")
                          .arg(result.token, result.username,
                               result.identity ? result.identity->id : QStringLiteral("-"));
        } catch (const ApiError &error) {
            outcome = error.toString();
        }
        QCOMPARE(outcome, expected);
        const RecordedRequest sent = _server.lastRequest(QStringLiteral("/api/v1/auth/login"));
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.jsonObject(), QJsonObject({{"username", "typed"}, {"password", " pw "}}));
        QVERIFY(_recorder->sent.last().marked(RequestMarker::skipAuthentication));
    }

    void registerAdminSendsCredentialsAndIgnoresReply() {
        // The body is not JSON although it is labelled so. With status 200 the call must still
        // finish without throwing.
        _reply = QStringLiteral("not json at all");
        answerWith("POST", QStringLiteral("/api/v1/auth/register"));
        test::awaitTask(_api->registerAdmin(QStringLiteral("root"), QStringLiteral("pw")));
        QCOMPARE(_server.lastRequest(QStringLiteral("/api/v1/auth/register")).jsonObject(),
                 QJsonObject({{"username", "root"}, {"password", "pw"}}));
        QVERIFY(_recorder->sent.last().marked(RequestMarker::skipAuthentication));
    }

    // ---- identity ----

    void identityReplies_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("expected");  // "id/username/role/libraries/transcoding" or the error
        // The library's numeric id 3 is accepted and becomes "3", while '4', which has no name or
        // kind, and the plain string are dropped. That leaves 3:Jazz:music, and the false flag
        // gives the final 0.
        QTest::newRow("full") << "{'user': {'id': ' 1 ', 'username': 'Ann', 'role': ' admin ', 'transcoding_available': false, 'libraries': [{'id': 3, 'name': ' Jazz ', 'kind': 'music'}, {'id': '4'}, 'junk']}}"
                              << "1/Ann/admin/3:Jazz:music/0";
        // Text is not a boolean, so 'false' is ignored and transcoding stays at its default of
        // true. The missing role is an empty string, which gives the double slash in "2/b//-/1".
        QTest::newRow("transcoding text") << "{'id': '2', 'username': 'b', 'transcoding_available': 'false'}"
                                          << "2/b//-/1";
        // Unlike a library id, the account id must be text. A number is treated as a missing id
        // and the whole reply is refused.
        QTest::newRow("numeric id") << "{'id': 2, 'username': 'b'}" << "服务器返回的账户缺少 ID 或用户名";
        QTest::newRow("no user name") << "{'user_id': '2'}" << "服务器返回的账户缺少 ID 或用户名";
        QTest::newRow("not a map") << "null" << "服务器返回了无效的账户信息";
    }
    void identityReplies() {
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        _reply = QString(reply).replace(QLatin1Char('\''), QLatin1Char('"'));
        answerWith("GET", QStringLiteral("/api/v1/auth/me"));
        QString outcome;
        try {
            const AuthIdentity identity = test::awaitTask(_api->fetchCurrentIdentity());
            QStringList libraries;
            for (const auto &library : identity.libraries)
                libraries << library.id + QLatin1Char(':') + library.name + QLatin1Char(':') + library.kind;
            outcome = QStringLiteral("%1/%2/%3/%4/%5")
                          .arg(identity.id, identity.username, identity.role,
                               libraries.isEmpty() ? QStringLiteral("-") : libraries.join(QLatin1Char(',')))
                          .arg(int(identity.transcodingAvailable));
        } catch (const ApiError &error) {
            outcome = error.toString();
        }
        QCOMPARE(outcome, expected);
        // The stored session's bearer is the client's business here.
        QVERIFY(!_recorder->sent.last().marked(RequestMarker::skipAuthentication));
    }

    // The given token must travel as the bearer, and the request is marked to skip the client's
    // own authentication. fetchCurrentIdentity asks the same path without the marker.
    void identityWithTokenSendsThatToken() {
        _reply = QStringLiteral("{\"id\": \"5\", \"username\": \"Cy\"}");
        answerWith("GET", QStringLiteral("/api/v1/auth/me"));
        const AuthIdentity identity = test::awaitTask(_api->fetchIdentityWithToken(QStringLiteral("qr-token")));
        QCOMPARE(identity.username, QStringLiteral("Cy"));
        QCOMPARE(_server.lastRequest().header("Authorization"), QByteArray("Bearer qr-token"));
        QVERIFY(_recorder->sent.last().marked(RequestMarker::skipAuthentication));
    }

    // ---- media token ----

    void mediaTokenReplies_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("expected");
        QTest::newRow("token") << "{'token': ' m1 '}" << "m1";
        QTest::newRow("blank") << "{'token': ' '}" << "媒体访问令牌无效";
        QTest::newRow("number") << "{'token': 1}" << "媒体访问令牌无效";
        QTest::newRow("not a map") << "[]" << "媒体访问令牌无效";
    }
    void mediaTokenReplies() {
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        _reply = QString(reply).replace(QLatin1Char('\''), QLatin1Char('"'));
        answerWith("GET", QStringLiteral("/api/v1/auth/media-token"));
        QString outcome;
        try {
            outcome = test::awaitTask(_api->fetchMediaToken());
        } catch (const ApiError &error) {
            outcome = error.toString();
        }
        QCOMPARE(outcome, expected);
        QVERIFY(!_recorder->sent.last().marked(RequestMarker::skipAuthentication));
    }

    // ---- logout ----

    void logoutBearer_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("token trimmed") << " t1 " << QByteArray("Bearer t1");
        // A blank token is handled like no token at all: the call still goes out, but without a
        // bearer. The empty byte array stands for that.
        QTest::newRow("blank token") << "  " << QByteArray();
        QTest::newRow("no token") << QString() << QByteArray();
    }
    void logoutBearer() {
        QFETCH(QString, token);
        QFETCH(QByteArray, header);
        _reply = QStringLiteral("{}");
        answerWith("POST", QStringLiteral("/api/v1/auth/logout"));
        // A null QString in the row becomes nullopt, while the blank row is not null and reaches
        // logout as a real value, so both paths are covered.
        test::awaitTask(_api->logout(token.isNull() ? std::nullopt : std::optional<QString>(token)));
        const RecordedRequest sent = _server.lastRequest(QStringLiteral("/api/v1/auth/logout"));
        QCOMPARE(sent.header("Authorization"), header);
        QVERIFY(sent.body.isEmpty());
        QVERIFY(!_recorder->sent.last().marked(RequestMarker::skipAuthentication));
    }

    // ---- password and QR ----

    void changePasswordEncodesUserId() {
        _reply = QStringLiteral("{}");
        // The star covers the encoded id and the rest of the path, here "a%2Fb%20c/password".
        answerWith("PUT", QStringLiteral("/api/v1/admin/users/*"));
        test::awaitTask(_api->changePassword(QStringLiteral("a/b c"), QStringLiteral("new pw")));
        const RecordedRequest sent = _server.lastRequest();
        // The raw target is compared, before any decoding. Unencoded, the slash in "a/b c" would
        // split the id into two path segments and address something else.
        QCOMPARE(sent.target, QByteArray("/api/v1/admin/users/a%2Fb%20c/password"));
        QCOMPARE(sent.jsonObject(), QJsonObject({{"password", "new pw"}}));
    }

    void qrSessionIdIsOneSegment() {
        _reply = QStringLiteral("{'Target': {'server_name': ' Home ', 'server_url': 'http://h'}, 'identity': {}}").replace(QLatin1Char('\''), QLatin1Char('"'));
        answerWith("GET", QStringLiteral("/api/v1/auth/qr/sessions/*"));
        const QRLoginConfirmation confirmation = test::awaitTask(_api->fetchQRLoginConfirmation(QStringLiteral("x/y")));
        QCOMPARE(confirmation.serverName, QStringLiteral("Home"));
        QCOMPARE(confirmation.serverUrl, QStringLiteral("http://h"));
        QCOMPARE(_server.lastRequest().target, QByteArray("/api/v1/auth/qr/sessions/x%2Fy"));

        // Same pattern as above, now for POST. The confirm call sends no body, and from here
        // lastRequest() refers to it and not to the earlier GET.
        answerWith("POST", QStringLiteral("/api/v1/auth/qr/sessions/*"));
        test::awaitTask(_api->confirmQRLogin(QStringLiteral("x/y")));
        QCOMPARE(_server.lastRequest().target, QByteArray("/api/v1/auth/qr/sessions/x%2Fy/confirm"));
        QVERIFY(_server.lastRequest().body.isEmpty());
    }

    void qrConfirmationReplies_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("expected");
        // Each key is accepted with either a small or a capital first letter, even mixed in one
        // reply. The number 5 becomes "5" and the missing address is empty, which gives "5|".
        QTest::newRow("lower-case keys") << "{'target': {'server_name': 5}, 'Identity': {}}" << "5|";
        QTest::newRow("identity missing") << "{'target': {}}" << "二维码登录确认信息无效";
        QTest::newRow("target not a map") << "{'target': [], 'identity': {}}" << "二维码登录确认信息无效";
        // A reply that is no map at all has its own message, separate from a map whose target or
        // identity is unusable.
        QTest::newRow("not a map") << "3" << "二维码登录请求无效";
    }
    // Calls the parser directly, with no server or client involved, so there is no recorded
    // request to check.
    void qrConfirmationReplies() {
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        QString outcome;
        try {
            const auto confirmation = QRLoginConfirmation::fromJson(parseJson(QString(reply).replace(QLatin1Char('\''), QLatin1Char('"'))));
            outcome = confirmation.serverName + QLatin1Char('|') + confirmation.serverUrl;
        } catch (const ApiError &error) {
            outcome = error.toString();
        }
        QCOMPARE(outcome, expected);
    }

    // ---- failures ----

    void serverFailuresBecomeApiErrorsAndAreLogged() {
        test::registerAuthRoutes(_server);
        QCOMPARE(apiErrorOf(_api->login(QStringLiteral("nobody"), QStringLiteral("x"))),
                 QStringLiteral("invalid username or password (401)"));
        QVERIFY(DiagLog::exportText().contains(QLatin1String("module=auth action=operation_failed")));
        QVERIFY(!DiagLog::exportText().contains(QLatin1String("password\": \"x")));

        // With the server down there is no HTTP status, so the text has no number in brackets. The
        // restart matters because the tests that follow share this server.
        _server.stop();
        QCOMPARE(apiErrorOf(_api->fetchStatus()), QStringLiteral("Network unreachable"));
        QVERIFY(_server.restart());
    }

    void changePasswordFailureIsNotLogged() {
        _reply = QStringLiteral("{\"error\": \"forbidden\"}");
        _status = 403;
        answerWith("PUT", QStringLiteral("/api/v1/admin/users/*"));
        // The log outlives a single test and already holds failures from earlier ones, so the
        // count before and after is compared instead of expecting no entry.
        const int linesBefore = DiagLog::exportText().count(QLatin1String("operation_failed"));
        QCOMPARE(apiErrorOf(_api->changePassword(QStringLiteral("1"), QStringLiteral("pw"))),
                 QStringLiteral("forbidden (403)"));
        QCOMPARE(DiagLog::exportText().count(QLatin1String("operation_failed")), linesBefore);
    }
};

MORAVINE_TEST_CORE_MAIN(AuthApiTest)
#include "tst_auth_api.moc"
