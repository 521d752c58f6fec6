// The diagnostic log: line format, redaction, the cut, the ring's limits, the
// developer copy, and the export file with its dialog and fallback folder.

#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/diagnostics_platform.h"
#include "core/diagnostics/redaction.h"
#include "core/network/api_error.h"
#include "core/network/http_failure.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QCoroTask>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <stdexcept>

using namespace moravine;

Q_DECLARE_METATYPE(moravine::DiagFields)
Q_DECLARE_METATYPE(moravine::DiagError)
Q_DECLARE_METATYPE(moravine::DiagValue)

namespace {

const QRegularExpression kTimestamp(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z$)"));

QStringList ringLines() {
    const QString text = DiagLog::exportText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

DiagnosticExportResult runExport() { return test::awaitTask(DiagnosticsPlatform::exportRecentLog()); }

QString lastLine() { return ringLines().value(ringLines().size() - 1); }

// A line without its leading time.
QString withoutTime(const QString &line) { return line.mid(line.indexOf(QLatin1Char(' ')) + 1); }

struct CapturedMessage {
    QtMsgType type;
    QString message;
};
QList<CapturedMessage> g_captured;
QtMessageHandler g_previousHandler = nullptr;

Q_LOGGING_CATEGORY(lcTestRequests, "moravine.test.requests")

void captureDiagCategory(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (context.category &&
        (qstrcmp(context.category, "MoravineDiag") == 0 || qstrcmp(context.category, "moravine.test.requests") == 0)) {
        g_captured.append({type, message});
        return;
    }
    g_previousHandler(type, context, message);
}

class RecordingSink : public DiagLogSink {
public:
    RecordingSink(QStringList *lines, QString previous = {}, bool truncated = false)
        : m_lines(lines), m_previous(std::move(previous)), m_truncated(truncated) {}
    void add(const QString &line) override { m_lines->append(line); }
    QString previousSessionText() const override { return m_previous; }
    bool truncated() const override { return m_truncated; }

private:
    QStringList *m_lines;
    QString m_previous;
    bool m_truncated;
};

// Stands in for the user at the save dialog.
class AnsweringDialog : public SaveFileDialog {
public:
    enum class Answer { location, cancel, unavailable };
    AnsweringDialog(Answer answer, QString location = {}) : m_answer(answer), m_location(std::move(location)) {}

    QCoro::Task<std::optional<QString>> chooseSaveLocation(SaveFileRequest request) override {
        seen = request;
        if (m_answer == Answer::unavailable) throw std::runtime_error("no file chooser on this desktop");
        if (m_answer == Answer::cancel) co_return std::nullopt;
        // QCoro moves from an lvalue of another type on co_return: copy it first.
        co_return std::optional<QString>(m_location);
    }

    SaveFileRequest seen;

private:
    Answer m_answer;
    QString m_location;
};

// The desktop portal's file chooser, served on the test's session bus.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    enum class Mode { choose, cancel, refuse };
    explicit FakePortal(QDBusConnection bus) : m_bus(std::move(bus)) {}

    Mode mode = Mode::choose;
    QString chosenUri;
    QVariantMap options;
    QStringList filterPatterns;
    QString filterLabel;

public slots:
    QDBusObjectPath SaveFile(const QString &, const QString &, const QVariantMap &requestOptions,
                             const QDBusMessage &message) {
        options = requestOptions;
        readFilters(requestOptions.value(QStringLiteral("filters")).value<QDBusArgument>());
        if (mode == Mode::refuse) {
            message.setDelayedReply(true);
            m_bus.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("not allowed")));
            return {};
        }
        QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                   .arg(sender, requestOptions.value(QStringLiteral("handle_token")).toString());
        const uint code = mode == Mode::cancel ? 1 : 0;
        const QString uri = chosenUri;
        QTimer::singleShot(0, this, [this, handle, code, uri] {
            QDBusMessage response = QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"),
                                                               QStringLiteral("Response"));
            QVariantMap results;
            if (code == 0) results.insert(QStringLiteral("uris"), QStringList{uri});
            response << code << results;
            m_bus.send(response);
        });
        return QDBusObjectPath(handle);
    }

