// The WebDAV source calls against the fake server: the bodies with their
// members in order (only the given ones on an update, an empty password
// kept out of it), ids percent-encoded, the test's optional id, the
// lenient source reading and the strict latency, failures as ApiError and
// administrator rights enforced by the server.

#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "features/management/data/webdav_api.h"
#include "support/api_failure.h"
#include "support/await_task.h"
#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"
#include "support/fake_webdav_routes.h"
#include "support/test_env.h"

#include <QJsonDocument>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// The password is the only part that varies between tests. The other values are fixed, with the
// TLS check skipped, so the expected request bodies below can be written out as literals.
WebDavConnection connection(const QString &password) {
    return WebDavConnection{QStringLiteral("https://nas.example/dav"), QStringLiteral("/music"), QStringLiteral("ann"),
                            password, true};
}

}  // namespace

// Each test drives a real WebDavApi over HTTP against its own fake server, then checks three
// sides: the parsed result, the raw request the server recorded, and the sources left in the fake
// backend.
class WebDavApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMoravineServer> _server;
    std::shared_ptr<FakeAuthBackend> _auth;
    // Shared with the registered routes: a source appended here is visible to the API calls, and
    // their changes can be read back here.
    std::shared_ptr<FakeWebDavBackend> _dav;

    // Needs init() to have run, because the base URL belongs to the listening server. The token
    // decides which user, and so which role, the calls act as.
    std::unique_ptr<WebDavApi> apiAs(const QString &token) {
        return std::make_unique<WebDavApi>(clientSignedAs(token, _server->baseUrl()));
    }

