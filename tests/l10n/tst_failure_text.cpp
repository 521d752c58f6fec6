// What a failed request tells the user: each kind of failure the HTTP client
// meets against a real server on loopback (or a closed port) becomes one
// catalogue text in the active language, never the client's own failure
// text or the server's JSON.

#include "core/network/http_client.h"
#include "core/network/http_request.h"
#include "l10n/app_localizations.h"
#include "l10n/failure_text.h"
#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QTcpServer>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// The failure of one GET through the shared client.
std::exception_ptr failureOf(const QString &baseUrl, const QString &path) {
    // The options and the client are built anew for each call, so no connection or session state
    // passes from one request to the next.
    HttpClientOptions options;
    options.baseUrl = baseUrl;
    HttpClient client(options);
    try {
        // The response is thrown away; only an exception coming out of awaitTask matters here.
        awaitTask(client.send(HttpRequest::get(path)));
    } catch (...) {
        // The exception_ptr shares ownership of the exception, so it stays valid after the catch
        // block ends and the client is destroyed.
        return std::current_exception();
    }
    // Null means that the request succeeded, which for the paths used in this test is itself an
    // error.
    return nullptr;
}

// Finds a port with no listener by letting the system assign a free one and then giving it up. A
// fixed number could belong to some program on the machine that runs the test.
QString closedPortUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    // The number has to be read before close(), because a closed QTcpServer reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

}  // namespace

// The cases share one server for the whole run. They compare against catalogue lookups by key
// rather than against literal sentences, so rewording a text does not break them.
class FailureTextTest : public QObject {
    Q_OBJECT

    FakeMoravineServer server;

private slots:
    // Qt Test calls this once, before the first case. A path used by a row but not registered here
    // is absent on purpose: it stands for a route the server does not have.
    void initTestCase() {
        QVERIFY(server.listen());
        server.route("GET", "/forbidden", HttpResponse::error(403, "Administrator access required", "forbidden"));
        server.route("GET", "/expired", HttpResponse::error(401, "token expired", "unauthorized"));
        server.route("GET", "/busy", HttpResponse::error(503, "sidecar not running", "unavailable"));
        server.route("GET", "/broken", HttpResponse::error(500, "panic: nil map", "internal"));
        server.route("GET", "/gone", HttpResponse::error(404, "Book not found", "not_found"));
        // Registered for POST only, so the GET sent by failureOf finds the path but not the
        // method.
        server.route("POST", "/only-post", HttpResponse::json(QJsonObject{}));
        server.route("GET", "/bad", HttpResponse::error(400, "playlist link not supported", "bad_request"));
    }