private:
    void readFilters(const QDBusArgument &arg) {
        filterPatterns.clear();
        arg.beginArray();
        while (!arg.atEnd()) {
            arg.beginStructure();
            arg >> filterLabel;
            arg.beginArray();
            while (!arg.atEnd()) {
                uint type = 0;
                QString pattern;
                arg.beginStructure();
                arg >> type >> pattern;
                arg.endStructure();
                filterPatterns << pattern;
            }
            arg.endArray();
            arg.endStructure();
        }
        arg.endArray();
    }

    QDBusConnection m_bus;
};

// Microseconds since the epoch of 2025-03-01T08:15:30 UTC plus `ms` and `micro`.
qint64 sampleMicros(int ms, int micro) {
    const qint64 millis = QDateTime(QDate(2025, 3, 1), QTime(8, 15, 30, ms), QTimeZone::utc()).toMSecsSinceEpoch();
    return millis * 1000 + micro;
}

}  // namespace

class DiagLogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { g_previousHandler = qInstallMessageHandler(captureDiagCategory); }
    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    void lineFormat_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<DiagFields>("fields");
        QTest::addColumn<DiagError>("error");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no fields, no error") << "warn" << DiagFields{} << DiagError{}
                                             << "[WARN] module=network action=probe";
        QTest::newRow("one field of nothing")
            << "warn" << DiagFields{{"key", nullptr}} << DiagError{} << "[WARN] module=network action=probe fields={key: null}";
        QTest::newRow("values of each kind, in the caller's order")
            << "diagnostic"
            << DiagFields{{"z", "text"}, {"a", 3}, {"b", true}, {"d", 1.5}, {"none", std::optional<QString>()},
                          {"u", QUrl(QStringLiteral("http://127.0.0.1:8080/p?token=abc&page=2"))}}
            << DiagError{}
            << "[DIAGNOSTIC] module=network action=probe fields={z: text, a: 3, b: true, d: 1.5, none: null, "
               "u: http://127.0.0.1:8080/p?token=%3Credacted%3E&page=2}";
        QTest::newRow("values under sensitive field names")
            << "warn"
            << DiagFields{{"password", "hunter2"}, {"username", "alice"}, {"fnosToken", "t0k"}, {"token", nullptr},
                          {"status", 401}}
            << DiagError{}
            << "[WARN] module=network action=probe fields={password: <redacted>, username: <redacted>, "
               "fnosToken: <redacted>, token: null, status: 401}";
        QTest::newRow("error of empty text") << "error" << DiagFields{} << DiagError(QString())
                                             << "[ERROR] module=network action=probe error=";
        QTest::newRow("error text is redacted")
            << "error" << DiagFields{{"status", "none"}}
            << DiagError("GET http://127.0.0.1/x?access_token=abc failed")
            << "[ERROR] module=network action=probe fields={status: none} "
               "error=GET http://127.0.0.1/x?access_token=<redacted> failed";
        QTest::newRow("exception") << "warn" << DiagFields{} << DiagError(std::runtime_error("boom"))
                                   << "[WARN] module=network action=probe error=boom";
        QTest::newRow("ApiError") << "warn" << DiagFields{} << DiagError(ApiError("Forbidden", 403))
                                  << "[WARN] module=network action=probe error=Forbidden (403)";
        HttpRequestOptions options;
        options.baseUrl = QStringLiteral("http://127.0.0.1:9");
        options.path = QStringLiteral("/api/v1/me?access_token=abc");
        options.headers.set("Authorization", "Bearer secret-token");
        QTest::newRow("HttpFailure")
            << "error" << DiagFields{}
            << DiagError(HttpFailure(HttpFailureKind::connectionError, options, std::nullopt,
                                     QStringLiteral("Connection refused")))
            << "[ERROR] module=network action=probe error=HttpFailure [connectionError]: GET "
               "http://127.0.0.1:9/api/v1/me?access_token=<redacted> - Connection refused";
    }

    void lineFormat() {
        QFETCH(QString, level);
        QFETCH(DiagFields, fields);
        QFETCH(DiagError, error);
        QFETCH(QString, expected);

        if (level == QLatin1String("warn")) DiagLog::warn("network", "probe", fields, error);
        if (level == QLatin1String("error")) DiagLog::error("network", "probe", fields, error);
        if (level == QLatin1String("diagnostic")) DiagLog::diagnostic("network", "probe", fields);

        const QString line = lastLine();
        QCOMPARE(withoutTime(line), expected);
        const QString time = line.left(line.indexOf(QLatin1Char(' ')));
        QVERIFY2(kTimestamp.match(time).hasMatch(), qPrintable(time));
        // UTC, not local time.
        const QDateTime written = QDateTime::fromString(time.left(23), Qt::ISODateWithMs);
        const QDateTime stamped(written.date(), written.time(), QTimeZone::utc());
        QVERIFY(qAbs(stamped.secsTo(QDateTime::currentDateTimeUtc())) < 300);
    }

    void timestampForm_data() {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("expected");
        QTest::newRow("milliseconds only") << sampleMicros(123, 0) << "2025-03-01T08:15:30.123Z";
        QTest::newRow("with microseconds") << sampleMicros(123, 456) << "2025-03-01T08:15:30.123456Z";
        QTest::newRow("small microseconds padded") << sampleMicros(0, 7) << "2025-03-01T08:15:30.000007Z";
    }

    void timestampForm() {
        QFETCH(qint64, micros);
        QFETCH(QString, expected);
        const auto time = std::chrono::system_clock::time_point(std::chrono::microseconds(micros));
        QCOMPARE(DiagLog::formatTimestamp(time), expected);
    }

    void redaction_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("bearer in any case") << "sent bearer\tabc.DEF-123 now" << "sent Bearer <redacted> now";
        QTest::newRow("authorization header with bearer")
            << "Authorization: Bearer abc.def" << "Authorization=<redacted> <redacted>";
        QTest::newRow("authorization header with basic")
            << "Authorization: Basic dXNlcjpwYXNz" << "Authorization=<redacted> <redacted>";
        QTest::newRow("password with spaces around the colon") << "Password : hunter2" << "Password=<redacted>";
        QTest::newRow("key ending in a sensitive word") << "mytoken=abc next" << "mytoken=<redacted> next";
        QTest::newRow("token parameter swallows the rest")
            << "/api/x?token=abc&page=2" << "/api/x?token=<redacted>";
        QTest::newRow("access token in a url text")
            << "http://127.0.0.1/a?access_token=abc&page=2 next" << "http://127.0.0.1/a?access_token=<redacted> next";
        QTest::newRow("several keys, stopped by comma and brace")
            << "{instance_token=x1, ticket: y2, credential=z3}"
            << "{instance_token=<redacted>, ticket=<redacted>, credential=<redacted>}";
        QTest::newRow("relay cookie header") << "Cookie: mode=relay; fnos-token=abc; token=abc" << "Cookie: <redacted>";
        QTest::newRow("session cookie header") << "request Cookie: sid=s3ss10n" << "request Cookie: <redacted>";
        QTest::newRow("set-cookie in a reply") << "HTTP 302; Set-Cookie: sid=abc; Path=/; HttpOnly"
                                               << "HTTP 302; Set-Cookie: <redacted>";
        QTest::newRow("cookie header as a JSON member")
            << "{\"headers\":{\"Cookie\":\"sid=abc\"}}" << "{\"headers\":{\"Cookie\":<redacted>";
        QTest::newRow("percent-encoded access token")
            << "next=%2Fa%3Faccess_token%3Dabc%26page%3D2" << "next=%2Fa%3Faccess_token%3D<redacted>%26page%3D2";
        QTest::newRow("JSON key") << "{\"token\":\"abc\",\"page\":1}" << "{\"token\":\"<redacted>\",\"page\":1}";
        QTest::newRow("JSON key with blanks and a value with blanks")
            << "{\"password\": \"hunter 2, or so\", \"user\": \"x\"}" << "{\"password\":\"<redacted>\", \"user\": \"x\"}";
        QTest::newRow("JSON value with an escaped quote")
            << "{\"access_token\":\"a\\\"b c\",\"n\":2}" << "{\"access_token\":\"<redacted>\",\"n\":2}";
        QTest::newRow("JSON key with a number value") << "{\"ticket\": 12345}" << "{\"ticket\":\"<redacted>\"}";
        QTest::newRow("single-quoted key") << "{'username': 'alice b'}" << "{'username':'<redacted>'}";
        QTest::newRow("quoted value after an unquoted key") << "password=\"two words\"" << "password=<redacted>";
        QTest::newRow("user info in an address")
            << "GET https://alice:s3cret@127.0.0.1/x" << "GET https://<redacted>@127.0.0.1/x";
        QTest::newRow("nothing sensitive") << "status 500 for /api/v1/tracks, tokens: none"
                                           << "status 500 for /api/v1/tracks, tokens: none";
    }

    void redaction() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(DiagLog::safeValue(text), expected);
        // And the same in a line, as a field and as the error.
        DiagLog::warn("auth", "redaction", {{"value", text}}, text);
        QCOMPARE(withoutTime(lastLine()),
                 QStringLiteral("[WARN] module=auth action=redaction fields={value: %1} error=%1").arg(expected));
    }

    void safeUri_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("expected");

        QTest::newRow("token replaced, page kept")
            << "http://127.0.0.1:8080/api?token=abc&page=2" << "http://127.0.0.1:8080/api?token=%3Credacted%3E&page=2";
        QTest::newRow("key in capitals") << "http://127.0.0.1/a?TOKEN=abc" << "http://127.0.0.1/a?TOKEN=%3Credacted%3E";
        QTest::newRow("every sensitive key")
            << "http://h/a?access_token=1&credential=2&instance_token=3&ticket=4&password=5&authorization=6&username=7&x=8"
            << "http://h/a?access_token=%3Credacted%3E&credential=%3Credacted%3E&instance_token=%3Credacted%3E"
               "&ticket=%3Credacted%3E&password=%3Credacted%3E&authorization=%3Credacted%3E"
               "&username=%3Credacted%3E&x=8";
        QTest::newRow("only exact keys") << "http://h/a?mytoken=1&tokens=2" << "http://h/a?mytoken=1&tokens=2";
        QTest::newRow("repeated key keeps the last value") << "http://h/a?a=1&b=2&a=3" << "http://h/a?a=3&b=2";
        QTest::newRow("form encoding")
            << "http://h/a?q=a%20b&p=a%2Bb&s=x+y&n=%E5%B2%9A&k=-_.!~*'()"
            << "http://h/a?q=a+b&p=a%2Bb&s=x+y&n=%E5%B2%9A&k=-_.!~*'()";
        QTest::newRow("no query") << "https://127.0.0.1:8443/a/b" << "https://127.0.0.1:8443/a/b";
        QTest::newRow("user info") << "https://alice:pw@127.0.0.1:8443/p?x=1" << "https://%3Credacted%3E@127.0.0.1:8443/p?x=1";
        QTest::newRow("token in the fragment")
            << "http://h/cb#state=1&access_token=abc" << "http://h/cb#state=1&access_token=<redacted>";
    }

    void safeUri() {
        QFETCH(QString, uri);
        QFETCH(QString, expected);
        QCOMPARE(DiagLog::safeUri(QUrl(uri)), expected);
    }

    void cut_data() {
        QTest::addColumn<DiagValue>("value");
        QTest::addColumn<QString>("expected");
        const QString a240(240, QLatin1Char('a'));
        QTest::newRow("240 characters stay whole") << DiagValue(a240) << a240;
        QTest::newRow("241 characters are cut") << DiagValue(a240 + QLatin1Char('b')) << a240 + QChar(0x2026);
        QTest::newRow("cut after redaction")
            << DiagValue(QStringLiteral("token=") + QString(300, QLatin1Char('x'))) << "token=<redacted>";
        const QString longUrl = QStringLiteral("http://127.0.0.1/") + QString(300, QLatin1Char('p'));
        QTest::newRow("an address is never cut") << DiagValue(QUrl(longUrl)) << longUrl;
    }

    void cut() {
        QFETCH(DiagValue, value);
        QFETCH(QString, expected);
        QCOMPARE(DiagLog::safeValue(value), expected);
        DiagLog::diagnostic("network", "cut", {{"v", value}});
        QCOMPARE(withoutTime(lastLine()), QStringLiteral("[DIAGNOSTIC] module=network action=cut fields={v: %1}").arg(expected));
    }

    // The ring keeps the longest run of newest lines within 400 lines and
    // 96,000 characters; each line also goes to the sink.
    void ringLimits_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("lineLength");  // 0: short lines
        QTest::addColumn<int>("expectedLines");
        QTest::newRow("401 short lines") << 401 << 0 << 400;
        QTest::newRow("lines of 500 characters") << 300 << 500 << 192;
    }

    void ringLimits() {
        QFETCH(int, count);
        QFETCH(int, lineLength);
        QFETCH(int, expectedLines);

        QStringList written;
        DiagLog::setSink(std::make_unique<RecordingSink>(&written));
        const QString probe = QStringLiteral(" [DIAGNOSTIC] module=ring action=fill_000 fields={p: , q: }");
        const int timeLength = 27;  // with microseconds
        const int qLength = lineLength - timeLength - int(probe.size()) - 240;
        for (int i = 0; i < count; ++i) {
            const QString action = QStringLiteral("fill_%1").arg(i, 3, 10, QLatin1Char('0'));
            if (lineLength == 0)
                DiagLog::diagnostic("ring", action);
            else
                DiagLog::diagnostic("ring", action,
                                    {{"p", QString(240, QLatin1Char('p'))}, {"q", QString(qLength, QLatin1Char('q'))}});
        }
        DiagLog::setSink(nullptr);
        QCOMPARE(written.size(), count);

        QStringList expected;
        qsizetype characters = 0;
        for (qsizetype i = written.size() - 1; i >= 0; --i) {
            if (expected.size() == DiagLog::maxLines || characters + written[i].size() > DiagLog::maxCharacters) break;
            characters += written[i].size();
            expected.prepend(written[i]);
        }
        QCOMPARE(expected.size(), expectedLines);
        QCOMPARE(ringLines(), expected);
        QVERIFY(ringLines().last().contains(QStringLiteral("action=fill_%1").arg(count - 1, 3, 10, QLatin1Char('0'))));
    }

    void lineLongerThanTheRingEmptiesIt() {
        DiagLog::diagnostic("ring", "before");
        QVERIFY(!DiagLog::exportText().isEmpty());
        DiagFields many;
        for (int i = 0; i < 400; ++i) many.append({QStringLiteral("f%1").arg(i), QString(240, QLatin1Char('x'))});
        DiagLog::diagnostic("ring", "flood", many);
        QCOMPARE(DiagLog::exportText(), QString());
    }

    void developerCopy_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("warn") << "warn" << int(QtWarningMsg)
                              << "[WARN] module=auth action=copy fields={k: v, url: http://h/?token=%3Credacted%3E}\n"
                                 "error: boom token=<redacted>\n  at frame 1";
        QTest::newRow("error") << "error" << int(QtCriticalMsg)
                               << "[ERROR] module=auth action=copy fields={k: v, url: http://h/?token=%3Credacted%3E}\n"
                                  "error: boom token=<redacted>\n  at frame 1";
        QTest::newRow("diagnostic") << "diagnostic" << int(QtInfoMsg)
                                    << "[DIAGNOSTIC] module=auth action=copy fields={k: v, url: http://h/?token=%3Credacted%3E}";
    }

    void developerCopy() {
        QFETCH(QString, level);
        QFETCH(int, type);
        QFETCH(QString, expected);
        g_captured.clear();
        const DiagFields fields{{"k", "v"}, {"url", QUrl(QStringLiteral("http://h/?token=abc"))}};
        if (level == QLatin1String("warn")) DiagLog::warn("auth", "copy", fields, "boom token=abc", "  at frame 1");
        if (level == QLatin1String("error")) DiagLog::error("auth", "copy", fields, "boom token=abc", "  at frame 1");
        if (level == QLatin1String("diagnostic")) DiagLog::diagnostic("auth", "copy", fields);
        QCOMPARE(g_captured.size(), 1);
        QCOMPARE(int(g_captured[0].type), type);
        QCOMPARE(g_captured[0].message, expected);
    }

    // A request as it is logged when it fails: its address, a dump of its
    // headers and the reply's text. No credential reaches the ring, the sink
    // or the developer's copy on the log output.
    void aLoggedRequestCarriesNoCredentials() {
        QStringList sunk;
        DiagLog::setSink(std::make_unique<RecordingSink>(&sunk));
        g_captured.clear();
        const QString headers = QStringLiteral(
            "GET /api/v1/tracks HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: mode=relay; fnos-token=c00kie1\r\n"
            "Authorization: Basic dXNlcjpwYXNz\r\nX-Fnos-Token: f1\r\nAccept: */*\r\n");
        DiagLog::error("network", "request_failed",
                       {{"url", QUrl(QStringLiteral("http://127.0.0.1:9/api/v1/tracks?access_token=t0ken1&page=1"))},
                        {"request", headers},
                        {"Cookie", "sid=c00kie2"}},
                       QStringLiteral("HTTP 500 for http://127.0.0.1:9/x?access_token=t0ken2\nSet-Cookie: sid=c00kie3"));
        DiagLog::setSink(nullptr);
        QCOMPARE(sunk.size(), 1);
        QCOMPARE(g_captured.size(), 1);
        const QStringList outputs{DiagLog::exportText(), sunk.first(), g_captured.first().message};
        for (const QString &output : outputs) {
            for (const char *secret : {"c00kie1", "c00kie2", "c00kie3", "dXNlcjpwYXNz", "t0ken1", "t0ken2", "f1\r"})
                QVERIFY2(!output.contains(QLatin1String(secret)), qPrintable(secret + QStringLiteral(" in ") + output));
            // What is not a credential stays readable.
            QVERIFY(output.contains(QLatin1String("GET /api/v1/tracks HTTP/1.1")));
            QVERIFY(output.contains(QLatin1String("Accept: */*")));
        }
    }

    // Messages that do not go through DiagLog (Qt's own, QML's, a dump
    // printed while debugging) reach the log output redacted once the
    // start-up has installed the handler.
    void otherMessagesAreRedactedOnTheLogOutput() {
        installRedactingMessageHandler();
        installRedactingMessageHandler();  // a second call changes nothing
        g_captured.clear();
        qCWarning(lcTestRequests).noquote() << "QNetworkReply: GET http://127.0.0.1:9/a?access_token=t0ken3 failed;"
                                            << "\nCookie: fnos-token=c00kie4\nAuthorization: Bearer b3arer";
        qCWarning(lcTestRequests).noquote() << "nothing to hide here";
        QCOMPARE(g_captured.size(), 2);
        const QString message = g_captured.first().message;
        for (const char *secret : {"t0ken3", "c00kie4", "b3arer"})
            QVERIFY2(!message.contains(QLatin1String(secret)), qPrintable(message));
        QVERIFY(message.contains(QLatin1String("Cookie: <redacted>")));
        QVERIFY(message.startsWith(QLatin1String("QNetworkReply: GET http://127.0.0.1:9/a?access_token=<redacted>")));
        QCOMPARE(g_captured.last().message, QStringLiteral("nothing to hide here"));
    }

    void composeWithPreviousSession() {
        QStringList written;
        DiagLog::diagnostic("diagnostics", "compose_probe");
        const QString current = DiagLog::exportText();
        QCOMPARE(DiagnosticsPlatform::composeDiagnostics(), current);  // no sink: no previous block

        DiagLog::setSink(std::make_unique<RecordingSink>(&written, QStringLiteral("old 1\nold 2"), true));
        QCOMPARE(DiagnosticsPlatform::composeDiagnostics(),
                 QStringLiteral("--- previous session (ended unexpectedly or not) ---\n"
                                "previous session log was truncated; oldest entries dropped\n"
                                "old 1\nold 2\n--- current session ---\n")
                     + current);
        DiagLog::setSink(std::make_unique<RecordingSink>(&written, QStringLiteral("old"), false));
        QCOMPARE(DiagnosticsPlatform::composeDiagnostics(),
                 QStringLiteral("--- previous session (ended unexpectedly or not) ---\nold\n--- current session ---\n")
                     + current);
        DiagLog::setSink(nullptr);
    }

    void suggestedNameAndDefaultFolder() {
        const QRegularExpression name(QStringLiteral(R"(^moravine-diagnostic-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}(\d{3})?Z\.log$)"));
        QVERIFY2(name.match(DiagnosticsPlatform::suggestedFileName()).hasMatch(),
                 qPrintable(DiagnosticsPlatform::suggestedFileName()));
        QCOMPARE(DiagnosticsPlatform::defaultDirectory(),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Moravine"));
        QVERIFY(DiagnosticsPlatform::defaultDirectory().startsWith(qEnvironmentVariable("HOME")));
    }

    void exportToChosenLocation() {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/new/folder/recent.log");
        auto dialog = std::make_shared<AnsweringDialog>(AnsweringDialog::Answer::location, path);
        DiagnosticsPlatform::setSaveFileDialog(dialog);
        DiagLog::warn("network", "before_export", {{"token", "abc"}});
        const QString logText = DiagLog::exportText();

        const DiagnosticExportResult result = runExport();
        QCOMPARE(result.path, path);
        QVERIFY(result.hasContent);
        QVERIFY(!result.cancelled);
        QVERIFY(!result.usedFallback);

        QCOMPARE(dialog->seen.filterLabel, QStringLiteral("Log file"));
        QCOMPARE(dialog->seen.extensions, (QStringList{"log", "txt"}));
        QCOMPARE(dialog->seen.initialDirectory, DiagnosticsPlatform::defaultDirectory());
        QVERIFY(dialog->seen.suggestedName.startsWith(QStringLiteral("moravine-diagnostic-")));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QString text = QString::fromUtf8(bytes);
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines[0], QStringLiteral("Moravine diagnostics"));
        QVERIFY(lines[1].startsWith(QStringLiteral("generated: ")));
        QVERIFY(kTimestamp.match(lines[1].mid(11)).hasMatch());
        QVERIFY(lines[2].startsWith(QStringLiteral("platform: linux ")));
        QCOMPARE(lines[3], QStringLiteral("target: Linux"));
        QCOMPARE(lines[4], QStringLiteral("Qt: ") + QString::fromLatin1(qVersion()));
        QCOMPARE(lines[5], QStringLiteral("--- application diagnostics ---"));
        QVERIFY(text.endsWith(QStringLiteral("--- application diagnostics ---\n") + logText + QLatin1Char('\n')));
        QVERIFY(!text.contains(QStringLiteral("abc")));

        QCOMPARE(withoutTime(lastLine()),
                 QStringLiteral("[DIAGNOSTIC] module=diagnostics action=local_export_written fields={path: %1, bytes: %2}")
                     .arg(path)
                     .arg(bytes.size()));

        // A second export to the same place replaces the file.
        const DiagnosticExportResult again = runExport();
        QCOMPARE(again.path, path);
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().count("Moravine diagnostics\n") == 1);
    }

    void exportCancelled() {
        DiagnosticsPlatform::setSaveFileDialog(std::make_shared<AnsweringDialog>(AnsweringDialog::Answer::cancel));
        DiagLog::diagnostic("network", "before_cancel");
        const DiagnosticExportResult result = runExport();
        QVERIFY(result.cancelled);
        QVERIFY(result.path.isEmpty());
        QVERIFY(!result.hasContent);
        QVERIFY(!result.usedFallback);
        QCOMPARE(withoutTime(lastLine()), QStringLiteral("[DIAGNOSTIC] module=diagnostics action=export_cancelled_by_user"));
    }

    void exportFallsBackWhenNoDialog() {
        DiagnosticsPlatform::setSaveFileDialog(std::make_shared<AnsweringDialog>(AnsweringDialog::Answer::unavailable));
        QVERIFY(!QFile::exists(DiagnosticsPlatform::defaultDirectory()));
        const DiagnosticExportResult result = runExport();
        QVERIFY(result.usedFallback);
        QVERIFY(!result.cancelled);
        QVERIFY(result.hasContent);
        QVERIFY(result.path.startsWith(DiagnosticsPlatform::defaultDirectory() + QStringLiteral("/moravine-diagnostic-")));
        QVERIFY(QFile::exists(result.path));

        const QStringList lines = ringLines();
        QCOMPARE(withoutTime(lines[lines.size() - 2]),
                 QStringLiteral("[WARN] module=diagnostics action=save_dialog_unavailable "
                                "fields={fallback: default_directory} error=no file chooser on this desktop"));
        QVERIFY(lines.last().contains(QStringLiteral("action=local_export_written")));
    }

    void exportOfEmptyLog() {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/empty.txt");
        DiagnosticsPlatform::setSaveFileDialog(std::make_shared<AnsweringDialog>(AnsweringDialog::Answer::location, path));
        lineLongerThanTheRingEmptiesIt();
        const DiagnosticExportResult result = runExport();
        QVERIFY(!result.hasContent);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().endsWith("--- application diagnostics ---\n(empty)\n"));
    }

    void exportWriteFailureReachesCaller() {
        QTemporaryDir dir;
        QFile blocker(dir.path() + QStringLiteral("/not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DiagnosticsPlatform::setSaveFileDialog(std::make_shared<AnsweringDialog>(
            AnsweringDialog::Answer::location, blocker.fileName() + QStringLiteral("/x.log")));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runExport());
    }

    void portalDialog_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");  // "<cancelled>", "<failed>" or the path
        QTest::newRow("file chosen") << int(FakePortal::Mode::choose) << "/tmp/chosen folder/diag.log";
        QTest::newRow("cancelled") << int(FakePortal::Mode::cancel) << "<cancelled>";
        QTest::newRow("refused") << int(FakePortal::Mode::refuse) << "<failed>";
    }

    void portalDialog() {
        QFETCH(int, mode);
        QFETCH(QString, expected);
        if (!QDBusConnection::sessionBus().isConnected()) QSKIP("no session bus");
        const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(service))
            QSKIP("a desktop portal runs on this bus");

        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
        FakePortal portal(bus);
        portal.mode = FakePortal::Mode(mode);
        portal.chosenUri = QUrl::fromLocalFile(QStringLiteral("/tmp/chosen folder/diag.log")).toString();
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(service));
        const auto cleanup = qScopeGuard([&] {
            bus.unregisterService(service);
            bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        });

        SaveFileRequest request{QString(), QStringLiteral("Log file"), {"log", "txt"},
                                QStringLiteral("moravine-diagnostic-x.log"), QStringLiteral("/tmp/docs/Moravine")};
        PortalSaveFileDialog dialog;
        QString outcome;
        try {
            const std::optional<QString> chosen = test::awaitTask(dialog.chooseSaveLocation(request));
            outcome = chosen ? *chosen : QStringLiteral("<cancelled>");
        } catch (const std::runtime_error &) {
            outcome = QStringLiteral("<failed>");
        }
        QCOMPARE(outcome, expected);
        QCOMPARE(portal.options.value(QStringLiteral("current_name")).toString(), request.suggestedName);
        QCOMPARE(portal.options.value(QStringLiteral("current_folder")).toByteArray(), QByteArray("/tmp/docs/Moravine\0", 19));
        QCOMPARE(portal.filterLabel, QStringLiteral("Log file"));
        QCOMPARE(portal.filterPatterns, (QStringList{"*.log", "*.txt"}));
    }

    void exportWithRefusingPortalFallsBack() {
        if (!QDBusConnection::sessionBus().isConnected()) QSKIP("no session bus");
        const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(service))
            QSKIP("a desktop portal runs on this bus");
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal-2"));
        FakePortal portal(bus);
        portal.mode = FakePortal::Mode::refuse;
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(service));
        const auto cleanup = qScopeGuard([&] {
            bus.unregisterService(service);
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal-2"));
        });

        DiagnosticsPlatform::setSaveFileDialog(std::make_shared<PortalSaveFileDialog>());
        const DiagnosticExportResult result = runExport();
        QVERIFY(result.usedFallback);
        QVERIFY(QFile::exists(result.path));
    }
};

MORAVINE_TEST_CORE_MAIN(DiagLogTest)
#include "tst_diag_log.moc"