private slots:
    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _auth = registerAuthRoutes(*_server);
        _auth->addUser({QStringLiteral("u1"), QStringLiteral("root"), QStringLiteral("pw"), QStringLiteral("admin")});
        _auth->addUser({QStringLiteral("u2"), QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("user")});
        _auth->addSession(QStringLiteral("admin-token"), QStringLiteral("root"));
        _auth->addSession(QStringLiteral("user-token"), QStringLiteral("ann"));
        _dav = registerWebDavRoutes(*_server);
        // Links the WebDAV routes to the sessions above, so that a token leads to a user and its
        // role; plainUsersAreRefused() depends on it.
        _dav->auth = _auth;
    }

    void cleanup() {
        _dav.reset();
        _server.reset();
    }

    void createUpdateDelete() {
        auto api = apiAs(QStringLiteral("admin-token"));
        const WebDavSource created = awaitTask(api->create(QStringLiteral("NAS"), connection(QString())));
        // The raw bytes are compared because a parsed QJsonObject sorts its keys and would hide a
        // change of order. A null password is still sent on create, as an empty string.
        QCOMPARE(_server->lastRequest().body,
                 QByteArray(R"({"name":"NAS","base_url":"https://nas.example/dav","root_path":"/music","username":"ann",)"
                            R"("password":"","insecure_skip_verify":true,"enabled":true})"));
        QCOMPARE(created.id, QStringLiteral("dav-1"));
        QVERIFY(!created.hasPassword);
        QVERIFY(created.enabled);

        // Only the given members, in order; an empty password keeps the stored one.
        WebDavSourceChanges rename;
        rename.name = QStringLiteral("Home NAS");
        // The password is set here, but to an empty value, and must be left out just like a member
        // that was never set.
        rename.password = QString();
        awaitTask(api->update(created.id, rename));
        QCOMPARE(_server->lastRequest().method, QByteArray("PATCH"));
        QCOMPARE(_server->lastRequest().body, QByteArray(R"({"name":"Home NAS"})"));
        WebDavSourceChanges secret;
        secret.name = QStringLiteral("NAS 2");
        secret.username = QStringLiteral("bob");
        secret.password = QStringLiteral("open-sesame");
        // False is a value to send, not a sign of "not given"; the body below must contain it.
        secret.insecureSkipVerify = false;
        const WebDavSource updated = awaitTask(api->update(created.id, secret));
        QCOMPARE(_server->lastRequest().body,
                 QByteArray(R"({"name":"NAS 2","username":"bob","password":"open-sesame","insecure_skip_verify":false})"));
        QVERIFY(updated.hasPassword);
        WebDavSourceChanges off;
        off.enabled = false;
        QVERIFY(!awaitTask(api->update(created.id, off)).enabled);
        QCOMPARE(_server->lastRequest().body, QByteArray(R"({"enabled":false})"));
        // With no changes the request is still sent: the last body moves from the enabled one to
        // an empty object.
        awaitTask(api->update(created.id, {}));
        QCOMPARE(_server->lastRequest().body, QByteArray("{}"));

        QCOMPARE(awaitTask(api->list()).size(), 1);
        awaitTask(api->remove(created.id));
        QVERIFY(awaitTask(api->list()).isEmpty());
    }

    void idsArePercentEncoded() {
        auto api = apiAs(QStringLiteral("admin-token"));
        // A raw slash would split the id into two path segments, so "a/b c" has to travel as
        // "a%2Fb%20c".
        _dav->sources.append(FakeWebDavSource{QStringLiteral("a/b c"), QStringLiteral("Odd")});
        WebDavSourceChanges off;
        off.enabled = false;
        awaitTask(api->update(QStringLiteral("a/b c"), off));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/admin/webdav/sources/a%2Fb%20c"));
        awaitTask(api->remove(QStringLiteral("a/b c")));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/admin/webdav/sources/a%2Fb%20c"));
        // An empty list shows that the server decoded the id back to the one stored.
        QVERIFY(_dav->sources.isEmpty());
    }

    void connectionTests() {
        auto api = apiAs(QStringLiteral("admin-token"));
        WebDavTestResult result = awaitTask(api->test(connection(QStringLiteral("open-sesame")), QString()));
        QVERIFY(result.ok);
        QCOMPARE(result.latencyMs, 12);
        // An empty id must leave the member out altogether, not send an empty string.
        QVERIFY(!QJsonDocument::fromJson(_server->lastRequest().body).object().contains(QStringLiteral("id")));
        // A failed test is a result, not an error; the id goes first.
        _dav->sources.append(FakeWebDavSource{QStringLiteral("dav-9"), QStringLiteral("NAS")});
        result = awaitTask(api->test(connection(QStringLiteral("wrong")), QStringLiteral("dav-9")));
        QVERIFY(!result.ok);
        QCOMPARE(result.error, QStringLiteral("401 Unauthorized"));
        QVERIFY(_server->lastRequest().body.startsWith(R"({"id":"dav-9","base_url":)"));
        // The stored password is used when the field is left empty.
        _dav->sources.last().password = QStringLiteral("open-sesame");
        // The password in the request is empty, so the test can succeed only through the one
        // stored under dav-9.
        QVERIFY(awaitTask(api->test(connection(QString()), QStringLiteral("dav-9"))).ok);
    }

    void reading() {
        // Wrong types do not throw here: the number 5 becomes "5", null becomes an empty name, the
        // string "true" does not count as true, and the absent password flag reads as false.
        const WebDavSource source = WebDavSource::fromJson(QJsonDocument::fromJson(
            R"({"id":5,"name":null,"enabled":"true","insecure_skip_verify":true})").object());
        QCOMPARE(source.id, QStringLiteral("5"));
        QCOMPARE(source.name, QString());
        QVERIFY(!source.enabled);
        QVERIFY(!source.hasPassword);
        QVERIFY(source.insecureSkipVerify);
        // A value that is not an object gives an empty source.
        QCOMPARE(WebDavSource::fromJson(QJsonValue(3)).id, QString());
        // The fraction is cut off, not rounded: 7.9 gives 7, where rounding would give 8.
        QCOMPARE(WebDavTestResult::fromJson(QJsonDocument::fromJson(R"({"ok":true,"latency":7.9})").object()).latencyMs, 7);
        QVERIFY_THROWS_EXCEPTION(WebDavFormatError,
                                 WebDavTestResult::fromJson(QJsonDocument::fromJson(R"({"latency":"7"})").object()));

        auto api = apiAs(QStringLiteral("admin-token"));
        // A missing items member reads as an empty list, while the items of the wrong type below
        // make the call fail.
        _server->route("GET", QStringLiteral("/api/v1/admin/webdav/sources"), HttpResponse::json(QJsonObject{}));
        QVERIFY(awaitTask(api->list()).isEmpty());
        _server->route("GET", QStringLiteral("/api/v1/admin/webdav/sources"),
                       HttpResponse::json(QJsonObject{{"items", "x"}}));
        const ApiError error = failureOf(api->list());
        // No status code means the failure came from reading the reply, unlike the 403 of a
        // refusal by the server.
        QVERIFY(!error.statusCode());
        // With ok present, the textual latency alone makes the call fail, and the format error
        // reaches the caller as an ApiError.
        _server->route("POST", QStringLiteral("/api/v1/admin/webdav/sources/test"),
                       HttpResponse::json(QJsonObject{{"ok", true}, {"latency", "fast"}}));
        QVERIFY(!failureOf(api->test(connection(QStringLiteral("x")))).statusCode());
    }

    void plainUsersAreRefused() {
        // The session is valid but belongs to a user without the admin role, so the answer is 403.
        auto api = apiAs(QStringLiteral("user-token"));
        const ApiError error = failureOf(api->list());
        QCOMPARE(error.statusCode(), std::optional<int>(403));
        QCOMPARE(failureOf(api->create(QStringLiteral("x"), connection(QStringLiteral("p")))).statusCode(),
                 std::optional<int>(403));
        // The refused create must not have stored anything.
        QVERIFY(_dav->sources.isEmpty());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
MORAVINE_TEST_MAIN(WebDavApiTest)
#include "tst_webdav_api.moc"
