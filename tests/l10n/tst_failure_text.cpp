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
    HttpClientOptions options;
    options.baseUrl = baseUrl;
    HttpClient client(options);
    try {
        awaitTask(client.send(HttpRequest::get(path)));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

QString closedPortUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

}  // namespace

class FailureTextTest : public QObject {
    Q_OBJECT

    FakeMoravineServer server;

private slots:
    void initTestCase() {
        QVERIFY(server.listen());
        server.route("GET", "/forbidden", HttpResponse::error(403, "Administrator access required", "forbidden"));
        server.route("GET", "/expired", HttpResponse::error(401, "token expired", "unauthorized"));
        server.route("GET", "/busy", HttpResponse::error(503, "sidecar not running", "unavailable"));
        server.route("GET", "/broken", HttpResponse::error(500, "panic: nil map", "internal"));
        server.route("GET", "/gone", HttpResponse::error(404, "Book not found", "not_found"));
        server.route("POST", "/only-post", HttpResponse::json(QJsonObject{}));
        server.route("GET", "/bad", HttpResponse::error(400, "playlist link not supported", "bad_request"));
    }

    void eachFailureHasItsText_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("path");  // empty: a port nobody listens on
        QTest::addColumn<int>("subject");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("offline");
        const int item = int(FailureText::Subject::item);
        const int feature = int(FailureText::Subject::feature);
        for (const QString &locale : {QStringLiteral("en"), QStringLiteral("zh")}) {
            const auto row = [&](const char *name) -> QTestData & { return QTest::newRow(qPrintable(locale + u' ' + QLatin1String(name))); };
            row("server unreachable") << locale << QString() << item << QStringLiteral("failure.offline") << true;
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
        QVERIFY(failure);
        const QString shown = FailureText::of(failure, FailureText::Subject(subject));
        const ApiError error = ApiError::fromObject(failure);
        QCOMPARE(shown, AppLocalizations::of().text(key, {{QStringLiteral("code"), error.statusCode().value_or(0)}}));
        QCOMPARE(FailureText::isOffline(failure), offline);
        // Nothing of the client's or the server's own wording reaches the screen.
        for (const char *raw : {"HttpFailure", "{", "error:", "not_found", "No route", "panic", "127.0.0.1"})
            QVERIFY2(!shown.contains(QLatin1String(raw)), qPrintable(shown));
        // The other language's text is not shown.
        const AppLocalizations &other = locale == QLatin1String("en") ? AppLocalizations::chinese() : AppLocalizations::english();
        QVERIFY(shown != other.text(key, {{QStringLiteral("code"), error.statusCode().value_or(0)}}));
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
    }

    // The server's own words are there for the screens that show them.
    void serverMessageOnlyWhenTheServerSaidOne() {
        const ApiError refused = ApiError::fromObject(failureOf(server.baseUrl().toString(), QStringLiteral("/bad")));
        QCOMPARE(FailureText::serverMessage(refused), std::optional<QString>(QStringLiteral("playlist link not supported")));
        const ApiError unreachable = ApiError::fromObject(failureOf(closedPortUrl(), QStringLiteral("/healthz")));
        QCOMPARE(FailureText::serverMessage(unreachable), std::nullopt);
    }
};

MORAVINE_TEST_CORE_MAIN(FailureTextTest)
#include "tst_failure_text.moc"
