#pragma once
// What the shared HTTP client throws when a request fails: the kind of
// failure, the options of the request, the response when one arrived and the
// underlying error text. API objects turn it into an ApiError
// (ApiError::fromObject); only the client itself throws it.

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <exception>
#include <optional>
#include <utility>

namespace moravine {

enum class HttpFailureKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,  // a status that the request's status rule rejected
    cancel,
    connectionError,
    unknown,
};

// The kind's name as written in code and in the log ("connectionTimeout").
QString httpFailureKindName(HttpFailureKind kind);

// HTTP headers in the order they were set. Names compare case-insensitively;
// setting a name replaces every earlier value of it.
class HttpHeaders {
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<std::pair<QByteArray, QByteArray>> headers);

    bool contains(QByteArrayView name) const;
    // The first value of `name`, or an empty array when it is absent.
    QByteArray value(QByteArrayView name) const;
    void set(const QByteArray &name, const QByteArray &value);
    void remove(QByteArrayView name);
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<std::pair<QByteArray, QByteArray>> &entries() const { return m_entries; }

    friend bool operator==(const HttpHeaders &, const HttpHeaders &) = default;

private:
    QList<std::pair<QByteArray, QByteArray>> m_entries;
};

// Keys of HttpRequestOptions::extra: per-request markers.
namespace RequestMarker {
inline constexpr char skipAuthentication[] = "skip_authentication";
inline constexpr char authenticatedSessionToken[] = "authenticated_session_token";
inline constexpr char authenticatedServerScope[] = "authenticated_server_scope";
inline constexpr char authenticatedRequestEndpoint[] = "authenticated_request_endpoint";
inline constexpr char endpointFailoverRetried[] = "endpoint_failover_retried";
inline constexpr char fnosTokenRetried[] = "fnos_token_retried";
}  // namespace RequestMarker

// The options of one request.
struct HttpRequestOptions {
    QByteArray method = "GET";
    // The server base URL the request was sent against; empty when `path`
    // is an absolute URL.
    QString baseUrl;
    // A path relative to `baseUrl`, or an absolute http:/https: URL.
    QString path;
    HttpHeaders headers;
    // Per-request markers (RequestMarker keys), beside the headers.
    QVariantMap extra;

    // True when `path` is an absolute http:/https: URL.
    bool hasAbsolutePath() const;
    // The full address: `path` when absolute, else `baseUrl` and `path`
    // joined by exactly one "/".
    QUrl uri() const;
    // True when the marker `key` is set to boolean true.
    bool marked(const char *key) const { return extra.value(QString::fromLatin1(key)).toBool(); }
};

// A response that arrived.
struct HttpResponseData {
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray body;
    // The body decoded as JSON; undefined when it is not JSON.
    QJsonValue json = QJsonValue(QJsonValue::Undefined);
};

class HttpFailure : public std::exception {
public:
    HttpFailure(HttpFailureKind kind, HttpRequestOptions requestOptions,
                std::optional<HttpResponseData> response = std::nullopt, QString error = {});

    HttpFailureKind kind() const { return m_kind; }
    const HttpRequestOptions &requestOptions() const { return m_requestOptions; }
    const std::optional<HttpResponseData> &response() const { return m_response; }
    // The underlying error's text (the transport's message), possibly empty.
    const QString &error() const { return m_error; }

    // "HttpFailure [kind]: METHOD url[ status N][ - error]", the address made
    // safe for logs.
    QString toString() const { return m_text; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    HttpFailureKind m_kind;
    HttpRequestOptions m_requestOptions;
    std::optional<HttpResponseData> m_response;
    QString m_error;
    QString m_text;
    QByteArray m_what;
};

}  // namespace moravine
