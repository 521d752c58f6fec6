#pragma once
// The options of one request as the failure type and the interceptors see
// them (method, base URL, path, headers, per-request markers), and the
// response that arrived for it.

#include "core/network/http_headers.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace moravine {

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

}  // namespace moravine
