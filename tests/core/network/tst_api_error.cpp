// ApiError: conversion of the HTTP client's failures and of other thrown
// objects, its text form and value use; HttpFailure's contents.

#include "core/network/api_error.h"
#include "core/network/http_failure.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

using namespace moravine;

namespace {

// Turns network failures and other thrown objects into ApiError values and checks what an
// HttpFailure keeps and prints. sampleOptions gives one fixed login request and failureWithBody
// joins it to a reply, so the conversion and contents tests start from the same request. The
// table-driven conversion throws each failure, converts the caught exception pointer, then
// converts the object directly and expects an equal result. The later tests build their own
// options or headers to check addresses, redaction and name matching. No socket is opened, so the
// loopback addresses are only text.
HttpRequestOptions sampleOptions() {
    HttpRequestOptions options;
    options.method = "POST";
    options.baseUrl = QStringLiteral("http://127.0.0.1:8080");
    options.path = QStringLiteral("/api/v1/auth/login");
    options.headers.set("Content-Type", "application/json");
    options.extra.insert(QString::fromLatin1(RequestMarker::skipAuthentication), true);
    return options;
}

// A failure with a response whose body is `body` (JSON when it parses).
HttpFailure failureWithBody(HttpFailureKind kind, int status, const QByteArray &body) {
    HttpResponseData response;
    response.statusCode = status;
    response.body = body;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // A body that does not parse leaves json at its default, while the raw bytes stay in body. The
    // conversion tests need both cases: "Service Unavailable" takes this path, a JSON list does
    // not.
    if (error.error == QJsonParseError::NoError)
        response.json = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    return HttpFailure(kind, sampleOptions(), response, QStringLiteral("server replied"));
}

}  // namespace

// Qt Test runs a slot once for each row added by the slot of the same name ending in _data.
class ApiErrorTest : public QObject {
    Q_OBJECT

private slots:
    void fromHttpFailure_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");  // -1: no response
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");