    // Makes nine rows for each language, eighteen in all. A new kind of failure needs a route in
    // initTestCase and a row here.
    void eachFailureHasItsText_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("path");  // empty: a port nobody listens on
        QTest::addColumn<int>("subject");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("offline");
        // The enum travels through the test table as an int, a type QFETCH can always handle, and
        // is cast back where it is used.
        const int item = int(FailureText::Subject::item);
        const int feature = int(FailureText::Subject::feature);
        for (const QString &locale : {QStringLiteral("en"), QStringLiteral("zh")}) {
            // Prefixes the row's name with the language, as in "en busy", so that the names stay
            // unique across both passes of the loop.
            const auto row = [&](const char *name) -> QTestData & { return QTest::newRow(qPrintable(locale + u' ' + QLatin1String(name))); };
            row("server unreachable") << locale << QString() << item << QStringLiteral("failure.offline") << true;
            // The subject decides how a missing thing is worded. An unknown route asked for as a
            // feature reads as unsupported, while the 404 for an item in the "/gone" row reads as
            // not found.
            row("route the server lacks") << locale << QStringLiteral("/api/v1/playlist-import/providers") << feature
                                          << QStringLiteral("failure.unsupported") << false;
            row("item that is gone") << locale << QStringLiteral("/gone") << item << QStringLiteral("failure.notFound") << false;
            row("method the route lacks") << locale << QStringLiteral("/only-post") << feature << QStringLiteral("failure.unsupported") << false;
            row("not allowed") << locale << QStringLiteral("/forbidden") << item << QStringLiteral("failure.notAllowed") << false;
            row("signed out") << locale << QStringLiteral("/expired") << item << QStringLiteral("failure.signedOut") << false;
            row("busy") << locale << QStringLiteral("/busy") << feature << QStringLiteral("failure.busy") << false;
            row("server error") << locale << QStringLiteral("/broken") << item << QStringLiteral("failure.serverProblem") << false;
            row("refused") << locale << QStringLiteral("/bad") << item << QStringLiteral("failure.refused") << false;
        }
    }

    void eachFailureHasItsText() {
        QFETCH(QString, locale);
        QFETCH(QString, path);
        QFETCH(int, subject);
        QFETCH(QString, key);
        QFETCH(bool, offline);
        AppLocalizations::setActiveLocaleName(locale);
        const std::exception_ptr failure =
            path.isEmpty() ? failureOf(closedPortUrl(), QStringLiteral("/healthz")) : failureOf(server.baseUrl().toString(), path);
        // Stops here if the request succeeded, since the calls below need a real failure to
        // describe.
        QVERIFY(failure);
        const QString shown = FailureText::of(failure, FailureText::Subject(subject));
        const ApiError error = ApiError::fromObject(failure);
        // The status is offered as {code} for every key: 500 for "/broken", for instance, and 0
        // when the failure carries no status.
        QCOMPARE(shown, AppLocalizations::of().text(key, {{QStringLiteral("code"), error.statusCode().value_or(0)}}));
        QCOMPARE(FailureText::isOffline(failure), offline);
        // Nothing of the client's or the server's own wording reaches the screen.
        for (const char *raw : {"HttpFailure", "{", "error:", "not_found", "No route", "panic", "127.0.0.1"})
            QVERIFY2(!shown.contains(QLatin1String(raw)), qPrintable(shown));
        // The other language's text is not shown.
        const AppLocalizations &other = locale == QLatin1String("en") ? AppLocalizations::chinese() : AppLocalizations::english();
        // This holds only while the two languages word the key differently, so a text that is the
        // same in both would fail here.
        QVERIFY(shown != other.text(key, {{QStringLiteral("code"), error.statusCode().value_or(0)}}));
        // The active language outlives the test, so English is put back for the cases that do not
        // choose a language themselves.
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }

    // The server's own words are there for the screens that show them.
    void serverMessageOnlyWhenTheServerSaidOne() {
        const ApiError refused = ApiError::fromObject(failureOf(server.baseUrl().toString(), QStringLiteral("/bad")));
        QCOMPARE(FailureText::serverMessage(refused), std::optional<QString>(QStringLiteral("playlist link not supported")));
        const ApiError unreachable = ApiError::fromObject(failureOf(closedPortUrl(), QStringLiteral("/healthz")));
        // No response arrived, so there are no server words to return, and the client's own
        // failure text must not take their place.
        QCOMPARE(FailureText::serverMessage(unreachable), std::nullopt);
    }

    // Work that can fail here as well as on the server: a request's failure
    // reads as above, anything else as "something went wrong", never its
    // own (system) text.
    void anyFailure_data() {
        QTest::addColumn<QString>("path");  // empty: not a request at all
        QTest::addColumn<QString>("key");
        QTest::newRow("request refused") << QStringLiteral("/forbidden") << QStringLiteral("failure.notAllowed");
        // "closed" is a marker that anyFailure() turns into a request to a closed port; it is
        // never sent as a path.
        QTest::newRow("server unreachable") << QStringLiteral("closed") << QStringLiteral("failure.offline");
        QTest::newRow("a local failure") << QString() << QStringLiteral("failure.unexpected");
    }
    void anyFailure() {
        QFETCH(QString, path);
        QFETCH(QString, key);
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        std::exception_ptr failure;
        if (path.isEmpty())
            failure = std::make_exception_ptr(std::runtime_error("No space left on device"));
        else if (path == u"closed")
            failure = failureOf(closedPortUrl(), QStringLiteral("/healthz"));
        else
            failure = failureOf(server.baseUrl().toString(), path);
        const QString shown = FailureText::ofAny(failure);
        QCOMPARE(shown, AppLocalizations::of().text(key));
        // Checks the system's wording by itself, because it is the part that a generic handler
        // would most easily let through by showing what().
        QVERIFY(!shown.contains(QLatin1String("No space")));
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }

    // A form the server would not take keeps the server's reason; other
    // failures do not carry the server's words.
    void serverReasonOnlyForRefusedInput_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withReason");
        QTest::newRow("400 with its reason") << QStringLiteral("/bad") << true;
        QTest::newRow("500 without") << QStringLiteral("/broken") << false;
        QTest::newRow("403 without") << QStringLiteral("/forbidden") << false;
    }
    void serverReasonOnlyForRefusedInput() {
        QFETCH(QString, path);
        QFETCH(bool, withReason);
        const ApiError error = ApiError::fromObject(failureOf(server.baseUrl().toString(), path));
        const QString shown = FailureText::withServerReason(error);
        // The general text must come first in each case; a reason may only be added after it.
        QVERIFY2(shown.startsWith(FailureText::of(error)), qPrintable(shown));
        QCOMPARE(shown.endsWith(QLatin1String(" playlist link not supported")), withReason);
        // The ending alone would miss other words being added, such as "panic: nil map" after the
        // 500 text. Equality with the plain text rules that out.
        QCOMPARE(shown == FailureText::of(error), !withReason);
    }
};

MORAVINE_TEST_CORE_MAIN(FailureTextTest)
#include "tst_failure_text.moc"
