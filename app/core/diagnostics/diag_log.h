#pragma once
// DiagLog: the process-wide facade for warnings, errors and diagnostic events.
//
//   DiagLog::warn("network", "health_check_failed", {{"baseUrl", url}}, error);
//   DiagLog::error("network", "request_failed", {{"method", "GET"}, {"status", 500}}, failure);
//   DiagLog::diagnostic("diagnostics", "export_cancelled_by_user");
//
// Every event becomes one line
//   <UTC time> [LEVEL] module=<m> action=<a>[ fields={k: v, ...}][ error=<e>]
// Every value (and the module, action and error) is made safe first: bearer
// tokens, access tokens, passwords, credentials and similar values are
// redacted, URL query values with such keys too, and a value longer than 240
// characters is cut. Lines are kept in a bounded in-memory ring (400 lines,
// 96,000 characters) for export, handed to an optional sink, and copied to
// the Qt logging category "MoravineDiag". Logging never throws and needs no
// set-up.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace moravine {

// One field value: text, number, boolean, URL, nothing (nullptr or an empty
// optional) or any QVariant. A QUrl is written through DiagLog::safeUri.
class DiagValue {
public:
    DiagValue() = default;  // nothing: written as "null"
    DiagValue(std::nullptr_t) {}
    DiagValue(const char *text) : m_value(QString::fromUtf8(text)) {}
    DiagValue(const QString &text) : m_value(text) {}
    DiagValue(QLatin1String text) : m_value(QString(text)) {}
    DiagValue(const QByteArray &text) : m_value(QString::fromUtf8(text)) {}
    DiagValue(const QUrl &url) : m_value(url) {}
    DiagValue(const QStringList &list) : m_value(list) {}
    DiagValue(const QJsonValue &json) : m_value(QVariant::fromValue(json)) {}
    DiagValue(const QJsonObject &json) : m_value(QVariant::fromValue(json)) {}
    DiagValue(const QJsonArray &json) : m_value(QVariant::fromValue(json)) {}
    DiagValue(const QVariant &value) : m_value(value) {}
    DiagValue(bool value) : m_value(value) {}
    template <typename T>
        requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    DiagValue(T value) : m_value(QVariant::fromValue(value)) {}
    template <typename T>
    DiagValue(const std::optional<T> &value) {
        if (value) *this = DiagValue(*value);
    }

    const QVariant &variant() const { return m_value; }

private:
    QVariant m_value;
};

// Fields in the order the caller wrote them.
using DiagFields = QList<std::pair<QString, DiagValue>>;

// An optional error: an exception (its what()), an exception in flight, or a
// text. Default-constructed (or nullptr) means no error.
class DiagError {
public:
    DiagError() = default;
    DiagError(std::nullptr_t) {}
    DiagError(const QString &text) : m_text(text) {}
    DiagError(const char *text) : m_text(QString::fromUtf8(text)) {}
    DiagError(const std::exception &error);
    DiagError(const std::exception_ptr &error);

    bool isPresent() const { return m_text.has_value(); }
    QString text() const { return m_text.value_or(QString()); }

private:
    std::optional<QString> m_text;
};

// An optional on-disk copy of the log. None is installed by default.
class DiagLogSink {
public:
    virtual ~DiagLogSink() = default;
    virtual void add(const QString &line) = 0;
    // The log text of the previous run, when the sink kept one.
    virtual QString previousSessionText() const = 0;
    // Whether the sink dropped the oldest part of its file.
    virtual bool truncated() const = 0;
};

class DiagLog {
public:
    static constexpr int maxLines = 400;
    static constexpr qsizetype maxCharacters = 96000;
    static constexpr qsizetype maxValueLength = 240;

    static void warn(const QString &module, const QString &action, const DiagFields &fields = {},
                     const DiagError &error = {}, const QString &stackTrace = {});
    static void error(const QString &module, const QString &action, const DiagFields &fields = {},
                      const DiagError &error = {}, const QString &stackTrace = {});
    static void diagnostic(const QString &module, const QString &action, const DiagFields &fields = {});

    // The address with the values of sensitive query keys (access_token,
    // credential, instance_token, ticket, token, password, authorization,
    // username; any case) replaced by "<redacted>", the query form-encoded,
    // user info replaced and sensitive fragment values redacted.
    static QString safeUri(const QUrl &uri);
    // The text a value is written as in a line (redacted and cut).
    static QString safeValue(const DiagValue &value);
    // Redaction alone, without the cut.
    static QString redact(const QString &text);

    // All lines of the ring, oldest first, joined with "\n".
    static QString exportText();
    // The installed sink's previous-session text; empty without a sink.
    static QString previousSessionText();
    static bool previousSessionTruncated();

    // Start-up hook only: installs (or removes) the sink.
    static void setSink(std::unique_ptr<DiagLogSink> sink);
    // Hands a finished line to the installed sink, if any.
    static void writeThrough(const QString &line);

    // "2025-03-01T08:15:30.123Z", with three more digits of microseconds
    // only when they are not zero ("2025-03-01T08:15:30.123456Z").
    static QString formatTimestamp(std::chrono::system_clock::time_point time);
};

}  // namespace moravine