        // Kinds travel through the table as int and are cast back in the test, so the enum needs
        // no metatype of its own.
        const int bad = int(HttpFailureKind::badResponse);
        // Both members are text here, so this row fixes the order: message wins over error. The
        // text form adds the status in brackets, "bad (400)".
        QTest::newRow("message of the body") << bad << 400 << QByteArray(R"({"message":"bad","error":"other"})")
                                             << "bad" << "bad (400)";
        QTest::newRow("error of the body") << bad << 403 << QByteArray(R"({"error":"nope"})") << "nope" << "nope (403)";
        // A number is not turned into text: message 5 is passed over and error supplies
        // "fallback".
        QTest::newRow("message not text falls to error")
            << bad << 422 << QByteArray(R"({"message":5,"error":"fallback"})") << "fallback" << "fallback (422)";
        QTest::newRow("neither is text") << bad << 500 << QByteArray(R"({"message":5,"error":null})")
                                         << "Network request failed" << "Network request failed (500)";
        // The list is valid JSON but not an object, so the message inside its first element must
        // not be picked up.
        QTest::newRow("list body") << bad << 502 << QByteArray(R"([{"message":"inner"}])") << "Network request failed"
                                   << "Network request failed (502)";
        // Plain text from a server or proxy is not shown as the message; the general wording
        // replaces it.
        QTest::newRow("text body") << bad << 503 << QByteArray("Service Unavailable") << "Network request failed"
                                   << "Network request failed (503)";
        // Without a response there is no status, so the text form equals the message and has no
        // brackets.
        QTest::newRow("receive time-out without response") << int(HttpFailureKind::receiveTimeout) << -1 << QByteArray()
                                                           << "Network request timed out" << "Network request timed out";
        QTest::newRow("connection time-out") << int(HttpFailureKind::connectionTimeout) << -1 << QByteArray()
                                             << "Network request timed out" << "Network request timed out";
        QTest::newRow("send time-out") << int(HttpFailureKind::sendTimeout) << -1 << QByteArray()
                                       << "Network request timed out" << "Network request timed out";
        QTest::newRow("connection error") << int(HttpFailureKind::connectionError) << -1 << QByteArray()
                                          << "Network unreachable" << "Network unreachable";
        // A rejected certificate gets the same wording as a failed connection, not one of its own.
        QTest::newRow("bad certificate") << int(HttpFailureKind::badCertificate) << -1 << QByteArray()
                                         << "Network unreachable" << "Network unreachable";
        QTest::newRow("cancelled") << int(HttpFailureKind::cancel) << -1 << QByteArray() << "Network request failed"
                                   << "Network request failed";
        QTest::newRow("unknown") << int(HttpFailureKind::unknown) << -1 << QByteArray() << "Network request failed"
                                 << "Network request failed";
    }

    void fromHttpFailure() {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, text);

        // The detail "timed out" is given to each row without a response, including those
        // expecting "Network unreachable". The message must therefore come from the kind and not
        // from this detail.
        const HttpFailure failure = status < 0
                                        ? HttpFailure(HttpFailureKind(kind), sampleOptions(), std::nullopt, "timed out")
                                        : failureWithBody(HttpFailureKind(kind), status, body);
        // Thrown and caught as the API objects do.
        ApiError error;
        try {
            throw failure;
        } catch (...) {
            // The conversion has to happen inside the handler: std::current_exception() returns a
            // null pointer once no exception is being handled.
            error = ApiError::fromObject(std::current_exception());
        }
        QCOMPARE(error.message(), message);
        QCOMPARE(error.statusCode(), status < 0 ? std::optional<int>() : std::optional<int>(status));
        QCOMPARE(error.toString(), text);
        QCOMPARE(QString::fromUtf8(error.what()), text);
        // Passing the object itself must give the same value as passing the exception pointer, so
        // callers may use either form.
        QCOMPARE(ApiError::fromObject(failure), error);
    }

    void fromOtherObjects() {
        const ApiError original(QStringLiteral("Forbidden"), 403);
        QCOMPARE(ApiError::fromObject(original), original);
        try {
            // An ApiError caught again must come back unchanged with its 403, not be wrapped or
            // reduced to its text.
            throw original;
        } catch (...) {
            QCOMPARE(ApiError::fromObject(std::current_exception()), original);
        }

        // A standard exception supplies its what() text as the message, and with no HTTP reply
        // behind it the status stays empty.
        const ApiError fromStd = ApiError::fromObject(std::runtime_error("disk full"));
        QCOMPARE(fromStd.message(), QStringLiteral("disk full"));
        QVERIFY(!fromStd.statusCode());

        try {
            // An int has no what(), so the conversion has no text to take and falls back to fixed
            // wording.
            throw 42;
        } catch (...) {
            const ApiError unknown = ApiError::fromObject(std::current_exception());
            QCOMPARE(unknown.message(), QStringLiteral("Unknown error"));
            QVERIFY(!unknown.statusCode());
        }
    }

    // Controllers keep errors in their state: plain copyable values.
    void isACopyableValue() {
        ApiError a(QStringLiteral("first"), 500);
        ApiError b = a;
        QCOMPARE(b, a);
        // Giving b a new value tests two things: what() must follow the new message rather than
        // text kept from the copy, and a must still read "first (500)".
        b = ApiError(QStringLiteral("second"));
        QCOMPARE(b.toString(), QStringLiteral("second"));
        QCOMPARE(QString::fromUtf8(b.what()), QStringLiteral("second"));
        QCOMPARE(a.toString(), QStringLiteral("first (500)"));
        std::optional<ApiError> slot;
        slot = a;
        QCOMPARE(slot->statusCode(), std::optional<int>(500));
    }

    void failureKeepsRequestAndResponse() {
        const HttpFailure failure = failureWithBody(HttpFailureKind::badResponse, 401, R"({"error":"expired"})");
        // Reading what() through the base reference shows that handlers for std::exception get the
        // full description as well.
        const std::exception &asStd = failure;
        QCOMPARE(QString::fromUtf8(asStd.what()),
                 QStringLiteral("HttpFailure [badResponse]: POST http://127.0.0.1:8080/api/v1/auth/login status 401 - "
                                "server replied"));
        QCOMPARE(failure.kind(), HttpFailureKind::badResponse);
        QCOMPARE(failure.error(), QStringLiteral("server replied"));
        // Markers set in the request's extra map survive inside the failure, so a handler can tell
        // how the request was made. The second marker was not set and must read as false.
        QVERIFY(failure.requestOptions().marked(RequestMarker::skipAuthentication));
        QVERIFY(!failure.requestOptions().marked(RequestMarker::endpointFailoverRetried));
        // The header was set as "Content-Type"; the lower-case lookup must still find it.
        QCOMPARE(failure.requestOptions().headers.value("content-type"), QByteArray("application/json"));
        QVERIFY(failure.response());
        QCOMPARE(failure.response()->statusCode, 401);
        QCOMPARE(failure.response()->body, QByteArray(R"({"error":"expired"})"));
        QCOMPARE(failure.response()->json.toObject().value("error").toString(), QStringLiteral("expired"));
    }

    void failureTextHidesTokens() {
        HttpRequestOptions options;
        // The address is absolute and no base URL or method is set, so the expected text also
        // shows GET as the default method.
        options.path = QStringLiteral("http://127.0.0.1:9/stream?access_token=secret&id=7");
        options.headers.set("Authorization", "Bearer secret");
        const HttpFailure failure(HttpFailureKind::connectionError, options, std::nullopt, QStringLiteral("refused"));
        QVERIFY(!failure.toString().contains(QStringLiteral("secret")));
        // Just the token's value is replaced. The marker appears percent-encoded, as
        // %3Credacted%3E, and id=7 stays readable for diagnosis.
        QCOMPARE(failure.toString(), QStringLiteral("HttpFailure [connectionError]: GET "
                                                    "http://127.0.0.1:9/stream?access_token=%3Credacted%3E&id=7 - refused"));
    }

    void kindNames() {
        QCOMPARE(httpFailureKindName(HttpFailureKind::connectionTimeout), QStringLiteral("connectionTimeout"));
        QCOMPARE(httpFailureKindName(HttpFailureKind::badResponse), QStringLiteral("badResponse"));
        QCOMPARE(httpFailureKindName(HttpFailureKind::unknown), QStringLiteral("unknown"));
    }

    void requestAddress_data() {
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("absolute");
        // Base and path each bring a slash here and neither does in the next row; both must join
        // with exactly one.
        QTest::newRow("base with slash, path with slash")
            << "http://127.0.0.1:8080/" << "/api/v1/tracks?page=2" << "http://127.0.0.1:8080/api/v1/tracks?page=2" << false;
        QTest::newRow("neither has a slash") << "http://127.0.0.1:8080" << "healthz" << "http://127.0.0.1:8080/healthz"
                                             << false;
        // The base's own path is kept. Ordinary URL resolution would let "/api" replace
        // "/moravine", so the address has to be joined as text or by an equivalent step.
        QTest::newRow("base with a path") << "https://127.0.0.1/moravine" << "/api" << "https://127.0.0.1/moravine/api"
                                          << false;
        // A path with its own scheme and host overrides the base entirely, including the port:
        // 8080 gives way to 9443.
        QTest::newRow("absolute path keeps its host")
            << "http://127.0.0.1:8080" << "https://127.0.0.2:9443/x" << "https://127.0.0.2:9443/x" << true;
    }

    void requestAddress() {
        QFETCH(QString, baseUrl);
        QFETCH(QString, path);
        QFETCH(QString, uri);
        QFETCH(bool, absolute);
        HttpRequestOptions options;
        options.baseUrl = baseUrl;
        options.path = path;
        QCOMPARE(options.uri().toString(), uri);
        QCOMPARE(options.hasAbsolutePath(), absolute);
    }

    void headersIgnoreCase() {
        HttpHeaders headers{{"Cookie", "a=1"}, {"X-Fnos-Token", "t"}};
        QVERIFY(headers.contains("cookie"));
        headers.set("COOKIE", "a=1; mode=relay");
        // Setting "COOKIE" replaces the value stored under "Cookie". A case-sensitive store would
        // hold three entries and send two cookie headers.
        QCOMPARE(headers.entries().size(), 2);
        QCOMPARE(headers.value("Cookie"), QByteArray("a=1; mode=relay"));
        headers.remove("x-fnos-token");
        QVERIFY(!headers.contains("X-Fnos-Token"));
    }
};

MORAVINE_TEST_CORE_MAIN(ApiErrorTest)
#include "tst_api_error.moc"
